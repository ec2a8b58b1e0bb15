#include "PresetManager.h"

#include "BusStateMigration.h"
#include "bus/common/PresetFiles.h"
#include "bus/common/PresetFolders.h"
#include "bus/common/PresetLoading.h"

namespace
{
const juce::String productFolder{"RARUVE VED"};
}

namespace rezazu::bus
{
juce::File presetDirectory(const juce::String& vendorFolder)
{
    return rezazu::presets::presetDirectory(vendorFolder, productFolder);
}

void migratePresets(const juce::File& oldFolder, const juce::File& newFolder)
{
    rezazu::presets::migratePresets(oldFolder, newFolder, DuzavuRevPresetManager::extension);
}
} // namespace rezazu::bus

using rezazu::bus::migratePresets;
using rezazu::bus::presetDirectory;

DuzavuRevPresetManager::DuzavuRevPresetManager(juce::AudioProcessorValueTreeState& p)
    : parameters(p)
{
    const auto current = presetDirectory(vendorFolder);
    migratePresets(presetDirectory("Vurazedazez"), current);
    migratePresets(presetDirectory("Dezeza Dodar"), current);
}

juce::String DuzavuRevPresetManager::sanitiseName(juce::String name)
{
    return rezazu::presets::sanitiseName(name);
}

juce::File DuzavuRevPresetManager::getPresetFile(const juce::String& name) const
{
    return rezazu::presets::childFile(presetDirectory(vendorFolder), sanitiseName(name), extension);
}

juce::Result DuzavuRevPresetManager::loadPreset(const juce::String& name)
{
    return loadPresetFile(rezazu::presets::resolvePresetFile(presetDirectory(vendorFolder), name, extension), name);
}

juce::Result DuzavuRevPresetManager::loadPresetFile(const juce::File& file, const juce::String& name)
{
    static const rezazu::presets::PresetRules rules{"gainmatch",
                                                    [](juce::ValueTree& tree) { rezazu::bus::migrateState(tree); },
                                                    missingMessage, missingMessage, foreignMessage};
    return rezazu::presets::loadUserPreset(parameters, file, name, rules);
}

bool DuzavuRevPresetManager::deletePreset(const juce::String& name)
{
    return rezazu::presets::deleteListedPreset(presetDirectory(vendorFolder), name, extension);
}

juce::Array<juce::File> DuzavuRevPresetManager::getUserPresetFiles() const
{
    return rezazu::presets::listPresetFiles(presetDirectory(vendorFolder), extension);
}
