#pragma once

#include "ProcessorTestSupport.h"
#include "UiTestSupport.h"

#include "bus/common/VizeziPresetIdentity.h"
#include "bus/processor/FactoryPresets.h"
#include "bus/processor/PresetManager.h"
#include "presets/PresetMenu.h"
#include "presets/PresetWriter.h"

#include <gtest/gtest.h>

namespace rezazu::test
{
/** A BUS processor, its preset manager and an empty preset folder in the
    private home folder of the test program; an editor-like owner with its
    PRESET button. */
class BusPresetMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        folder = rezazu::VizeziPresetPlugin::bus().folder();
        folder.getParentDirectory().getParentDirectory().deleteRecursively();
        manager = std::make_unique<DuzavuRevPresetManager>(processor->parameters);
        editor.addAndMakeVisible(button);
        editor.setSize(1056, 510);
    }
    void TearDown() override { folder.getParentDirectory().getParentDirectory().deleteRecursively(); }

    rezazu::VizeziPresetMenu::Target target()
    {
        return rezazu::VizeziPresetMenu::makeTarget(*processor, *manager, rezazu::bus::factoryPresets,
                                                    rezazu::bus::factoryPresets.size());
    }
    juce::PopupMenu menu()
    {
        return rezazu::VizeziPresetMenu::buildMenu(target(),
                                                   rezazu::VizeziPresetMenu::UserPresets::list(target().plugin));
    }

    std::unique_ptr<DuzavuRevAudioProcessor> processor;
    std::unique_ptr<DuzavuRevPresetManager> manager;
    juce::File folder;
    juce::Component editor;
    juce::TextButton button{"PRESET"};
};
} // namespace rezazu::test
