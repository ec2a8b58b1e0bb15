/*
 * Supplies the shared user-preset code with what is specific to the PRE: folder, file extension,
 * messages and the migration of older trees. The constructor and presetDirectory() both go through
 * rules(), and migratePresets() uses the same extension, so all of them agree on where presets
 * live and what they are called.
 */
#include "PresetManager.h"

#include "PreStateMigration.h"
#include "bus/common/PresetFolders.h"
#include "bus/common/QualityMigration.h"

namespace rezazu::pre
{
juce::File presetDirectory(const juce::String& vendorFolder)
{
    return rezazu::presets::presetDirectory(vendorFolder, RozuraZurPresetManager::rules().productFolder);
}

void migratePresets(const juce::File& oldFolder, const juce::File& newFolder)
{
    rezazu::presets::migratePresets(oldFolder, newFolder, RozuraZurPresetManager::extension);
}
} // namespace rezazu::pre

RozuraZurPresetManager::RozuraZurPresetManager(juce::AudioProcessorValueTreeState& p)
    : rezazu::presets::UserPresetManager(p, rules())
{
}

const rezazu::presets::PresetRules& RozuraZurPresetManager::rules()
{
    // rules() has to be static, because the constructor calls it for the base class before this
    // object exists.
    static const rezazu::presets::PresetRules pre{
        .kind = "PRE",
        .stateType = "ROZURAZUR",
        .productFolder = "DADIRO ZIR",
        .extension = extension,
        .momentaryParameter = "levelmatch",
        .migrate =
            [](juce::ValueTree& tree)
        {
            // The tree is passed by value, yet the children appended reach the caller's tree,
            // since ValueTree copies share one node.
            rezazu::pre::migrateLowCutState(tree);
            rezazu::quality::migrate(tree, false);
        },
        .missingText = missingMessage,
        .damagedText = damagedMessage,
        .foreignText = foreignMessage,
        .installFailedText = "The preset could not be installed.",
        .deleteMissingText = missingMessage,
    };
    return pre;
}
