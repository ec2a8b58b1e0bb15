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
    static const rezazu::presets::PresetRules pre{"DADIRO ZIR",
                                                  extension,
                                                  "levelmatch",
                                                  [](juce::ValueTree& tree)
                                                  {
                                                      rezazu::pre::migrateLowCutState(tree);
                                                      rezazu::quality::migrate(tree, false);
                                                  },
                                                  missingMessage,
                                                  damagedMessage,
                                                  foreignMessage};
    return pre;
}
