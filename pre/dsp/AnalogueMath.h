#pragma once

// Fast functions of the analogue stage's shaping, written on lanes
// (rezazu::dsp::Lanes: one float or a vector of them), free of branches on
// data and of library calls. Each keeps the accuracy of the table or library
// function it stands in for; AnalogueMathTest compares them with double
// precision.

#include "bus/common/FastMath.h"
#include "pre/dsp/LaneBounds.h"

#include <cstdint>

namespace rezazu::pre::analogue
{
using namespace rezazu::dsp;
using rezazu::pre::atLeast;
using rezazu::pre::atMost;
using rezazu::pre::larger;
using rezazu::pre::within;

/** e^x for |x| <= 20: x = k ln2 + r with |r| <= ln2 / 2, e^r by its series
    to r^7 (truncation below 6e-9), 2^k through the exponent bits. Relative
    error below 2e-7. */
template <typename V>
inline V smallExp(V x) noexcept
{
    // Adding 1.5 x 2^23 rounds to a whole number in the low mantissa bits.
    constexpr float shifter = 12582912.0f;
    const V shifted = x * 1.44269504088896341f + shifter;
    const V k = shifted - shifter;
    const V r = (x - k * 0.693145751953125f) - k * 1.428606765330187e-6f;
    const V p = expSeries(r);
    using Bits = typename LaneTypes<V>::Bits;
    const Bits power = (lanesBits(shifted) - lanesBits(splat<V>(shifter)) + 127u) << 23;
    return p * lanesFromBits<V>(power);
}

/** tanh(x) and tanh(x + shift) for a finite x and a small shift (|shift|
    below 1) from one exponential and one division: with e1 = e^2x and
    e2 = e1 e^2shift (shiftExp = e^2shift, the caller's constant),
    tanh = (e - 1) / (e + 1) over the common denominator. x is taken within
    +-9, where tanh is within 1e-7 of +-1. Each result is within 3e-7 of the
    exact value. */
template <typename V>
inline void tanhPair(V x, float shiftExp, V& first, V& second) noexcept
{
    const V e1 = smallExp(2.0f * atLeast(atMost(x, 9.0f), -9.0f));
    const V e2 = e1 * shiftExp;
    const V p1 = e1 + 1.0f, p2 = e2 + 1.0f;
    const V q = 1.0f / (p1 * p2);
    first = (e1 - 1.0f) * (p2 * q);
    second = (e2 - 1.0f) * (p1 * q);
}

/** tanh(y x) / y for a finite x and y >= 0.35, within 3e-7 / y of the
    exact value. */
template <typename V>
inline V tanhOver(V x, V y) noexcept
{
    const V e = smallExp(2.0f * atLeast(atMost(y * x, 9.0f), -9.0f));
    return (e - 1.0f) / ((e + 1.0f) * y);
}

/** 10^(d / 20) for -6 <= d <= 0 dB; d outside is taken at the nearer end of
    that range (NaN as 0 dB), as the stage's gain table reads it. e^v around
    the range's middle by its series to the 7th power (truncation below
    6e-9): relative error below 2e-7. */
template <typename V>
inline V decibelGain(V d) noexcept
{
    const V inRange = d < 0.0f ? atLeast(d, -6.0f) : splat<V>(0.0f);
    // v = d ln10 / 20 in -0.691..0, taken about its middle -0.345.
    const V u = inRange * 0.115129254649702f + 0.345387763949107f;
    return expSeries(u) * 0.707945784384138f; // 10^(-3/20)
}
} // namespace rezazu::pre::analogue
