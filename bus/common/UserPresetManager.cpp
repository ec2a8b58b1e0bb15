/*
 * Turns preset names into files and hands the work to the free functions of this namespace,
 * supplying the rules' folder and extension. The folder is asked for again on each call and not
 * stored.
 */
#include "UserPresetManager.h"

#include "PresetFiles.h"
#include "PresetFolders.h"

namespace rezazu::presets
{
UserPresetManager::UserPresetManager(juce::AudioProcessorValueTreeState& p, const PresetRules& r)
    : parameters(p)
    , rules(r)
{
    const auto current = folder();
    // The order counts: a preset copied from the first folder is already in place when the second
    // is read, so it wins over one of the same name there.
    for (const char* legacy : {"Vurazedazez", "Dezeza Dodar"})
        migratePresets(presetDirectory(legacy, rules.productFolder), current, rules.extension);
}

juce::String UserPresetManager::sanitiseName(juce::String name)
{
    // The qualifier selects the free function; an unqualified call would find this member and
    // recurse without end.
    return presets::sanitiseName(name);
}

juce::File UserPresetManager::folder() const
{
    return rules.folder();
}

juce::File UserPresetManager::getPresetFile(const juce::String& name) const
{
    return childFile(folder(), sanitiseName(name), rules.extension);
}

juce::Result UserPresetManager::loadPreset(const juce::String& name)
{
    return loadPresetFile(resolvePresetFile(folder(), name, rules.extension), name);
}

juce::Result UserPresetManager::loadPresetFile(const juce::File& file, const juce::String& name)
{
    return loadUserPreset(parameters, file, name, rules);
}

bool UserPresetManager::deletePreset(const juce::String& name)
{
    return deleteListedPreset(folder(), name, rules.extension);
}

juce::Array<juce::File> UserPresetManager::getUserPresetFiles() const
{
    return listPresetFiles(folder(), rules.extension);
}
} // namespace rezazu::presets
