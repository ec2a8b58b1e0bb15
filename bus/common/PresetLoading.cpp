/*
 * Loads and deletes user preset files for a preset manager. A load turns the file into a separate
 * tree, checks and cleans that tree, and gives it to the live parameters as the last step, so the
 * early returns happen before anything live is touched.
 */
#include "PresetLoading.h"

#include "PluginStateBlob.h"
#include "PresetFolders.h"
#include "StateReplacement.h"
#include "VizeziPresetIdentity.h"
#include "XmlInput.h"

namespace rezazu::presets
{
juce::File PresetRules::folder() const
{
    return presetDirectory(vendorFolder, productFolder);
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file)
{
    return rezazu::xmlinput::parseFile(file);
}

juce::Result loadUserPreset(juce::AudioProcessorValueTreeState& parameters, const juce::File& file,
                            const juce::String& name, const PresetRules& rules)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return juce::Result::fail(rules.missingText);
    auto root = readXmlFile(file);
    if (root == nullptr)
        return juce::Result::fail(rules.damagedText);

    auto tree = juce::ValueTree::fromXml(*root);
    if (!tree.isValid() || tree.getType() != parameters.state.getType()) // exact, case-sensitive
        return juce::Result::fail(rules.foreignText);

    rezazu::stateblob::dropInstanceProperties(tree);
    rezazu::stateblob::dropUnsavableProperties(tree);
    rezazu::clearMomentaryParameter(tree, rules.momentaryParameter);
    // The migration is optional: calling an empty std::function would throw.
    if (rules.migrate)
        rules.migrate(tree);
    // Comes after the migration, so the values it appends are checked along with those from the
    // file.
    rezazu::sanitiseParameterValues(tree, parameters);
    rezazu::VizeziPresetIdentity::set(tree, "user", name);
    rezazu::statereplacement::replaceState(parameters, tree);
    return juce::Result::ok();
}

bool deleteListedPreset(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto file = resolvePresetFile(folder, name, extension);
    // The resolver may have fallen back to the sanitised name. Asked for "a/b" it returns the file
    // of "a-b", whose name differs, so nothing is deleted.
    if (file.getFileNameWithoutExtension() != name)
        return false;
    return file.existsAsFile() && file.deleteFile();
}
} // namespace rezazu::presets
