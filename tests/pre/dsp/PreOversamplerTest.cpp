// The PRE's own oversampler against the framework's oversampler it stands in
// for: the same top-rate samples, the same round trip with a nonlinear stage
// in between, the same latency and impulse response, at every factor, for
// both kernel builds; the analogue and side blocks down-sampled together as
// apart; odd block splits; reset; no overrun on an oversized block.
#include "pre/dsp/PreOversampler.h"
#include "pre/dsp/PreOversampling.h"
#include "tests/pre/dsp/PreDspSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace rezazu::pre;

const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

/** The kernel builds this CPU runs: the portable one always, AVX2+FMA where
    the CPU has it. */
std::vector<std::pair<std::string, const HalfBandKernels*>> builds()
{
    std::vector<std::pair<std::string, const HalfBandKernels*>> b{{"portable", &portableHalfBandKernels()}};
    if (&PreOversampler::chosenKernels() == &avx2HalfBandKernels())
        b.emplace_back("avx2", &avx2HalfBandKernels());
    return b;
}

/** A stereo programme of n host samples: the analogue test signal at two
    levels, the right channel hot enough to clip a little in the stage. */
juce::AudioBuffer<float> programme(int n, double rate)
{
    juce::AudioBuffer<float> b(2, n);
    const auto left = rezazu::test::analogueTestSignal(n, rate, 0.9f, 1);
    const auto right = rezazu::test::analogueTestSignal(n, rate, 1.6f, 2);
    b.copyFrom(0, 0, left.data(), n);
    b.copyFrom(1, 0, right.data(), n);
    return b;
}

/** Something nonlinear for the top-rate block, so that the down-sampling
    sees content above the host band. */
void distort(juce::dsp::AudioBlock<float> up)
{
    for (size_t c = 0; c < up.getNumChannels(); ++c)
        for (size_t i = 0; i < up.getNumSamples(); ++i)
        {
            float& x = up.getChannelPointer(c)[i];
            x = std::tanh(1.5f * x) + 0.1f * x * x;
        }
}

/** Block lengths that walk through odd splits up to the prepared size. */
int nextLength(int length, int maxBlock)
{
    return length * 7 % maxBlock + 1;
}

struct Difference
{
    double up = 0.0, down = 0.0, peak = 0.0, inputPeak = 0.0;
};

/** Runs the same programme through the framework's oversampler and ours in
    the same odd block splits; the largest differences of the top-rate
    samples and of the round trip. */
Difference compareWithFramework(double rate, int channels, const HalfBandKernels& build)
{
    constexpr int maxBlock = 300;
    const int n = (int) (rate / 5.0);
    auto framework = makePreOversampler(channels, rate, maxBlock);
    PreOversampler ours(channels, rate, maxBlock);
    ours.useKernels(build);

    const auto source = programme(n, rate);
    juce::AudioBuffer<float> a(channels, n), b(channels, n);
    Difference d;
    for (int c = 0; c < channels; ++c)
    {
        a.copyFrom(c, 0, source, c, 0, n);
        b.copyFrom(c, 0, source, c, 0, n);
        d.inputPeak = std::max(d.inputPeak, (double) source.getMagnitude(c, 0, n));
    }
    for (int start = 0, len = 1; start < n; start += len, len = nextLength(len, maxBlock))
    {
        len = std::min(len, n - start);
        auto blockA = juce::dsp::AudioBlock<float>(a).getSubBlock((size_t) start, (size_t) len);
        auto blockB = juce::dsp::AudioBlock<float>(b).getSubBlock((size_t) start, (size_t) len);
        auto upA = framework->processSamplesUp(juce::dsp::AudioBlock<const float>(blockA));
        auto upB = ours.processSamplesUp(juce::dsp::AudioBlock<const float>(blockB));
        EXPECT_EQ(upA.getNumSamples(), upB.getNumSamples());
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < upA.getNumSamples(); ++i)
                d.up = std::max(d.up, (double) std::abs(upA.getSample(c, (int) i) - upB.getSample(c, (int) i)));
        distort(upA);
        distort(upB);
        framework->processSamplesDown(blockA);
        ours.processSamplesDown(blockB);
    }
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            d.down = std::max(d.down, (double) std::abs(a.getSample(c, i) - b.getSample(c, i)));
            d.peak = std::max(d.peak, (double) std::abs(a.getSample(c, i)));
        }
    return d;
}

/** The round trip's response to a unit impulse, 256 samples, as the PRE
    measures its kernel. */
template <typename Oversampler>
std::vector<float> impulseResponse(Oversampler& os)
{
    juce::AudioBuffer<float> b(1, 256);
    b.clear();
    b.setSample(0, 0, 1.0f);
    juce::dsp::AudioBlock<float> block(b);
    os.processSamplesUp(juce::dsp::AudioBlock<const float>(block));
    os.processSamplesDown(block);
    return {b.getReadPointer(0), b.getReadPointer(0) + 256};
}
} // namespace

TEST(PreOversampler, MatchesTheFrameworkOversamplerAtEveryRate)
{
    for (const auto& [name, build] : builds())
        for (double rate : rates)
            for (int channels : {1, 2})
            {
                SCOPED_TRACE(name + " " + std::to_string((int) rate) + " Hz, " + std::to_string(channels) + " ch");
                const auto d = compareWithFramework(rate, channels, *build);
                EXPECT_GT(d.peak, 0.5);
                // The portable build does the framework's arithmetic in its
                // order; the AVX2 build fuses its multiply-adds, which moves
                // the samples by a few float roundings.
                const double tolerance = name == "portable" ? 0.0 : 1.0e-6 * d.inputPeak;
                EXPECT_LE(d.up, tolerance);
                EXPECT_LE(d.down, tolerance);
            }
}

TEST(PreOversampler, LatencyAndImpulseResponseAreTheFrameworks)
{
    for (const auto& [name, build] : builds())
        for (double rate : rates)
        {
            SCOPED_TRACE(name + " " + std::to_string((int) rate));
            auto framework = makePreOversampler(1, rate, 256);
            PreOversampler ours(1, rate, 256);
            ours.useKernels(*build);
            EXPECT_EQ(ours.getOversamplingFactor(), framework->getOversamplingFactor());
            EXPECT_EQ(ours.getLatencyInSamples(), framework->getLatencyInSamples());
            EXPECT_EQ(ours.getLatencyInSamples(), std::round(ours.getLatencyInSamples()));

            const auto expected = impulseResponse(*framework);
            const auto got = impulseResponse(ours);
            const double tolerance = name == "portable" ? 0.0 : 1.0e-6;
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(got[i], expected[i], tolerance) << i;
        }
}

TEST(PreOversampler, AnalogueAndSideDownSampledTogetherAsApart)
{
    // The fused down-sampling of the analogue and the side block gives the
    // very samples of the two separate calls, for stereo and mono pairs, in
    // both kernel builds.
    for (const auto& [name, build] : builds())
        for (double rate : {48000.0, 96000.0, 192000.0})
            for (int channels : {1, 2})
            {
                SCOPED_TRACE(name + " " + std::to_string((int) rate) + " Hz, " + std::to_string(channels) + " ch");
                constexpr int block = 128, blocks = 20;
                PreOversampler mainA(channels, rate, block), sideA(channels, rate, block);
                PreOversampler mainB(channels, rate, block), sideB(channels, rate, block);
                for (auto* os : {&mainA, &sideA, &mainB, &sideB})
                    os->useKernels(*build);
                const auto source = programme(block * blocks, rate);
                juce::AudioBuffer<float> outA(channels, block), outB(channels, block);
                juce::AudioBuffer<float> sideOutA(channels, block), sideOutB(channels, block);
                for (int k = 0; k < blocks; ++k)
                {
                    for (auto* os : {&mainA, &mainB, &sideA, &sideB})
                    {
                        juce::AudioBuffer<float> in(channels, block);
                        for (int c = 0; c < channels; ++c)
                            in.copyFrom(c, 0, source, (c + (os == &sideA || os == &sideB)) % 2, k * block, block);
                        distort(os->processSamplesUp(juce::dsp::AudioBlock<const float>(in)));
                    }
                    mainA.processSamplesDownWith(sideA, juce::dsp::AudioBlock<float>(outA),
                                                 juce::dsp::AudioBlock<float>(sideOutA));
                    mainB.processSamplesDown(juce::dsp::AudioBlock<float>(outB));
                    sideB.processSamplesDown(juce::dsp::AudioBlock<float>(sideOutB));
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < block; ++i)
                        {
                            ASSERT_EQ(outA.getSample(c, i), outB.getSample(c, i));
                            ASSERT_EQ(sideOutA.getSample(c, i), sideOutB.getSample(c, i));
                        }
                }
            }
}

TEST(PreOversampler, ResetStartsAfreshAndOversizedBlocksAreCut)
{
    constexpr int block = 64;
    PreOversampler used(2, 48000.0, block), fresh(2, 48000.0, block);
    const auto source = programme(block * 4, 48000.0);
    juce::AudioBuffer<float> work(source);
    juce::dsp::AudioBlock<float> all(work);
    for (int k = 0; k < 4; ++k)
    {
        auto sub = all.getSubBlock((size_t) (k * block), block);
        used.processSamplesUp(juce::dsp::AudioBlock<const float>(sub));
        used.processSamplesDown(sub);
    }
    used.reset();
    juce::AudioBuffer<float> a(source), b(source);
    auto blockA = juce::dsp::AudioBlock<float>(a).getSubBlock(0, block);
    auto blockB = juce::dsp::AudioBlock<float>(b).getSubBlock(0, block);
    used.processSamplesUp(juce::dsp::AudioBlock<const float>(blockA));
    fresh.processSamplesUp(juce::dsp::AudioBlock<const float>(blockB));
    used.processSamplesDown(blockA);
    fresh.processSamplesDown(blockB);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i));

    // A block longer than prepared is cut to the prepared length: the
    // top-rate block never runs past its storage, the samples beyond it are
    // left alone.
    juce::AudioBuffer<float> longer(2, block + 10);
    longer.clear();
    longer.setSample(0, block + 5, 0.25f);
    auto up = used.processSamplesUp(juce::dsp::AudioBlock<const float>(longer));
    EXPECT_EQ(up.getNumSamples(), (size_t) block * 8);
    EXPECT_EQ(up.getNumChannels(), 2u);
    used.processSamplesDown(juce::dsp::AudioBlock<float>(longer));
    EXPECT_EQ(longer.getSample(0, block + 5), 0.25f);
}
