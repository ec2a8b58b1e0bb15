#pragma once

#include "tests/bus/processor/ProcessorTestSupport.h"

#include <bus/editor/BusLookAndFeel.h>
#include <bus/editor/PluginEditor.h>
#include <ui/UserSettings.h>

#include "EditorTestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace rezazu::test
{
/** The settings file every editor of the test program reads and writes
    (inside the private home of testHome()). */
inline juce::File settingsFile()
{
    testHome();
    return settingsFileOf("RARUVE VED");
}

/** Writes the settings file as the framework stores it. */
inline void writeSettings(std::initializer_list<std::pair<const char*, int>> values)
{
    testHome();
    writeSettingsOf("RARUVE VED", values);
}

/** An integer read back from the settings file as it is on disk now. */
inline int storedSetting(const char* key, int fallback = -999)
{
    testHome();
    return storedSettingOf("RARUVE VED", key, fallback);
}


/** A processor and its editor, with fake displays (none, unless a test sets
    them) and a clock the test drives. The settings file starts absent. */
struct EditorRig
{
    explicit EditorRig(bool keepSettings = false)
    {
        if (!keepSettings)
            settingsFile().deleteFile();
        processor = makeProcessor();
        editor = std::make_unique<DuzavuRevAudioProcessorEditor>(*processor);
        editor->setClock([this] { return clockMs; });
        useDisplays({});
    }
    ~EditorRig()
    {
        editor = nullptr;
        processor = nullptr;
    }

    /** Fake displays; the editor counts as on screen at topLeft. */
    void useDisplays(std::vector<juce::Rectangle<int>> areas, bool showing = false, juce::Point<int> topLeft = {},
                     float scale = 1.0f)
    {
        displays = std::move(areas);
        onScreen = showing;
        corner = topLeft;
        DuzavuRevAudioProcessorEditor::Screen s;
        s.displays = [this]
        {
            std::vector<rezazu::ui::ScreenArea> list;
            for (const auto& area : displays)
                list.push_back({area, area});
            return list;
        };
        s.hasPeer = [this] { return onScreen; };
        s.topLeft = [this] { return corner; };
        s.scale = [scale] { return scale; };
        editor->setScreen(s);
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            editor->timerCallback();
    }

    float parameter(const char* id) { return getParameter(*processor, id); }

    std::unique_ptr<DuzavuRevAudioProcessor> processor;
    std::unique_ptr<DuzavuRevAudioProcessorEditor> editor;
    double clockMs = 1000.0;
    std::vector<juce::Rectangle<int>> displays;
    bool onScreen = false;
    juce::Point<int> corner;
};
} // namespace rezazu::test
