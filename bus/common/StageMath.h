#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace rezazu::dsp
{
/** Small sample-level helpers shared by the processors' DSP stages. All are
    noexcept and safe on the audio thread. */

/** One-pole smoothing coefficient for a time constant in seconds:
    1 - exp(-1 / (t * fs)). */
inline double onePoleFromTime(double seconds, double sampleRate) noexcept
{
    return 1.0 - std::exp(-1.0 / (seconds * sampleRate));
}

/** One-pole coefficient for a corner frequency in Hz: 1 - exp(-2 pi f / fs). */
inline double onePoleFromFrequency(double hz, double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    return 1.0 - std::exp(-twoPi * hz / sampleRate);
}

/** A sample a stage stores: non-finite becomes 0. */
template <typename T>
inline T finiteOrZero(T x) noexcept
{
    return std::isfinite(x) ? x : T(0);
}

/** True for a finite x, written as a magnitude test (false for NaN, above
    the largest value for infinities) without a branch, so that loops over it
    vectorise. */
template <typename T>
inline bool finiteMagnitude(T x) noexcept
{
    return std::abs(x) <= std::numeric_limits<T>::max();
}

/** Every non-finite sample of a block replaced by 0 (a loop that vectorises). */
inline void zeroNonFinite(float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = finiteMagnitude(samples[i]) ? samples[i] : 0.0f;
}

/** True when every sample of a block is finite; every sample is tested (no
    early exit), so that the loop vectorises. */
inline bool allFinite(const float* samples, int numSamples) noexcept
{
    bool finite = true;
    for (int i = 0; i < numSamples; ++i)
        finite &= finiteMagnitude(samples[i]);
    return finite;
}

/** A sample a BUS stage writes: non-finite becomes 0, then clamped to -8..8.
    Written without branches (every comparison made) so that loops over it
    vectorise. */
template <typename T>
inline T busSample(T x) noexcept
{
    const T clamped = std::min(std::max(x, T(-8)), T(8));
    return finiteMagnitude(x) ? clamped : T(0);
}

/** One second-order section, exactly as the framework's IIR filter computes
    a sample (transposed direct form II, a0 = 1):
    out = b0 x + s1;  s1 = b1 x - a1 out + s2;  s2 = b2 x - a2 out.
    s holds the two memories (s[0], s[1]). */
template <typename T, typename Memory>
inline T biquadSection(T b0, T b1, T b2, T a1, T a2, Memory& s, T x) noexcept
{
    const T y = (b0 * x) + s[0];
    s[0] = (b1 * x) - (a1 * y) + s[1];
    s[1] = (b2 * x) - (a2 * y);
    return y;
}
} // namespace rezazu::dsp

namespace rezazu::dsp
{
/** x clamped to 0..1; NaN gives 0. */
inline float c01(float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

/** Smoothstep of c01(x): y * y * (3 - 2 y). */
inline float smoothStep01(float x) noexcept
{
    const float y = c01(x);
    return y * y * (3.0f - 2.0f * y);
}

/** A sample rate the stages can work with: non-finite or absurd rates fall
    back into 8 kHz .. 768 kHz. */
inline double usableSampleRate(double sampleRate) noexcept
{
    if (!std::isfinite(sampleRate))
        return 48000.0;
    return sampleRate < 8000.0 ? 8000.0 : (sampleRate > 768000.0 ? 768000.0 : sampleRate);
}
} // namespace rezazu::dsp

namespace rezazu::dsp
{
/** Equal within float tolerance: the difference is below the smallest normal
    float or within one epsilon of the larger magnitude. */
inline bool nearlyEqual(float a, float b) noexcept
{
    const float diff = std::abs(a - b);
    const float larger = std::abs(a) > std::abs(b) ? std::abs(a) : std::abs(b);
    return diff < 1.17549435e-38f || diff <= 1.19209290e-7f * larger;
}

/** Sets a smoother's target unless it equals the current target within float
    tolerance, so a value that only wobbles in its last bit does not restart
    the ramp. */
template <typename Smoother>
inline void setTargetUnlessEqual(Smoother& smoother, float target) noexcept
{
    if (!nearlyEqual(target, smoother.getTargetValue()))
        smoother.setTargetValue(target);
}
} // namespace rezazu::dsp
