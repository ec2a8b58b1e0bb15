// The fast transcendental functions against the double-precision library
// over the whole range the stages feed them, and at their edges.
#include "bus/common/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using rezazu::dsp::fastExp;
using rezazu::dsp::fastTanh;

TEST(FastMath, TanhIsWithinAFewUlpsEverywhere)
{
    // A dense sweep of -12..12 and a log sweep of tiny magnitudes.
    double worstAbsolute = 0.0, worstRelative = 0.0;
    // Tracks the worst error of both kinds over all sweeps. Exact 0 is left out of the relative
    // error to avoid a division by zero.
    auto check = [&](float x)
    {
        const double exact = std::tanh((double) x);
        const double got = fastTanh(x);
        worstAbsolute = std::max(worstAbsolute, std::abs(got - exact));
        if (exact != 0.0)
            worstRelative = std::max(worstRelative, std::abs(got - exact) / std::abs(exact));
    };
    for (int i = -1200000; i <= 1200000; ++i)
        check((float) i * 1.0e-5f);
    // About 6900 steps of one percent, in both signs. For such tiny values the absolute error says
    // nothing, so this sweep matters for the relative limit.
    for (float x = 1.0e-30f; x < 1.0f; x *= 1.01f)
    {
        check(x);
        check(-x);
    }
    // Just below 1 neighbouring floats are about 6e-8 apart, so this limit allows roughly three
    // steps there.
    EXPECT_LT(worstAbsolute, 2.0e-7);
    EXPECT_LT(worstRelative, 1.0e-6);
}

TEST(FastMath, TanhEdges)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(fastTanh(0.0f), 0.0f);
    EXPECT_EQ(fastTanh(9.0f), 1.0f);
    EXPECT_EQ(fastTanh(-1.0e6f), -1.0f);
    EXPECT_EQ(fastTanh(inf), 1.0f);
    EXPECT_EQ(fastTanh(-inf), -1.0f);
    EXPECT_TRUE(std::isnan(fastTanh(std::numeric_limits<float>::quiet_NaN())));
    // 1e-40 is a subnormal float, where tanh(x) equals x to float precision, so it must come back
    // unchanged.
    EXPECT_EQ(fastTanh(1.0e-40f), 1.0e-40f);
    // The function must be exactly odd, not just within the error limit, on both sides of the
    // switch and near saturation.
    for (float x : {0.1249f, 0.125f, 0.5f, 3.0f, 8.99f})
        EXPECT_EQ(fastTanh(-x), -fastTanh(x)) << x;
    // Monotonic across the switch between the series and the exponential.
    float previous = fastTanh(0.12f);
    // nextafter() visits every float from 0.12 to 0.13, about a million, so even a one-step drop
    // at the switch is caught.
    for (float x = 0.12f; x < 0.13f; x = std::nextafter(x, 1.0f))
    {
        const float y = fastTanh(x);
        ASSERT_GE(y, previous) << x;
        previous = y;
    }
}

TEST(FastMath, ExpIsWithinAFewUlps)
{
    double worst = 0.0;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> any(-87.0f, 88.5f);
    for (int i = 0; i < 2000000; ++i)
    {
        // The first million points sweep -20 to 20 evenly; the second million are drawn from
        // nearly the whole range in which the result is a normal float. The fixed seed keeps the
        // draws repeatable.
        const float x = i < 1000000 ? -20.0f + (float) i * 4.0e-5f : any(rng);
        const double exact = std::exp((double) x);
        worst = std::max(worst, std::abs(fastExp(x) - exact) / exact);
    }
    EXPECT_LT(worst, 3.0e-7);
    EXPECT_EQ(fastExp(0.0f), 1.0f);
    // e^-100 is about 3.7e-44, which a subnormal float could still hold, but the function is
    // expected to give plain 0. At the other end e^100 exceeds the largest float and must become
    // infinity.
    EXPECT_EQ(fastExp(-100.0f), 0.0f);
    EXPECT_TRUE(std::isinf(fastExp(100.0f)));
    EXPECT_TRUE(std::isnan(fastExp(std::numeric_limits<float>::quiet_NaN())));
}

TEST(FastMath, TanhPairMatchesBothArguments)
{
    // The shifts the saturation stages use, over the whole argument range.
    for (float shift : {0.0382f, 0.2925f, 0.216f, 0.056f})
    {
        // tanh(x + s) can be written with e^(2x) times e^(2s), so the caller supplies the second
        // factor ready-made: a shift of 0.2925 gives about 1.795.
        const float shiftExp = (float) std::exp(2.0 * shift);
        double worst = 0.0;
        for (int i = -400000; i <= 400000; ++i)
        {
            const float x = (float) i * 3.0e-5f;
            float a = 0.0f, b = 0.0f;
            rezazu::dsp::fastTanhPair(x, shift, shiftExp, a, b);
            worst = std::max(worst, std::abs(a - std::tanh((double) x)));
            worst = std::max(worst, std::abs(b - std::tanh((double) x + shift)));
        }
        EXPECT_LT(worst, 2.0e-7) << shift;
        float a = 0.0f, b = 0.0f;
        // e^100 does not fit a float, so a plain quotient of exponentials would be infinity over
        // infinity; both results must still saturate at 1.
        rezazu::dsp::fastTanhPair(50.0f, shift, shiftExp, a, b);
        EXPECT_NEAR(a, 1.0f, 1e-7f);
        EXPECT_NEAR(b, 1.0f, 1e-7f);
        rezazu::dsp::fastTanhPair(-50.0f, shift, shiftExp, a, b);
        EXPECT_NEAR(a, -1.0f, 1e-7f);
        EXPECT_NEAR(b, -1.0f, 1e-7f);
    }
}
