#pragma once

#include "bus/common/Lanes.h"

namespace rezazu::dsp
{
/** Transcendental functions for per-sample loops at oversampled rates, where
    the C library's versions would dominate the cost. They are accurate to a
    few float ulps (the tests compare them with the double-precision library
    functions), inline, free of library calls and of branches, and written on
    lanes: the same code runs on one float or on a vector of them. */

/** e^r by its Taylor series to r^7: truncation error below 6e-9 for
    |r| <= ln2 / 2. */
template <typename V>
inline V expSeries(V r) noexcept
{
    V p = splat<V>(1.0f / 5040.0f);
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    return p * r + 1.0f;
}

/** e^x for -87.3 <= x <= 88.7 (outside, the result is meaningless; NaN must
    not be passed). Relative error below 3e-7. */
template <typename V>
inline V fastExpInRange(V x) noexcept
{
    // x = k ln2 + r with |r| <= ln2 / 2; e^r by its Taylor series to r^7
    // (truncation error below 6e-9 there), 2^k through the exponent bits.
    const V kf = x * 1.44269504088896341f;
    const auto k = lanesToInt(kf + select(kf >= 0.0f, splat<V>(0.5f), splat<V>(-0.5f)));
    const V kFloat = lanesToFloat(k);
    const V r = (x - kFloat * 0.693145751953125f) - kFloat * 1.428606765330187e-6f;
    const V p = expSeries(r);

    // k is in -126..128; split it so each factor is a normal power of two.
    using Bits = typename LaneTypes<V>::Bits;
    const auto k1 = k / 2;
    const auto k2 = k - k1;
    return p * lanesFromBits<V>((Bits) (k1 + 127) << 23) * lanesFromBits<V>((Bits) (k2 + 127) << 23);
}

/** e^x. Arguments below -87.33 give 0, above 88.72 give +infinity, NaN
    gives NaN. Relative error below 3e-7. */
template <typename V>
inline V fastExp(V x) noexcept
{
    const V zero = splat<V>(0.0f);
    const V inRange = select(x > -87.33f, select(x < 88.72f, x, zero), zero); // NaN -> 0
    const V e = fastExpInRange(inRange);
    const V high = select(x >= 88.72f, splat<V>(HUGE_VALF), e);
    const V result = select(x > -87.33f, high, zero);
    return select(x == x, result, x);
}

/** tanh(x). Absolute error below 2e-7, relative error below 1e-6; odd,
    exactly 0 at 0 and exactly +-1 from +-9 on; NaN gives NaN. */
template <typename V>
inline V fastTanh(V x) noexcept
{
    const V ax = lanesAbs(x);

    // Below 0.125 the series to x^7 (the next term is below 2e-10 x there).
    const V x2 = x * x;
    const V series = x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));

    // Above it 1 - 2 / (e^2|x| + 1), saturated at 9 (NaN takes 9 here and is
    // given back at the end).
    const V nine = splat<V>(9.0f), one = splat<V>(1.0f);
    const V limited = select(ax < 9.0f, ax, nine);
    const V e = fastExpInRange(2.0f * limited);
    const V magnitude = select(ax < 9.0f, 1.0f - 2.0f / (e + 1.0f), one);
    const V result = select(ax < 0.125f, series, lanesCopySign(magnitude, x));
    return select(x == x, result, x);
}

/** tanh(x) and tanh(x + shift) together, for a finite x and a small shift,
    from one exponential: e^(2 (x + shift)) = e^(2x) e^(2 shift), where
    shiftExp = e^(2 shift) is the caller's constant. Each result is within
    2e-7 of the exact value (the series below 0.125, as in fastTanh; both
    saturate together, where they are within 1e-7 of +-1). */
template <typename V>
inline void fastTanhPair(V x, float shift, float shiftExp, V& first, V& second) noexcept
{
    const V limited = lanesClamp(x, -9.0f, 9.0f);
    const V e1 = fastExpInRange(2.0f * limited);
    auto fromExp = [](V z, V e) noexcept
    {
        const V z2 = z * z;
        const V series = z * (1.0f + z2 * (-1.0f / 3.0f + z2 * (2.0f / 15.0f + z2 * (-17.0f / 315.0f))));
        return select(lanesAbs(z) < 0.125f, series, (e - 1.0f) / (e + 1.0f));
    };
    first = fromExp(limited, e1);
    second = fromExp(limited + shift, e1 * shiftExp);
}
} // namespace rezazu::dsp
