/*
 * Measures blocks of samples and turns the results into meter values that fall off from call to
 * call. largestMagnitude, largestDifference and peakOf share one loop that takes four samples at a
 * time and the remainder singly. measureOutput cleans the channel in place before measuring it,
 * while peakOf leaves its input as it is. driveIndicator maps envelopes to 0..1 through decibels
 * and a smooth curve. publishMeters hands each value to decayMeter, which rewrites one atomic per
 * meter.
 */
#include "pre/dsp/PreMeters.h"

#include "bus/common/Lanes.h"
#include "bus/common/StageMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rezazu::pre
{
namespace
{
using rezazu::dsp::Float4;

Float4 loadFour(const float* p) noexcept
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/** The largest of the lanes and `scalar`, each compared as std::max does. */
float largestOf(Float4 lanes, float scalar) noexcept
{
    // The running value goes first because std::max returns its first argument when a comparison
    // with NaN fails.
    for (int lane = 0; lane < 4; ++lane)
        scalar = std::max(scalar, lanes[lane]);
    return scalar;
}

/** max over i of |f(i)| with std::max's choice (a NaN never replaces the
    running value), four lanes at a time: the largest of finite or infinite
    values is the same in any order. */
template <typename Four, typename One>
float largestOver(int n, Four&& four, One&& one) noexcept
{
    Float4 lanes{};
    int i = 0;
    // With n = 10 this covers samples 0 to 7 and the loop below takes 8 and 9; the bound keeps
    // four(i) from reading past the end.
    for (; i + 4 <= n; i += 4)
        lanes = rezazu::dsp::lanesMax(lanes, rezazu::dsp::lanesAbs(four(i)));
    float largest = largestOf(lanes, 0.0f);
    for (; i < n; ++i)
        largest = std::max(largest, std::abs(one(i)));
    return largest;
}
} // namespace

float largestMagnitude(const float* x, int numSamples) noexcept
{
    return largestOver(
        numSamples, [x](int i) { return loadFour(x + i); }, [x](int i) { return x[i]; });
}

float largestDifference(const float* a, const float* b, int numSamples) noexcept
{
    return largestOver(
        numSamples, [a, b](int i) { return loadFour(a + i) - loadFour(b + i); }, [a, b](int i) { return a[i] - b[i]; });
}

OutputLevels measureOutput(float* const* channelData, int numChannels, int numSamples, bool withEnergy) noexcept
{
    OutputLevels levels;
    for (int k = 0; k < numChannels; ++k)
    {
        float* x = channelData[k];
        // Must come before both measurements: one infinity left in the channel would make the peak
        // and the energy infinite.
        rezazu::dsp::zeroNonFinite(x, numSamples);
        levels.peak = std::max(levels.peak, largestMagnitude(x, numSamples));
        if (withEnergy)
            for (int i = 0; i < numSamples; ++i)
                levels.energy += (double) x[i] * x[i];
    }
    return levels;
}

float peakOf(const float* const* channelData, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int k = 0; k < numChannels; ++k)
    {
        const float* x = channelData[k];
        peak = std::max(peak, largestOver(
                                  numSamples,
                                  [x](int i)
                                  {
                                      const Float4 v = loadFour(x + i);
                                      return rezazu::dsp::lanesFinite(v) ? v : Float4{};
                                  },
                                  [x](int i) { return std::isfinite(x[i]) ? x[i] : 0.0f; }));
    }
    return peak;
}

void decayMeter(std::atomic<float>& meter, float factor, float value) noexcept
{
    // Load and store are separate steps, so each meter needs a single writer; a second one could
    // have its value overwritten.
    const float old = meter.load(std::memory_order_acquire);
    // A non-finite stored value restarts from 0, since multiplying by the factor would never bring
    // it back.
    const float decayed = std::isfinite(old) ? factor * old : 0.0f;
    const float v = std::isfinite(value) ? value : 0.0f;
    meter.store(std::max(decayed, v), std::memory_order_release);
}

float driveIndicator(int internal, const ChannelState* states, int numChannels, float headroomFactor,
                     float inputPush) noexcept
{
    auto smooth = [](double t)
    {
        t = std::clamp(t, 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    const double headroom = std::isfinite(headroomFactor) ? headroomFactor : 0.0;
    const int c = std::max(numChannels, 0);

    if (internal == transformerPair)
    {
        double e2 = 0.0;
        if (c > 0)
            e2 = std::max(states[0].drivenEnvelope, states[c - 1].drivenEnvelope);
        // Silence gets the floor directly (-100 + 18 = -82), which avoids the logarithm of 0. An
        // envelope of 1 gives 18, so 18 / 24 = 0.75 smooths to about 0.84 before the headroom
        // scaling.
        const double l2 = e2 > 0.0 ? std::max(20.0 * std::log10(e2), -100.0) + 18.0 : -82.0;
        return (float) (smooth(l2 / 24.0) * (0.25 + 0.75 * headroom));
    }

    double e = 0.0;
    for (int k = 0; k < c; ++k)
        e = std::max(e, (double) states[k].levelEnvelope);
    const double level = e > 0.0 ? std::max(20.0 * std::log10(e), -120.0) + 15.0 : -105.0;
    const double x = level / 36.0 + headroom + (std::isfinite(inputPush) ? inputPush : 0.0);
    // Written as a negation so that a NaN would also return 0.
    if (!(x >= 0.0))
        return 0.0f;
    // Only the top quarter of x shows: up to 0.75 reads 0, 0.875 reads 0.5, and 1 or more reads 1.
    return (float) smooth(4.0 * (std::min(x, 1.0) - 0.75));
}

void publishMeters(MeterLevels& meters, float inputPeak, float outputPeak, float activity, float drive) noexcept
{
    // The factors apply once per call, so the fall time depends on how often blocks arrive.
    decayMeter(meters[inputPeakMeter], 0.88f, inputPeak);
    decayMeter(meters[outputPeakMeter], 0.88f, outputPeak);
    decayMeter(meters[activityMeter], 0.9f, activity);
    decayMeter(meters[driveMeter], 0.92f, drive);
}
} // namespace rezazu::pre
