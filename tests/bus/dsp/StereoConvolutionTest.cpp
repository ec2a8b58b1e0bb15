// The BUS's zero-latency stereo convolution against a direct sum: every
// response length and partition size, every way of cutting the input.
#include "bus/dsp/StereoConvolution.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using rezazu::dsp::StereoConvolution;

juce::AudioBuffer<float> randomResponse(int channels, int length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    juce::AudioBuffer<float> ir(channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            ir.setSample(ch, i, u(rng) * std::exp(-3.0f * (float) i / (float) length));
    return ir;
}

std::vector<float> randomSignal(int length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x((size_t) length);
    for (auto& v : x)
        v = u(rng);
    return x;
}

/** y[n] = sum_k h[k] x[n - k], in double precision. */
std::vector<float> direct(const float* h, int taps, const std::vector<float>& x)
{
    std::vector<float> y(x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        for (int k = 0; k < taps && (size_t) k <= n; ++k)
            acc += (double) h[k] * (double) x[n - (size_t) k];
        y[n] = (float) acc;
    }
    return y;
}

/** Feeds x through the convolution in calls cycling through the sizes. */
void run(StereoConvolution& c, std::vector<float>& left, std::vector<float>* right, const std::vector<int>& sizes)
{
    size_t pos = 0;
    for (size_t i = 0; pos < left.size(); ++i)
    {
        const auto n = std::min((size_t) sizes[i % sizes.size()], left.size() - pos);
        c.process(left.data() + pos, right != nullptr ? right->data() + pos : nullptr, (int) n);
        pos += n;
    }
}

float maxError(const std::vector<float>& a, const std::vector<float>& b)
{
    float e = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        e = std::max(e, std::abs(a[i] - b[i]));
    return e;
}
} // namespace

TEST(StereoConvolution, MatchesTheDirectSumForEveryLengthPartitionAndCut)
{
    struct Case
    {
        int taps, partition;
        std::vector<int> calls;
    };
    const Case cases[] = {
        {1, 16, {7}},                   // a single tap
        {100, 16, {1}},                 // sample by sample
        {2177, 256, {480, 512, 33}},    // the 48 kHz master chain, BUS pieces
        {4096, 256, {512, 448}},        // the 96 kHz master chain
        {300, 512, {1000, 3, 511, 64}}, // response shorter than a partition
        {1024, 128, {128, 128}},        // calls aligned to the partitions
        {777, 100, {37, 250, 1}},       // partition rounded up to 128
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.taps) + " taps, partition " + std::to_string(c.partition));
        const auto ir = randomResponse(2, c.taps, (unsigned) c.taps);
        StereoConvolution conv;
        conv.prepare(ir, c.partition);
        EXPECT_GE(conv.getNumPartitions() * conv.getPartitionSize(), c.taps);

        const int length = c.taps + 3000;
        auto left = randomSignal(length, 1);
        auto right = randomSignal(length, 2);
        const auto expectedLeft = direct(ir.getReadPointer(0), c.taps, left);
        const auto expectedRight = direct(ir.getReadPointer(1), c.taps, right);
        run(conv, left, &right, c.calls);
        // Float rounding of the transforms only: far below a 1e-4 error on
        // outputs of order sqrt(taps).
        EXPECT_LT(maxError(left, expectedLeft), 2.0e-4f);
        EXPECT_LT(maxError(right, expectedRight), 2.0e-4f);
    }
}

TEST(StereoConvolution, ResetForgetsTheInputAndOneChannelUsesTheLeftResponse)
{
    const auto ir = randomResponse(2, 1500, 9);
    StereoConvolution conv;
    conv.prepare(ir, 256);

    auto noise = randomSignal(5000, 3);
    auto noiseRight = randomSignal(5000, 4);
    run(conv, noise, &noiseRight, {300});
    conv.reset();

    // After the reset the output is that of a fresh convolution; the mono
    // call leaves no trace of a right channel.
    auto left = randomSignal(4000, 5);
    const auto expected = direct(ir.getReadPointer(0), 1500, left);
    run(conv, left, nullptr, {480});
    EXPECT_LT(maxError(left, expected), 2.0e-4f);

    // Silence in gives exact silence out once the response has passed.
    conv.reset();
    std::vector<float> silence(2000, 0.0f), silenceRight(2000, 0.0f);
    run(conv, silence, &silenceRight, {512});
    EXPECT_EQ(maxError(silence, std::vector<float>(2000, 0.0f)), 0.0f);
    EXPECT_EQ(maxError(silenceRight, std::vector<float>(2000, 0.0f)), 0.0f);
}

TEST(StereoConvolution, MonoOrEmptyResponsesAndUnpreparedUseAreSafe)
{
    // A mono response serves both channels.
    const auto mono = randomResponse(1, 600, 11);
    StereoConvolution conv;
    conv.prepare(mono, 64);
    auto left = randomSignal(3000, 6);
    auto right = left;
    const auto expected = direct(mono.getReadPointer(0), 600, left);
    run(conv, left, &right, {100});
    EXPECT_LT(maxError(left, expected), 2.0e-4f);
    EXPECT_LT(maxError(right, expected), 2.0e-4f);

    // An empty response passes the signal unchanged (a unit impulse).
    conv.prepare(juce::AudioBuffer<float>(), 64);
    auto x = randomSignal(500, 7);
    auto y = x;
    run(conv, y, nullptr, {33});
    EXPECT_LT(maxError(x, y), 1.0e-6f);

    // Unprepared: nothing happens, nothing crashes.
    StereoConvolution idle;
    auto z = x;
    idle.process(z.data(), nullptr, (int) z.size());
    EXPECT_EQ(maxError(x, z), 0.0f);
}

TEST(StereoConvolution, ProcessingAndResetNeverAllocateOrLock)
{
    StereoConvolution conv;
    conv.prepare(randomResponse(2, 2177, 13), 256);
    auto left = randomSignal(4096, 8);
    auto right = randomSignal(4096, 9);
    rezazu::test::ScopedRealtimeCheck check;
    conv.process(left.data(), right.data(), 4096);
    conv.reset();
    conv.process(left.data(), right.data(), 17);
    EXPECT_TRUE(check.counts().clean());
}
