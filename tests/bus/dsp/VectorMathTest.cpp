// The block maths the saturation and glue stages run: close to <cmath>
// everywhere, exact where the stages rely on it (tanh at its ends, 10^0), and
// the same value for a sample whatever the run it is part of (a stage's
// output must not depend on the host's block size).

#include "bus/dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
TEST(VectorMath, TanhBlockFollowsTheLibraryTanh)
{
    std::vector<float> in;
    for (double x = -20.0; x <= 20.0; x += 0.000731)
        in.push_back((float) x);
    for (float x : {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-8f, 0.5f, 9.0f, 50.0f, -50.0f, 1e30f})
        in.push_back(x);
    std::vector<float> out(in.size());
    rezazu::dsp::tanhBlock(in.data(), out.data(), (int) in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float expected = std::tanh(in[i]);
        const float ulp = std::nextafter(std::abs(expected), 2.0f) - std::abs(expected);
        ASSERT_LE(std::abs(out[i] - expected), 4.0f * ulp) << "tanh(" << in[i] << ")";
        ASSERT_LE(std::abs(out[i]), 1.0f);
    }
    float big[2] = {100.0f, -100.0f};
    rezazu::dsp::tanhBlock(big, big, 2);
    EXPECT_EQ(big[0], 1.0f);
    EXPECT_EQ(big[1], -1.0f);
}

/** Values within `ulps` units in the last place of the reference. */
template <typename T, typename Block, typename Reference>
void expectClose(const std::vector<T>& in, Block block, Reference reference, T ulps, const char* what)
{
    std::vector<T> out(in.size());
    block(in.data(), out.data(), (int) in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const T expected = reference(in[i]);
        const T ulp = std::nextafter(std::abs(expected), std::numeric_limits<T>::infinity()) - std::abs(expected);
        ASSERT_LE(std::abs(out[i] - expected), ulps * ulp) << what << "(" << in[i] << ")";
    }
}

TEST(VectorMath, Exp10Log10AndSinBlocksFollowTheLibrary)
{
    std::vector<float> exponents, levels;
    for (double x = -6.0; x <= 2.0; x += 0.00137)
        exponents.push_back((float) x);
    for (double x = 1e-9; x < 10.0; x *= 1.0131)
        levels.push_back((float) x);
    expectClose(exponents, rezazu::dsp::exp10Block, [](float x) { return std::pow(10.0f, x); }, 4.0f, "exp10");
    expectClose(levels, rezazu::dsp::log10Block, [](float x) { return std::log10(x); }, 4.0f, "log10");

    std::vector<double> phases;
    for (double x = 0.0; x < 500.0; x += 0.0731)
        phases.push_back(x);
    std::vector<double> sines(phases.size());
    rezazu::dsp::sinBlock(phases.data(), sines.data(), (int) phases.size());
    for (size_t i = 0; i < phases.size(); ++i)
        ASSERT_NEAR(sines[i], std::sin(phases[i]), 1e-15) << phases[i];

    // A gain of 0 dB is exactly 1, which the glue's resting gain relies on.
    float zeros[3] = {0.0f, -0.0f, 0.0f};
    rezazu::dsp::exp10Block(zeros, zeros, 3);
    EXPECT_EQ(zeros[0], 1.0f);
    EXPECT_EQ(zeros[1], 1.0f);
}

TEST(VectorMath, TanhBlockGivesTheSameValueWhateverTheRun)
{
    std::vector<float> in(37);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.37f * (float) i - 5.0f;
    std::vector<float> whole(in.size());
    rezazu::dsp::tanhBlock(in.data(), whole.data(), (int) in.size());
    for (int start = 0; start < 9; ++start)
        for (int length = 1; start + length <= (int) in.size(); length += 3)
        {
            std::vector<float> part((size_t) length);
            rezazu::dsp::tanhBlock(in.data() + start, part.data(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(part[(size_t) i], whole[(size_t) (start + i)]) << start << " " << length << " " << i;
        }
}
} // namespace
