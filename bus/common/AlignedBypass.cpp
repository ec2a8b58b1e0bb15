/*
 * Keeps a delayed copy of the input and crossfades between it and the processed signal. Within a
 * chunk, cleanChunk() must run before the processing overwrites the buffer, and applyFade() after
 * it, with the same start and length. Both address dry from index 0, so each chunk replaces the
 * previous one's dry samples.
 */
#include "AlignedBypass.h"
#include "StageMath.h"

#include <cmath>

namespace rezazu
{
void AlignedBypass::prepare(double sampleRate, int maximumBlockSize, int numChannels, int latencySamples,
                            bool processing)
{
    // At least 1, so isPrepared() holds after any call.
    blockSize = juce::jmax(1, maximumBlockSize);
    const int channels = juce::jmax(1, numChannels);
    const int latency = juce::jmax(0, latencySamples);
    dry.setSize(channels, blockSize, false, true, false);
    dry.clear();

    // Room for a whole chunk beyond the latency lets the line run chunks in
    // one piece; a delay within the capacity gives the same samples whatever
    // the capacity.
    delay.setMaximumDelayInSamples(juce::jmax(1, latency) + blockSize);
    delay.prepare({sampleRate, (juce::uint32) blockSize, (juce::uint32) channels});
    delay.reset();
    delay.setDelay((float) latency);

    // At 48 kHz the fade takes 960 steps.
    fade.reset(juce::jmax(0, (int) std::floor(0.02 * sampleRate)));
    fade.setCurrentAndTargetValue(processing ? 1.0f : 0.0f);
}

int AlignedBypass::usableChannels(const juce::AudioBuffer<float>& buffer) const noexcept
{
    // A stereo buffer after a mono preparation gives 1, so dry is never indexed beyond its
    // channels.
    return juce::jmin(buffer.getNumChannels(), dry.getNumChannels(), 2);
}

void AlignedBypass::setWanted(bool wanted) noexcept
{
    fade.setTargetValue(wanted ? 1.0f : 0.0f);
}

void AlignedBypass::zeroNonFinite(float* samples, int numSamples) noexcept
{
    rezazu::dsp::zeroNonFinite(samples, numSamples);
}

void AlignedBypass::cleanChunk(juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* io = buffer.getWritePointer(ch, start);
        float* d = dry.getWritePointer(ch);
        // Must precede the delay, or a NaN would come back in the dry signal `latency` samples
        // later.
        zeroNonFinite(io, numSamples);
        delay.process(ch, io, d, numSamples);
    }
}

void AlignedBypass::applyFade(juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept
{
    if (!fade.isSmoothing())
    {
        const float v = fade.getCurrentValue();
        if (v >= 1.0f)
            return;
        if (v <= 0.0f)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom(ch, start, dry, ch, 0, numSamples);
            return;
        }
    }

    float* const* out = buffer.getArrayOfWritePointers();
    const float* const* d = dry.getArrayOfReadPointers();
    for (int i = 0; i < numSamples; ++i)
    {
        // Stepped once per sample, outside the channel loop, so both channels share one gain.
        const float v = fade.getNextValue();
        if (v >= 1.0f)
            continue; // the processed sample stays
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float& sample = out[ch][start + i];
            // With dry 0.2, processed 0.6 and v 0.25 this gives 0.3. At 0 dry is copied, because 0
            // times a non-finite processed sample would be NaN.
            sample = v <= 0.0f ? d[ch][i] : d[ch][i] + v * (sample - d[ch][i]);
        }
    }
}
} // namespace rezazu
