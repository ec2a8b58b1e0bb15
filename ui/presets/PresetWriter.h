#pragma once

#include "PresetAlerts.h"

#include "bus/common/PresetFiles.h"
#include "bus/common/PresetLoading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace rezazu
{
/** The user preset writer of both editors: saves the current state as a new
    preset file under a name the user typed, never replacing a file.

    The file holds a copy of the parameter tree with every parameter's value,
    the preset identity ("user", the name it was stored under) and the
    momentary match switch stored as 0. On success the live tree gets the
    same identity (so the preset menu ticks the new entry) and the host is
    told that non-parameter state changed; on failure the live state is
    untouched and an alert "Preset could not be saved" gives the reason.
    Keeps no state. Message thread only. */
class VizeziPresetWriter
{
public:
    /** Saves and updates the identity; reports nothing. The installer stands
        in for the file system in tests. */
    static presets::SavedPreset save(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                                     const presets::PresetRules& plugin, const juce::String& name,
                                     const presets::Installer& install = presets::installExclusively);

    /** save, then the failure alert when it failed. */
    static presets::SavedPreset saveAndReport(juce::AudioProcessor& processor,
                                              juce::AudioProcessorValueTreeState& parameters,
                                              const presets::PresetRules& plugin, const juce::String& name,
                                              const VizeziPresetAlerts& alerts = VizeziPresetAlerts::system());

    /** The editor's save callback (the save dialog's onSave): saveAndReport
        for the processor's `parameters` tree with the plug-in's preset rules
        (its preset manager's rules(): static data). The processor outlives
        the editor and so every dialog. */
    template <typename Processor>
    static std::function<void(const juce::String&)> saveCallback(Processor& processor,
                                                                 const presets::PresetRules& plugin)
    {
        return [&processor, &plugin](const juce::String& name)
        { saveAndReport(processor, processor.parameters, plugin, name); };
    }

    static constexpr const char* failureTitle = "Preset could not be saved";
};
} // namespace rezazu
