#include "pre/dsp/DryWetMix.h"

#include "bus/common/StageMath.h"

#include <algorithm>
#include <cmath>

namespace rezazu::pre
{
namespace
{
constexpr int maximumLatency = 2048;

/** The gain a ramp gives each sample of a block, as the framework applies it
    to a block: the target while the ramp rests, else one step per sample.
    Returns false (and fills nothing) when the ramp rests. */
template <typename Ramp>
bool rampGains(Ramp& ramp, float* gains, int n) noexcept
{
    if (!ramp.isSmoothing())
        return false;
    for (int i = 0; i < n; ++i)
        gains[i] = ramp.getNextValue();
    return true;
}
} // namespace

void DryWetMix::prepare(double sampleRate, int maxBlockSize, int numChannels, double wetLatencySamples)
{
    const double fs = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    channels = std::clamp(numChannels, 1, 2);
    blockSize = std::max(1, maxBlockSize);
    scratch.setSize(channels, blockSize);
    delayed.setSize(channels, blockSize);
    gains.setSize(2, blockSize);

    latency =
        std::isfinite(wetLatencySamples) ? (float) std::clamp(wetLatencySamples, 0.0, (double) maximumLatency) : 0.0f;
    fractional = latency != std::floor(latency);
    const juce::dsp::ProcessSpec setup{fs, (juce::uint32) blockSize, (juce::uint32) channels};
    // A block's room beyond the longest latency: the line runs whole blocks.
    wholeDelay.setMaximumDelayInSamples(maximumLatency + blockSize);
    wholeDelay.prepare(setup);
    wholeDelay.setDelay(latency);
    fractionalDelay.prepare(setup);
    fractionalDelay.setDelay(latency);

    // At the last proportion (fully wet at first), as the framework's mixer.
    dryGain.reset(fs, 0.05);
    wetGain.reset(fs, 0.05);
    setMixImmediately(proportion);
    reset();
}

void DryWetMix::reset() noexcept
{
    dryGain.setCurrentAndTargetValue(dryGain.getTargetValue());
    wetGain.setCurrentAndTargetValue(wetGain.getTargetValue());
    wholeDelay.reset();
    fractionalDelay.reset();
}

void DryWetMix::setProportion(float mixProportion) noexcept
{
    proportion = std::isfinite(mixProportion) ? std::clamp(mixProportion, 0.0f, 1.0f) : 1.0f;
    // The linear rule; an unchanged target leaves a running ramp alone.
    dryGain.setTargetValue(1.0f - proportion);
    wetGain.setTargetValue(proportion);
}

void DryWetMix::setMixImmediately(float mixProportion) noexcept
{
    setProportion(mixProportion);
    dryGain.setCurrentAndTargetValue(dryGain.getTargetValue());
    wetGain.setCurrentAndTargetValue(wetGain.getTargetValue());
}

void DryWetMix::delayChannel(int k, int n) noexcept
{
    const float* in = scratch.getReadPointer(k);
    float* out = delayed.getWritePointer(k);
    if (!fractional)
    {
        // The framework's Thiran line at a whole delay d reads exactly the
        // sample of d samples ago (its allpass coefficient is 0; the dry
        // samples are finite).
        wholeDelay.process(k, in, out, n);
        return;
    }
    std::copy(in, in + n, out);
    fractionalDelay.process(k, out, n);
}

void DryWetMix::pushDry(const float* const* dry, int numChannels, int numSamples) noexcept
{
    const int n = std::clamp(numSamples, 0, blockSize);
    if (n == 0 || channels == 0)
        return;
    // Every prepared channel goes in (the delay runs them all); a channel the
    // block lacks is silence. The dry signal is limited to +-10^4 (+80 dBFS),
    // far above anything a host sends on purpose, so that no overflow can
    // settle in the fractional delay's allpass memory.
    constexpr float limit = 1.0e4f;
    for (int k = 0; k < channels; ++k)
    {
        float* out = scratch.getWritePointer(k);
        if (k < numChannels)
        {
            std::copy(dry[k], dry[k] + n, out);
            rezazu::dsp::zeroNonFinite(out, n);
            for (int i = 0; i < n; ++i)
                out[i] = std::clamp(out[i], -limit, limit);
        }
        else
            std::fill(out, out + n, 0.0f);
        delayChannel(k, n);
    }
}

void DryWetMix::mix(float* const* wet, int numChannels, int numSamples, float mixProportion) noexcept
{
    const int n = std::clamp(numSamples, 0, blockSize);
    const int c = std::clamp(numChannels, 0, channels);
    if (n == 0 || c == 0)
        return;
    setProportion(mixProportion);

    // out = wet x wet gain + delayed dry x dry gain, each product rounded
    // before the sum, as the framework's mixer forms it.
    float* wetRamp = gains.getWritePointer(0);
    float* dryRamp = gains.getWritePointer(1);
    const bool wetRamps = rampGains(wetGain, wetRamp, n);
    const bool dryRamps = rampGains(dryGain, dryRamp, n);
    if (!wetRamps)
        std::fill(wetRamp, wetRamp + n, wetGain.getTargetValue());
    if (!dryRamps)
        std::fill(dryRamp, dryRamp + n, dryGain.getTargetValue());
    for (int k = 0; k < c; ++k)
    {
        float* x = wet[k];
        const float* d = delayed.getReadPointer(k);
        for (int i = 0; i < n; ++i)
            x[i] = x[i] * wetRamp[i] + d[i] * dryRamp[i];
        rezazu::dsp::zeroNonFinite(x, n);
    }
}
} // namespace rezazu::pre
