// The AVX2 build of the BUS's vector loops gives the portable loops' results
// to the bit, loop by loop and through the stages that use them (the
// oversampler and the convolution), so the output does not depend on the
// processor it runs on.
#include "bus/dsp/BusKernels.h"
#include "bus/dsp/BusOversampling.h"
#include "bus/dsp/StereoConvolution.h"
#include "nam/simd_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using rezazu::dsp::BusKernels;

// A fixed seed gives both builds the same input and makes a failure repeatable. The values lie
// between -scale and scale.
std::vector<float> randomValues(int n, unsigned seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> v((size_t) n);
    for (auto& x : v)
        x = u(rng);
    return v;
}

// Compares bytes rather than values, so +0 and -0 count as different and a NaN matches only the
// same NaN pattern. The size test comes first so that memcmp never reads past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class BusKernelsAgree : public ::testing::Test
{
protected:
    // Skipping here keeps the test body from running, which is why avx2() can dereference its
    // pointer without a check of its own.
    void SetUp() override
    {
        if (rezazu::dsp::avx2BusKernels() == nullptr || !nam::simd::hasAvx2Fma())
            GTEST_SKIP() << "this processor does not run the AVX2 loops";
    }
    // throughStages leaves the kernels it was given in force when it returns, so the override is
    // withdrawn after each test rather than carried into the next one.
    void TearDown() override { rezazu::dsp::forceBusKernels(nullptr); }

    const BusKernels& portable = rezazu::dsp::portableBusKernels();
    const BusKernels& avx2() const { return *rezazu::dsp::avx2BusKernels(); }
};

TEST_F(BusKernelsAgree, SymmetricSums)
{
    // Lengths around the vector widths, tap counts of the shipped kernels.
    for (const int numTaps : {1, 3, 8, 17, 30})
        for (const int m : {1, 3, 7, 8, 9, 15, 16, 17, 63, 256, 513})
        {
            // The same relation as in the oversampler's half-band kernels: 30 taps give centre 59.
            // The input needs centre + 1 values beyond the m outputs, so 8 outputs with 30 taps
            // take 68.
            const int centre = 2 * numTaps - 1;
            const auto h = randomValues(m + centre + 1, (unsigned) (numTaps * 1000 + m));
            const auto taps = randomValues(numTaps, (unsigned) numTaps, 0.5f);
            std::vector<float> a((size_t) m), b((size_t) m);
            portable.symmetricSums(h.data(), m, taps.data(), numTaps, centre, a.data());
            avx2().symmetricSums(h.data(), m, taps.data(), numTaps, centre, b.data());
            EXPECT_TRUE(sameBits(a, b)) << numTaps << " taps, " << m << " outputs";
        }
}

TEST_F(BusKernelsAgree, ButterflyStagesAndMultiplyAccumulate)
{
    for (const int n : {4, 8, 16, 32, 64, 256, 2048})
    {
        const auto twRe = randomValues(n, 1), twIm = randomValues(n, 2);
        auto re1 = randomValues(n, 3, 100.0f), im1 = randomValues(n, 4, 100.0f);
        // The butterflies work in place, so the second pair is copied before the first is
        // transformed.
        auto re2 = re1, im2 = im1;
        portable.butterflyStages(re1.data(), im1.data(), n, twRe.data(), twIm.data());
        avx2().butterflyStages(re2.data(), im2.data(), n, twRe.data(), twIm.data());
        EXPECT_TRUE(sameBits(re1, re2) && sameBits(im1, im2)) << n << " points";

        // One more than a multiple of four, so the count never fills whole vectors of eight
        // floats: 9 values leave one over and 5 do not fill even one.
        const int count = n + 1;
        const auto xr = randomValues(count, 5), xi = randomValues(count, 6);
        const auto hr = randomValues(count, 7), hi = randomValues(count, 8);
        auto accRe1 = randomValues(count, 9), accIm1 = randomValues(count, 10);
        auto accRe2 = accRe1, accIm2 = accIm1;
        portable.multiplyAccumulate(accRe1.data(), accIm1.data(), xr.data(), xi.data(), hr.data(), hi.data(), count);
        avx2().multiplyAccumulate(accRe2.data(), accIm2.data(), xr.data(), xi.data(), hr.data(), hi.data(), count);
        EXPECT_TRUE(sameBits(accRe1, accRe2) && sameBits(accIm1, accIm2)) << count << " values";
    }
}

/** A stereo signal through the oversampler's round trip and the convolution,
    in uneven blocks, with the kernels given. */
std::vector<float> throughStages(const BusKernels& kernels)
{
    // Forced before the stages are built, so that their preparation runs with the chosen kernels
    // as well as their processing.
    rezazu::dsp::forceBusKernels(&kernels);
    constexpr int blockSize = 300;
    rezazu::dsp::BusOversampling oversampling(2, blockSize);
    rezazu::dsp::StereoConvolution convolution;
    juce::AudioBuffer<float> response(2, 3000);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto r = randomValues(3000, (unsigned) (20 + ch));
        for (int i = 0; i < 3000; ++i)
            response.setSample(ch, i, r[(size_t) i] * std::exp(-0.002f * (float) i));
    }
    convolution.prepare(response, 128);

    const int n = 9000;
    auto left = randomValues(n, 30), right = randomValues(n, 31);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> sizes(1, blockSize);
    for (int pos = 0; pos < n;)
    {
        // Cutting the last block to what remains makes pos land exactly on n, and no block exceeds
        // the 300 samples the oversampler was built for.
        const int m = std::min(sizes(rng), n - pos);
        float* channels[2] = {left.data() + pos, right.data() + pos};
        juce::dsp::AudioBlock<float> block(channels, 2, (size_t) m);
        auto high = oversampling.processSamplesUp(block);
        // The same scalar tanh runs in both passes, so any difference in the output comes from the
        // kernels and not from this step.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < high.getNumSamples(); ++i)
                high.setSample((int) ch, (int) i, std::tanh(2.0f * high.getSample((int) ch, (int) i)));
        // The block is a view of left and right, so the downsampled signal lands there and the
        // convolution then works on it in place.
        oversampling.processSamplesDown(block);
        convolution.process(channels[0], channels[1], m);
        pos += m;
    }
    // Right is appended to left, so one comparison of 18000 values covers both channels.
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

TEST_F(BusKernelsAgree, ThroughTheOversamplerAndTheConvolution)
{
    // The two calls may be evaluated in either order. Each forces its own kernels first and builds
    // fresh stages, so neither depends on the other.
    EXPECT_TRUE(sameBits(throughStages(portable), throughStages(avx2())));
}
} // namespace
