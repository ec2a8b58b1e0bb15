#include "PresetManager.h"

#include "BusStateMigration.h"
#include "bus/common/PluginStateBlob.h"
#include "bus/common/PresetFiles.h"
#include "bus/common/PresetFolders.h"
#include "bus/common/StateReplacement.h"
#include "bus/common/XmlInput.h"
#include "bus/common/VizeziPresetIdentity.h"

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
    if (!file.existsAsFile())
        return juce::Result::fail(missingMessage);
    auto root = rezazu::xmlinput::parseFile(file);
    if (root == nullptr)
        return juce::Result::fail(missingMessage);

    auto tree = juce::ValueTree::fromXml(*root);
    if (!tree.isValid() || tree.getType() != parameters.state.getType()) // exact, case-sensitive
        return juce::Result::fail(foreignMessage);

    rezazu::clearMomentaryParameter(tree, "gainmatch");
    rezazu::bus::migrateState(tree);
    rezazu::sanitiseParameterValues(tree, parameters);
    rezazu::VizeziPresetIdentity::set(tree, "user", name);
    rezazu::statereplacement::replaceState(parameters, tree);
    return juce::Result::ok();
}

bool DuzavuRevPresetManager::deletePreset(const juce::String& name)
{
    // Only the file listed under exactly this name: falling back to the
    // sanitised name's file would delete another preset when the listed one
    // is already gone.
    const auto folder = presetDirectory(vendorFolder);
    const auto file = rezazu::presets::resolvePresetFile(folder, name, extension);
    if (file.getFileNameWithoutExtension() != name)
        return false;
    return file.existsAsFile() && file.deleteFile();
}

juce::Array<juce::File> DuzavuRevPresetManager::getUserPresetFiles() const
{
    return rezazu::presets::listPresetFiles(presetDirectory(vendorFolder), extension);
}
