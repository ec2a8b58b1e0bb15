#pragma once

#include <cmath>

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

/** A sample a BUS stage writes: non-finite becomes 0, then clamped to -8..8. */
template <typename T>
inline T busSample(T x) noexcept
{
    if (! std::isfinite(x))
        return T(0);
    return x < T(-8) ? T(-8) : (x > T(8) ? T(8) : x);
}
} // namespace rezazu::dsp
