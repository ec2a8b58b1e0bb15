#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <utility>

namespace rezazu
{
/** Sets a parameter by ID in its own units (choice index, 0/1 for a switch),
    as a user's edit reaches the host: begin gesture, host-notified value
    converted by the parameter's range, end gesture. An ID the tree does not
    have is skipped. Message thread. */
inline void setWithGesture(juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value)
{
    if (auto* parameter = parameters.getParameter(id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
}

/** setWithGesture for each pair in order, each in its own gesture. */
inline void setWithGestures(juce::AudioProcessorValueTreeState& parameters,
                            std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        setWithGesture(parameters, id, value);
}
} // namespace rezazu
