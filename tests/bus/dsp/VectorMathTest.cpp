// The block tanh the saturation stage runs: close to std::tanh everywhere,
// exact at the ends, and the same value for a sample whatever the run it is
// part of (the stage's output must not depend on the host's block size).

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
