#include "pre/dsp/DryWetMix.h"

#include <algorithm>
#include <cmath>

namespace rezazu::pre
{
void DryWetMix::prepare(double sampleRate, int maxBlockSize, int numChannels, double wetLatencySamples)
{
    const double fs = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    channels = std::clamp(numChannels, 1, 2);
    blockSize = std::max(1, maxBlockSize);
    scratch.setSize(channels, blockSize);
    dryWetMixer.prepare({fs, (juce::uint32) blockSize, (juce::uint32) channels});
    dryWetMixer.reset();
    dryWetMixer.setMixingRule(juce::dsp::DryWetMixingRule::linear);
    latency = std::isfinite(wetLatencySamples) ? (float) std::clamp(wetLatencySamples, 0.0, 2048.0) : 0.0f;
    dryWetMixer.setWetLatency(latency);
}

void DryWetMix::reset() noexcept
{
    dryWetMixer.reset();
}

void DryWetMix::pushDry(const float* const* dry, int numChannels, int numSamples) noexcept
{
    const int n = std::clamp(numSamples, 0, blockSize);
    if (n == 0 || channels == 0)
        return;
    // Every prepared channel goes in (the mixer's delay runs them all); a
    // channel the block lacks is silence. The framework's delay is a Thiran
    // allpass with a memory: an overflow there (from samples near the float
    // range) would stay for good, so the dry signal is limited to +-10^4
    // (+80 dBFS), far above anything a host sends on purpose.
    constexpr float limit = 1.0e4f;
    for (int k = 0; k < channels; ++k)
    {
        float* out = scratch.getWritePointer(k);
        if (k < numChannels)
            for (int i = 0; i < n; ++i)
                out[i] = std::isfinite(dry[k][i]) ? std::clamp(dry[k][i], -limit, limit) : 0.0f;
        else
            std::fill(out, out + n, 0.0f);
    }
    dryWetMixer.pushDrySamples(juce::dsp::AudioBlock<const float>(scratch).getSubBlock(0, (size_t) n));
}

void DryWetMix::mix(float* const* wet, int numChannels, int numSamples, float mixProportion) noexcept
{
    const int n = std::clamp(numSamples, 0, blockSize);
    const int c = std::clamp(numChannels, 0, channels);
    if (n == 0 || c == 0)
        return;
    dryWetMixer.setWetMixProportion(std::isfinite(mixProportion) ? std::clamp(mixProportion, 0.0f, 1.0f) : 1.0f);
    juce::dsp::AudioBlock<float> block(wet, (size_t) c, (size_t) n);
    dryWetMixer.mixWetSamples(block);
    for (int k = 0; k < c; ++k)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(wet[k][i]))
                wet[k][i] = 0.0f;
}
} // namespace rezazu::pre
