/*
 * Checks that the latency the PRE reports to the host is right and steady. The first test pins it
 * at several sample rates, the second plays a signal through every character and expects no
 * change. The last two compare rendered output with the input shifted by getLatencySamples(), by
 * cross-correlation at linear settings and sample by sample with the mix at 0. The latency is
 * always asked for after prepareToPlay, since it depends on the rate.
 */
#include "PreTestSupport.h"
#include "tools/common/CorrelationLag.h"

#include <gtest/gtest.h>

using namespace rezazu::test;

TEST(PreLatency, ReportedLatencyByRateWithEveryCharacterReady)
{
    struct Case
    {
        double rate;
        int factor;
        // Negative means that no fixed number is pinned for this rate; the sum of the parts is
        // still checked below.
        int latency;
    };
    // One processor is prepared again for each rate, so nothing from the rate before may linger in
    // its answers.
    auto p = makePre();
    for (const auto& c : std::vector<Case>{{44100.0, 8, 86},
                                           {48000.0, 8, 59},
                                           {88200.0, 4, 103},
                                           {96000.0, 4, 111},
                                           {192000.0, 2, 213},
                                           {4000.0, 8, -1}})
    {
        SCOPED_TRACE(c.rate);
        p->prepareToPlay(c.rate, 512);
        EXPECT_EQ(p->getOversamplingFactor(), c.factor);
        for (int choice = 0; choice < 8; ++choice)
        {
            EXPECT_EQ(p->getNeuralModels().loadState(choice), rezazu::pre::PreNeuralModels::ready);
        }
        if (c.latency >= 0)
        {
            EXPECT_EQ(p->getLatencySamples(), c.latency);
        }
        // The parts are added first and rounded once, so a fractional oversampler latency is not
        // rounded on its own.
        EXPECT_EQ(p->getLatencySamples(),
                  (int) std::round(p->getOversamplerLatency() + (float) p->getMaxNeuralLatency()));
    }
    EXPECT_DOUBLE_EQ(p->getPreparedSampleRate(), 8000.0); // 4 kHz is prepared as 8 kHz
    // A block size of 0 is raised to 1.
    p->prepareToPlay(48000.0, 0);
    EXPECT_EQ(p->getPreparedBlockSize(), 1);
}

TEST(PreLatency, ACharacterChangeNeverChangesTheLatency)
{
    auto p = makePre();
    p->prepareToPlay(48000.0, 256);
    const int latency = p->getLatencySamples();
    const auto input = testSignal(48000.0, 4800);
    for (int choice = 0; choice < 8; ++choice)
    {
        setParameter(*p, "model", (float) choice);
        // The new character has to play before the latency is asked for again: 4800 samples in
        // blocks of 256 make 19 calls, the last one short.
        render(*p, input, {256});
        EXPECT_EQ(p->getLatencySamples(), latency);
    }
}

// At linear settings the chain's output is the input filtered by near-flat
// stages and delayed by the reported latency: the cross-correlation peaks at
// exactly that lag, at every rate, host block size and channel count, and
// the output is the same whatever the block size.
TEST(PreLatency, MeasuredLatencyEqualsReportedAtEveryRateBlockAndLayout)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int channels : {1, 2})
        {
            const auto input = testSignal(rate, (int) (0.3 * rate), channels);
            juce::AudioBuffer<float> reference;
            // 512 has to stay first: its output is the reference that the other block sizes are
            // compared with.
            for (const int block : {512, 1, 37, 441, 1000, 4096})
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channels, block " << block);
                auto p = makePre(channels);
                setLinear(*p);
                p->prepareToPlay(rate, block);
                const auto out = render(*p, input, {block});
                // Skips the first 0.1 s. At 48 kHz the input has 14400 samples, so the comparison
                // starts at 4800, covers 9200 and leaves 400 at the end as room for the lag.
                const int start = (int) (0.1 * rate);
                EXPECT_EQ(rezazu::tools::correlationLag(input, out, start, input.getNumSamples() - start - 400, 400),
                          p->getLatencySamples());
                if (block == 512)
                    reference = out;
                else
                {
                    float worst = 0.0f;
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < out.getNumSamples(); ++i)
                            worst = std::max(worst, std::abs(out.getSample(ch, i) - reference.getSample(ch, i)));
                    EXPECT_LT(worst, 2e-5f);
                }
            }
        }
}

TEST(PreLatency, MixZeroIsTheInputDelayedByTheLatencyExactly)
{
    for (const double rate : {44100.0, 96000.0})
    {
        auto p = makePre();
        setParameter(*p, "mix", 0.0f);
        p->prepareToPlay(rate, 441);
        const int latency = p->getLatencySamples();
        const auto input = testSignal(rate, 20000);
        const auto out = render(*p, input, {441, 37, 1});
        float worst = 0.0f;
        // Starts at the latency because i - latency would index before the input's first sample.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < out.getNumSamples(); ++i)
                worst = std::max(worst, std::abs(out.getSample(ch, i) - input.getSample(ch, i - latency)));
        EXPECT_LT(worst, 1e-6f) << rate;
    }
}
