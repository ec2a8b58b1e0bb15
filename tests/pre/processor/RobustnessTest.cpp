/*
 * Drives the PRE with broken samples, raw parameter values, odd rates, block sizes and channel
 * counts, and with silence, and checks that what comes out stays finite and bounded. A test makes
 * a processor, prepares it, sends a buffer through it and measures the result, mostly with
 * allFinite. Several tests keep one processor over all their cases, so a filter memory spoilt by
 * one case can still show in the next. Preparing comes before the first render, since the rate and
 * block size under test enter there.
 */
#include "PreTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rezazu::test;

namespace
{
// The finite check has to come before the maximum: std::max(top, NaN) compares false and returns
// top, so a NaN would vanish from the peak. On a non-finite sample the position is recorded as a
// failure and peak is left as the caller set it.
bool allFinite(const juce::AudioBuffer<float>& b, float limit, float* peak = nullptr)
{
    float top = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample(ch, i);
            if (!std::isfinite(v))
            {
                ADD_FAILURE() << "non-finite at " << ch << ":" << i;
                return false;
            }
            top = std::max(top, std::abs(v));
        }
    if (peak != nullptr)
        *peak = top;
    return top <= limit;
}

juce::AudioBuffer<float> silence(int numSamples)
{
    juce::AudioBuffer<float> b(2, numSamples);
    // The JUCE buffer constructor leaves its samples uninitialised, so without the clear this
    // would not be silence.
    b.clear();
    return b;
}
} // namespace

TEST(PreRobustness, NonFiniteAndHugeInputSamples)
{
    auto p = makePre();
    setParameter(*p, "input", 24.0f);
    setParameter(*p, "headroom", 0.0f);
    setParameter(*p, "texture", 150.0f);
    p->prepareToPlay(48000.0, 256);
    auto input = testSignal(48000.0, 48000, 2, 0.5f);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e30f};
    // The step of 997 is odd, so the channel alternates, and the index into bad moves on by one
    // each time: 1000 puts +infinity in channel 0, 1997 puts -infinity in channel 1, 4988 puts NaN
    // in channel 0. Two channels and five values share no factor, so each value reaches both
    // channels within ten writes.
    for (int i = 1000; i < 40000; i += 997)
        input.setSample(i % 2, i, bad[(i / 997) % 5]);
    const auto out = render(*p, input, {256, 1, 37});
    // Finite, and bounded by what the stages make of +80 dBFS (the limit in
    // front of the filters and the oversampler); the PRE does not clip its
    // output.
    float peak = 0.0f;
    EXPECT_TRUE(allFinite(out, 1.0e4f, &peak)) << peak;
    // Afterwards silence gives (near) silence: nothing stuck in a memory.
    const auto quiet = render(*p, silence(96000), {256});
    float tail = 0.0f;
    // Only the last half second counts; the 1.5 s before it let filters and smoothing decay.
    for (int ch = 0; ch < 2; ++ch)
        tail = std::max(tail, quiet.getMagnitude(ch, 72000, 24000));
    EXPECT_LT(tail, 1e-6f);
}

TEST(PreRobustness, NonFiniteParameterValuesAndConsoleWords)
{
    auto p = makePre();
    p->prepareToPlay(48000.0, 128);
    const auto input = testSignal(48000.0, 24000);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e9f})
    {
        for (auto* parameter : p->getParameters())
        {
            auto* ranged = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
            // Storing into the raw atomic goes around the parameter's range, which would otherwise
            // limit the value before the processor reads it.
            p->parameters.getRawParameterValue(ranged->paramID)->store(bad);
        }
        EXPECT_TRUE(allFinite(render(*p, input, {128, 5}), 8.0f)) << bad;
    }
}

TEST(PreRobustness, AbsurdRatesAndBlockSizes)
{
    auto p = makePre();
    const auto input = testSignal(48000.0, 9000);
    struct Case
    {
        double rate;
        int block;
    };
    for (const auto& c : std::vector<Case>{{std::numeric_limits<double>::quiet_NaN(), 64},
                                           {1.0, 64},
                                           {1.0e9, 16},
                                           {22050.0, 0},
                                           {16000.0, -7},
                                           {44100.0, 8192}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " / " << c.block);
        p->prepareToPlay(c.rate, c.block);
        // A NaN rate passed through unchanged would fail here too, as any comparison with NaN is
        // false.
        EXPECT_GE(p->getPreparedSampleRate(), 8000.0);
        EXPECT_LE(p->getPreparedSampleRate(), 768000.0);
        // Host blocks larger than prepared are cut into prepared chunks.
        EXPECT_TRUE(allFinite(render(*p, input, {3000, 1, 700}), 8.0f));
    }
}

TEST(PreRobustness, ToneShelvesAreStableAtEveryRate)
{
    auto p = makePre();
    for (const double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 96000.0, 192000.0, 768000.0})
    {
        p->prepareToPlay(rate, 64);
        for (int internal = 0; internal < 8; ++internal)
            for (int stage = 0; stage < 4; ++stage)
            {
                const auto& c = p->getToneCoefficients(internal, stage).coefficients;
                ASSERT_EQ(c.size(), 5u);
                // 1 + a1 z^-1 + a2 z^-2: both poles inside the unit circle.
                const double a1 = c[3], a2 = c[4];
                EXPECT_LT(std::abs(a2), 1.0) << rate << " Hz, " << internal << "/" << stage;
                // With the line above, this is the stability triangle. A double pole at 0.9 gives
                // a1 = -1.8 and a2 = 0.81, and 1.8 < 1.81 just passes.
                EXPECT_LT(std::abs(a1), 1.0 + a2) << rate << " Hz, " << internal << "/" << stage;
            }
        // White noise through every character stays bounded.
        juce::Random random(7);
        juce::AudioBuffer<float> noise(2, 4000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4000; ++i)
                noise.setSample(ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        for (int choice = 0; choice < 8; ++choice)
        {
            // The character changes without a new prepareToPlay, so each one starts on the
            // memories the previous one left.
            setParameter(*p, "model", (float) choice);
            EXPECT_TRUE(allFinite(render(*p, noise, {64}), 8.0f)) << rate << " Hz, character " << choice;
        }
    }
}

TEST(PreRobustness, ChannelsBeyondTheSecondAndMono)
{
    auto p = makePre();
    p->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> four(4, 2048);
    const auto signal = testSignal(48000.0, 2048, 4);
    four.makeCopyOf(signal);
    juce::MidiBuffer midi;
    p->processBlock(four, midi);
    // The extra channels must come out as exact zeros; the check on channel 0 below rules out that
    // the whole buffer was cleared.
    EXPECT_EQ(four.getMagnitude(2, 0, 2048), 0.0f);
    EXPECT_EQ(four.getMagnitude(3, 0, 2048), 0.0f);
    EXPECT_GT(four.getMagnitude(0, 0, 2048), 0.0f);

    auto mono = makePre(1);
    mono->prepareToPlay(48000.0, 256);
    const auto monoOut = render(*mono, testSignal(48000.0, 9600, 1), {256});
    EXPECT_TRUE(allFinite(monoOut, 8.0f));
    EXPECT_GT(monoOut.getMagnitude(0, 4800, 4800), 0.001f);
}

TEST(PreRobustness, SilenceStaysSilent)
{
    for (const bool eco : {false, true})
    {
        auto p = makePre();
        setParameter(*p, "eco", eco ? 1.0f : 0.0f);
        p->prepareToPlay(48000.0, 512);
        const auto out = render(*p, silence(48000), {512});
        float tail = 0.0f;
        // The first 0.1 s is left out, so a start-up transient does not count.
        for (int ch = 0; ch < 2; ++ch)
            tail = std::max(tail, out.getMagnitude(ch, 4800, 48000 - 4800));
        EXPECT_LT(tail, 1e-9f) << (eco ? "ECO" : "NORMAL");
    }
}

// Long digital silence rests the chain (the output is exactly 0); the
// programme afterwards comes out as from a chain that never rested, whatever
// the block size at which the rest began and ended.
TEST(PreRobustness, SilenceRestsAndResumesAlike)
{
    const double rate = 48000.0;
    auto input = testSignal(rate, (int) (2.5 * rate), 2, 0.1f);
    // Silence runs from 0.4 s to 1.8 s. The exact-zero check starts at 1.2 s, 0.8 s into it, and
    // the level check at 2.0 s covers the resumed signal.
    input.clear((int) (0.4 * rate), (int) (1.4 * rate));
    juce::AudioBuffer<float> reference;
    for (const int block : {512, 1, 441})
    {
        auto p = makePre();
        p->prepareToPlay(rate, block);
        const auto out = render(*p, input, {block});
        const int latency = p->getLatencySamples();
        EXPECT_EQ(out.getMagnitude((int) (1.2 * rate), (int) (0.2 * rate) + latency), 0.0f) << block;
        EXPECT_GT(out.getMagnitude((int) (2.0 * rate), (int) (0.5 * rate)), 0.01f);
        // The run at block size 512 becomes the reference, so its own difference is 0; the runs at
        // 1 and 441 are compared with it over the whole length, the start and end of the rest
        // included.
        if (reference.getNumSamples() == 0)
            reference = out;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                worst = std::max(worst, std::abs(out.getSample(ch, i) - reference.getSample(ch, i)));
        EXPECT_LT(worst, 2e-5f) << block;
    }
}
