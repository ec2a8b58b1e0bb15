#pragma once

// What the processor tests of both plug-ins share: parameters set as a host
// sets them, the band-limited test signal, rendering in host blocks of
// changing sizes, and one host block run under the real-time checker.
#include "support/RealtimeCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace rezazu::test
{
/** Sets a parameter by ID in its own units (choice index, 0/1), as a host would. */
inline void setParameterIn(juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value)
{
    auto* parameter = parameters.getParameter(id);
    jassert(parameter != nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** Band-limited test signal of `channels` channels: 16 sines from 40 Hz to
    min(12 kHz, 0.2 rate), each at `amplitude`, their phases apart per channel. */
inline juce::AudioBuffer<float> sineMix(double sampleRate, int numSamples, int channels, float amplitude)
{
    juce::AudioBuffer<float> out(channels, numSamples);
    out.clear();
    const double top = std::min(12000.0, 0.2 * sampleRate);
    for (int k = 0; k < 16; ++k)
    {
        const double f = 40.0 * std::pow(top / 40.0, k / 15.0);
        const double w = juce::MathConstants<double>::twoPi * f / sampleRate;
        for (int ch = 0; ch < channels; ++ch)
        {
            const double phase = 0.7 * k + 1.3 * ch;
            auto* d = out.getWritePointer(ch);
            for (int i = 0; i < numSamples; ++i)
                d[i] += (float) (amplitude * std::sin(w * i + phase));
        }
    }
    return out;
}

/** Renders a mono or stereo input through p in host blocks of the given
    sizes (used in turn), normally or bypassed. */
inline juce::AudioBuffer<float> renderInBlocks(juce::AudioProcessor& p, const juce::AudioBuffer<float>& input,
                                               std::initializer_list<int> blockSizes, bool bypassed)
{
    std::vector<int> sizes(blockSizes);
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    size_t k = 0;
    for (int pos = 0; pos < output.getNumSamples();)
    {
        const int n = std::min(sizes[k++ % sizes.size()], output.getNumSamples() - pos);
        float* channels[2] = {output.getWritePointer(0, pos),
                              output.getWritePointer(std::min(1, output.getNumChannels() - 1), pos)};
        juce::AudioBuffer<float> view(channels, output.getNumChannels(), n);
        if (bypassed)
            p.processBlockBypassed(view, midi);
        else
            p.processBlock(view, midi);
        pos += n;
    }
    return output;
}

/** Runs block through p as one host block (normally or bypassed) under the
    real-time checker and adds what it counted to total. */
inline void processChecked(juce::AudioProcessor& p, juce::AudioBuffer<float>& block, bool bypassed,
                           RealtimeCounts& total)
{
    juce::MidiBuffer midi;
    ScopedRealtimeCheck check;
    if (bypassed)
        p.processBlockBypassed(block, midi);
    else
        p.processBlock(block, midi);
    const auto c = check.counts();
    total.allocations += c.allocations;
    total.frees += c.frees;
    total.locks += c.locks;
}
} // namespace rezazu::test
