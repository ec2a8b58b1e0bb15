/*
 * Saves the live state as a new preset file and, once that has worked, marks the live tree with
 * the stored name. The file's text comes from a callback given to saveNewPreset, because the
 * identity inside it needs the name used for storing.
 */
#include "PresetWriter.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/common/StateReplacement.h"
#include "bus/common/VizeziPresetIdentity.h"

namespace rezazu
{
presets::SavedPreset VizeziPresetWriter::save(juce::AudioProcessor& processor,
                                              juce::AudioProcessorValueTreeState& parameters,
                                              const presets::PresetRules& plugin, const juce::String& name,
                                              const presets::Installer& install)
{
    // One copy of the live tree, with every parameter's value; the live tree
    // is not touched until the file is in place.
    const auto state = statereplacement::copyCompleteState(parameters);
    auto textFor = [&](const juce::String& storedName) -> juce::String
    {
        // An invalid tree or one of the other plug-in's type yields empty text.
        if (!state.isValid() || state.getType().toString() != plugin.stateType)
            return {};
        // A ValueTree shares its data when assigned, so only createCopy keeps the edits below out
        // of state.
        auto copy = state.createCopy();
        stateblob::dropInstanceProperties(copy);
        VizeziPresetIdentity::set(copy, "user", storedName);
        clearMomentaryParameter(copy, plugin.momentaryParameter);
        return presets::presetFileText(copy, parameters);
    };

    presets::SaveMessages messages;
    messages.installFailed = plugin.installFailedText;
    auto saved = presets::saveNewPreset(plugin.folder(), name, plugin.extension, textFor, messages, install);
    if (saved.result.wasOk())
    {
        // Uses saved.name, not the typed name, so the live identity agrees with the file's. It is
        // set before the host is told.
        VizeziPresetIdentity::set(parameters.state, "user", saved.name);
        processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
    }
    return saved;
}

presets::SavedPreset VizeziPresetWriter::saveAndReport(juce::AudioProcessor& processor,
                                                       juce::AudioProcessorValueTreeState& parameters,
                                                       const presets::PresetRules& plugin, const juce::String& name,
                                                       const VizeziPresetAlerts& alerts)
{
    auto saved = save(processor, parameters, plugin, name);
    // Without a warn callback the failure shows only in the returned result.
    if (saved.result.failed() && alerts.warn)
        alerts.warn(failureTitle, saved.result.getErrorMessage());
    return saved;
}
} // namespace rezazu
