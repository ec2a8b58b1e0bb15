#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu
{
/** The on/off parameter of both plug-ins: the framework's bool parameter,
    except that it answers a host's value between the steps (say 0.47) with
    the step it stands for (0). The framework keeps the host's raw value and
    reports it back unchanged, while the parameter tree, the saved state and
    the sound use the snapped one; a host that restores a state to the same
    snapped value would then go on reading 0.47. Choices and ranged floats
    snap by themselves.

    Thread contract: as the framework's bool parameter (getValue and setValue
    from any thread, lock-free). */
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
} // namespace rezazu
