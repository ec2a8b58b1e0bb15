/*
 * Binds the general user preset code to the BUS: one table of rules holds the folder, extension,
 * messages and migration step, and both the free functions and the manager's constructor draw on
 * it.
 */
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

// The base is built before this object exists, which works because rules() is static and touches
// no member.
DuzavuRevPresetManager::DuzavuRevPresetManager(juce::AudioProcessorValueTreeState& p)
    : rezazu::presets::UserPresetManager(p, rules())
{
}

const rezazu::presets::PresetRules& DuzavuRevPresetManager::rules()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. Missing and damaged files share one text.
    static const rezazu::presets::PresetRules bus{
        .kind = "BUS",
        .stateType = "DUZAVUREV",
        .productFolder = "RARUVE VED",
        .extension = extension,
        .momentaryParameter = "gainmatch",
        .migrate = [](juce::ValueTree& tree) { rezazu::bus::migrateState(tree); },
        .missingText = missingMessage,
        .damagedText = missingMessage,
        .foreignText = foreignMessage,
        .installFailedText = "The preset could not be written.",
        .deleteMissingText = "The selected preset could not be deleted.",
    };
    return bus;
}
