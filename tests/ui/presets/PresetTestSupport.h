#pragma once

#include "ProcessorTestSupport.h"
#include "UiTestSupport.h"
#include "support/HostEar.h"

#include "bus/common/VizeziPresetIdentity.h"
#include "bus/processor/FactoryPresets.h"
#include "bus/processor/PresetManager.h"
#include "pre/processor/FactoryPresets.h"
#include "pre/processor/PluginProcessor.h"
#include "pre/processor/PresetManager.h"
#include "presets/PresetMenu.h"
#include "presets/PresetWriter.h"

#include <gtest/gtest.h>

#include <array>

namespace juce
{
// Readable failures: the texts, not the object's bytes.
inline void PrintTo(const StringArray& texts, std::ostream* out)
{
    *out << "{" << texts.joinIntoString(" | ") << "}";
}
} // namespace juce

namespace rezazu::test
{
/** Stands in for the alert windows (they need a display): records warnings
    and keeps the pending question so that a test can answer it. */
struct RecordedAlerts
{
    juce::StringArray titles, messages;
    juce::String askedTitle, askedMessage;
    juce::StringArray askedButtons;
    juce::Component* askedOver = nullptr;
    std::function<void(int)> answer;

    rezazu::VizeziPresetAlerts alerts()
    {
        rezazu::VizeziPresetAlerts a;
        a.warn = [this](const juce::String& title, const juce::String& message)
        {
            titles.add(title);
            messages.add(message);
        };
        a.ask = [this](juce::Component* over, const juce::String& title, const juce::String& message,
                       const juce::String& first, const juce::String& second, std::function<void(int)> done)
        {
            askedOver = over;
            askedTitle = title;
            askedMessage = message;
            askedButtons = {first, second};
            answer = std::move(done);
        };
        return a;
    }

    /** Answers the pending question (1 the first button, 0 the second). */
    void reply(int result)
    {
        ASSERT_TRUE(answer != nullptr) << "nothing was asked";
        auto done = std::exchange(answer, nullptr);
        done(result);
    }
};

/** Removes the vendor folder of the private home (both plug-ins' presets). */
inline void clearPresetFolders()
{
    DuzavuRevPresetManager::rules().folder().getParentDirectory().getParentDirectory().deleteRecursively();
}

/** A file in a folder by its exact name (never read as a path). */
inline juce::File exactFile(const juce::File& folder, const juce::String& name)
{
    return juce::File(folder.getFullPathName() + "/" + name);
}

/** A BUS processor, its preset manager and an empty preset folder in the
    private home folder of the test program; an editor-like owner with its
    PRESET button. */
class BusPresetMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        folder = DuzavuRevPresetManager::rules().folder();
        clearPresetFolders();
        manager = std::make_unique<DuzavuRevPresetManager>(processor->parameters);
        editor = std::make_unique<juce::Component>();
        editor->addAndMakeVisible(button);
        editor->setSize(1056, 510);
    }
    void TearDown() override
    {
        editor.reset();
        clearPresetFolders();
    }

    rezazu::VizeziPresetMenu::Target target()
    {
        return rezazu::VizeziPresetMenu::makeTarget(*processor, *manager, rezazu::bus::factoryPresets,
                                                    rezazu::bus::factoryPresets.size());
    }
    rezazu::VizeziPresetMenu::UserPresets users()
    {
        return rezazu::VizeziPresetMenu::UserPresets::list(target().plugin);
    }
    juce::PopupMenu menu() { return rezazu::VizeziPresetMenu::buildMenu(target(), users()); }

    /** Opens the menu (a fresh snapshot of the folder, as each opening
        takes) and picks an item. */
    void pick(int id, std::function<void()> onSaveCurrent = nullptr)
    {
        button.setToggleState(true, juce::dontSendNotification);
        rezazu::VizeziPresetMenu::resultHandler(*editor, button, target(), users(), std::move(onSaveCurrent),
                                                alerts.alerts())(id);
    }

    /** The LOAD USER or DELETE USER id of a listed name (0 when not listed). */
    int loadId(const juce::String& name)
    {
        const int k = users().names.indexOf(name);
        return k < 0 ? 0 : rezazu::VizeziPresetMenu::firstUserId + k;
    }
    int deleteId(const juce::String& name)
    {
        const auto u = users();
        const int k = u.names.indexOf(name);
        return k < 0 ? 0 : rezazu::VizeziPresetMenu::firstUserId + u.names.size() + k;
    }

    /** A preset file of the BUS folder with drive set to a value. */
    void writePreset(const juce::String& name, float drive)
    {
        folder.createDirectory();
        ASSERT_TRUE(
            exactFile(folder, name + ".duzavurev")
                .replaceWithText("<DUZAVUREV><PARAM id=\"drive\" value=\"" + juce::String(drive) + "\"/></DUZAVUREV>"));
    }

    juce::String saveAs(const juce::String& name)
    {
        const auto saved =
            rezazu::VizeziPresetWriter::save(*processor, processor->parameters, DuzavuRevPresetManager::rules(), name);
        EXPECT_TRUE(saved.result.wasOk()) << saved.result.getErrorMessage();
        return saved.name;
    }

    std::unique_ptr<DuzavuRevAudioProcessor> processor;
    std::unique_ptr<DuzavuRevPresetManager> manager;
    juce::File folder;
    std::unique_ptr<juce::Component> editor;
    juce::TextButton button{"PRESET"};
    RecordedAlerts alerts;
};

} // namespace rezazu::test
