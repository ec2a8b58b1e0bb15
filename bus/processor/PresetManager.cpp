#include "PresetManager.h"

#include "BusStateMigration.h"
#include "bus/common/PresetFolders.h"

namespace rezazu::bus
{
juce::File presetDirectory(const juce::String& vendorFolder)
{
    return rezazu::presets::presetDirectory(vendorFolder, DuzavuRevPresetManager::rules().productFolder);
}

void migratePresets(const juce::File& oldFolder, const juce::File& newFolder)
{
    rezazu::presets::migratePresets(oldFolder, newFolder, DuzavuRevPresetManager::extension);
}
} // namespace rezazu::bus

DuzavuRevPresetManager::DuzavuRevPresetManager(juce::AudioProcessorValueTreeState& p)
    : rezazu::presets::UserPresetManager(p, rules())
{
}

const rezazu::presets::PresetRules& DuzavuRevPresetManager::rules()
{
    static const rezazu::presets::PresetRules bus{
        "RARUVE VED",   extension,      "gainmatch",   [](juce::ValueTree& tree) { rezazu::bus::migrateState(tree); },
        missingMessage, missingMessage, foreignMessage};
    return bus;
}
