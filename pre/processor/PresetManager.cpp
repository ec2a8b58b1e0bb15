#include "PresetManager.h"

#include "PreStateMigration.h"
#include "bus/common/PresetFiles.h"
#include "bus/common/PresetFolders.h"
#include "bus/common/PresetLoading.h"
#include "bus/common/QualityMigration.h"

namespace
{
const juce::String productFolder{"DADIRO ZIR"};
}

namespace rezazu::pre
{
juce::File presetDirectory(const juce::String& vendorFolder)
{
    return rezazu::presets::presetDirectory(vendorFolder, productFolder);
}

void migratePresets(const juce::File& oldFolder, const juce::File& newFolder)
{
    rezazu::presets::migratePresets(oldFolder, newFolder, RozuraZurPresetManager::extension);
}
} // namespace rezazu::pre

using rezazu::pre::migratePresets;
using rezazu::pre::presetDirectory;

RozuraZurPresetManager::RozuraZurPresetManager(juce::AudioProcessorValueTreeState& p)
    : parameters(p)
{
    const auto current = presetDirectory(vendorFolder);
    migratePresets(presetDirectory("Vurazedazez"), current);
    migratePresets(presetDirectory("Dezeza Dodar"), current);
}

juce::String RozuraZurPresetManager::sanitiseName(juce::String name)
{
    return rezazu::presets::sanitiseName(name);
}

juce::File RozuraZurPresetManager::getPresetFile(const juce::String& name) const
{
    return rezazu::presets::childFile(presetDirectory(vendorFolder), sanitiseName(name), extension);
}

juce::Result RozuraZurPresetManager::loadPreset(const juce::String& name)
{
    return loadPresetFile(rezazu::presets::resolvePresetFile(presetDirectory(vendorFolder), name, extension), name);
}

juce::Result RozuraZurPresetManager::loadPresetFile(const juce::File& file, const juce::String& name)
{
    static const rezazu::presets::PresetRules rules{"levelmatch",
                                                    [](juce::ValueTree& tree)
                                                    {
                                                        rezazu::pre::migrateLowCutState(tree);
                                                        rezazu::quality::migrate(tree, false);
                                                    },
                                                    missingMessage, damagedMessage, foreignMessage};
    return rezazu::presets::loadUserPreset(parameters, file, name, rules);
}

bool RozuraZurPresetManager::deletePreset(const juce::String& name)
{
    return rezazu::presets::deleteListedPreset(presetDirectory(vendorFolder), name, extension);
}

juce::Array<juce::File> RozuraZurPresetManager::getUserPresetFiles() const
{
    return rezazu::presets::listPresetFiles(presetDirectory(vendorFolder), extension);
}
