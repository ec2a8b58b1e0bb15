/*
 * Checks the glue compressor against expected levels worked out from constants in the tests. Each
 * test that processes audio prepares a fresh GlueCompressor with a sample rate and a starting
 * glue, runs process in place over short blocks, then reads the getters or the returned
 * GlueReduction. Envelope, gain, make-up, glue ramp, alive amount and alive clock carry over
 * between process calls, so the tests either run long enough for them to settle or count samples
 * to catch them midway.
 */
#include "bus/dsp/GlueCompressor.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using rezazu::bus::GlueCompressor;
using rezazu::bus::GlueInputs;
using rezazu::bus::GlueReduction;
using namespace rezazu::test;

// Processes b in place, so a caller that needs the input must keep a copy. The last block is
// shortened when the length is not a multiple of block, and only that last block's reduction is
// returned, which stands for the settled state on a steady signal.
GlueReduction runBlocks(GlueCompressor& glue, juce::AudioBuffer<float>& b, int block, const GlueInputs& in)
{
    GlueReduction last;
    juce::dsp::AudioBlock<float> all(b);
    for (int pos = 0; pos < b.getNumSamples(); pos += block)
        last = glue.process(all.getSubBlock((size_t) pos, (size_t) std::min(block, b.getNumSamples() - pos)), in);
    return last;
}

juce::AudioBuffer<float> constant(int n, float value)
{
    juce::AudioBuffer<float> b(2, n);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), value, n);
    return b;
}

TEST(GlueStage, ZeroGluePassesTheBlockOnlyGuarded)
{
    GlueCompressor glue;
    // The second argument of prepare is in force at once, while a later setGlue ramps. Starting at
    // 0 therefore puts the very first sample under test.
    glue.prepare(48000.0, 0.0f);
    auto in = programme(4800, 48000.0, 2.0f);
    // The two spikes lie outside the guard range, so 20 must come out as 8 and -20 as -8, while
    // samples within the range must match bit for bit even with alive on at 400 %.
    in.setSample(0, 100, 20.0f);
    in.setSample(1, 200, -20.0f);
    auto out = in;
    const auto r = runBlocks(glue, out, 480, {1.0f, true, 400.0f, 1.0f});

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ(out.getSample(ch, i), juce::jlimit(-8.0f, 8.0f, in.getSample(ch, i))) << ch << " " << i;
    EXPECT_EQ(r.reduction, 0.0f);
    EXPECT_EQ(r.reductionDb, 0.0f);
}

// GLUE 55 %, ALIVE off, a quiet signal: no reduction, make-up 1, and the
// parallel tanh path gives nrm (1 + k2 g1 / tanh g1) = 1.40895.
TEST(GlueStage, SmallSignalGainAtFiftyFivePercent)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        GlueCompressor glue;
        glue.prepare(rate, 0.55f);
        const double w = juce::MathConstants<double>::twoPi * 1000.0 / rate;
        juce::AudioBuffer<float> b(2, (int) rate / 2);
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample(ch, i, (float) (1e-4 * std::sin(w * i)));
        const auto r = runBlocks(glue, b, 256, {0.0f, false, 100.0f, 0.5f});

        const int count = (int) rate / 10; // 100 whole periods
        // Only the last 0.1 s of the half second is fitted, which leaves 0.4 s for start-up
        // transients to die away.
        const auto fit = fitSine(b.getReadPointer(0), b.getNumSamples() - count, count, w);
        EXPECT_NEAR(fit.amplitude / 1e-4, 1.40895, 1e-4);
        EXPECT_NEAR(fit.delay, 0.0, 1e-6);
        EXPECT_EQ(glue.getGain(), 1.0f);
        EXPECT_EQ(glue.getMakeUp(), 1.0f);
        EXPECT_EQ(r.reduction, 0.0f);
    }
}

TEST(GlueStage, FullGlueLeansOnTheTanhPath)
{
    // GLUE 100 %: shape 1, k2 = 1.1, make-up +1 dB at OPEN with no reduction;
    // the output takes 72 % of the normalised tanh path.
    GlueCompressor glue;
    glue.prepare(48000.0, 1.0f);
    // Four seconds is about 18 time constants of the make-up smoother, and 1e-4 is small enough
    // for tanh to act as a plain gain.
    auto b = constant(192000, 1e-4f);
    runBlocks(glue, b, 480, {0.0f, false, 100.0f, 0.0f});

    const double g1 = 2.15, tg = std::tanh(g1), G = std::pow(10.0, 1.0 / 20.0), k2 = 1.1;
    const double nrm = 1.0 / (1.0 + 0.38 * k2);
    const double tanhPath = g1 * G / tg;
    const double u = nrm * (1.0 + k2 * tanhPath);
    // With G = 1.122 the tanh path has a gain of about 2.479 and u is about 2.628, so the blend
    // gives 2.628 - 0.72 x 0.149 = 2.521.
    const double expected = u + 0.72 * (tanhPath - u);
    // The make-up state is a float with a 220 ms smoother: it settles within
    // about 0.005 dB of its target.
    EXPECT_NEAR(glue.getMakeUp(), G, 1e-3);
    EXPECT_NEAR(b.getSample(0, 191999) / 1e-4, expected, 3e-3);
}

// Settled gain reduction and make-up for a steady detector level, per
// character. A DC of 0.1 leaves 0.18 x 0.1 after the detector's low band.
TEST(GlueStage, ReductionAndMakeUpPerCharacter)
{
    struct Case
    {
        float character;
        double threshold, slope, limit, weight;
    };
    // GLUE 100 %: p72 = p90 = shape = dsm = 1.
    const Case cases[] = {
        {0.0f, -20.0, 0.62, 18.0, 1.0},
        {1.0f, -22.0, 0.72, 22.0, 1.2},
        {2.0f, -18.0, 0.56, 16.0, 0.9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.character);
        for (float level : {0.1f, 1.0f})
        {
            GlueCompressor glue;
            glue.prepare(48000.0, 1.0f);
            auto b = constant(192000, level);
            const auto r = runBlocks(glue, b, 480, {c.character, false, 100.0f, 0.0f});

            const double envDb = 20.0 * std::log10(0.18 * level);
            const double over = std::max(envDb - (c.threshold - 12.0 - 8.0), 0.0);
            // Character 0 at level 0.1: the envelope is -34.89 dB, 5.11 dB over the -40 dB knee,
            // so gr = 1.55 x 5.11 x 0.62 = 4.91 dB. At level 1.0 the formula gives 24.1 dB and the
            // limit holds it at 18; the other two characters also reach their limits there.
            const double gr = std::min(1.55 * over * c.slope, c.limit);
            // Single-precision states settle within about 0.005 dB.
            EXPECT_NEAR(-20.0 * std::log10(glue.getGain()), gr, 1e-2) << level;
            EXPECT_NEAR(20.0 * std::log10(glue.getMakeUp()), c.weight + 0.8 * gr, 1e-2) << level;
            EXPECT_NEAR(r.reductionDb, gr, 1e-2) << level;
            // This field is the linear loss, not decibels: 18 dB of reduction reads as 1 - 0.126 =
            // 0.874.
            EXPECT_NEAR(r.reduction, 1.0 - std::pow(10.0, -gr / 20.0), 5e-4) << level;
        }
    }
}

TEST(GlueStage, AttackFollowsTheCharacter)
{
    // Time for the envelope to reach 1 - 1/e of a step: 10, 6 and 1.5 ms.
    const std::pair<float, double> cases[] = {{0.0f, 0.010}, {1.0f, 0.006}, {2.0f, 0.0015}};
    for (const auto& [character, attack] : cases)
    {
        GlueCompressor glue;
        glue.prepare(48000.0, 0.5f);
        // Blocks of one sample let the envelope be read after every sample, so the crossing time
        // is found to one sample.
        juce::AudioBuffer<float> hf(2, 1);
        int sample = 0;
        // An alternating +-1 signal passes the detector's low cut almost whole.
        const float target = 1.0f;
        for (; sample < 48000; ++sample)
        {
            hf.setSample(0, 0, sample % 2 == 0 ? 1.0f : -1.0f);
            hf.setSample(1, 0, hf.getSample(0, 0));
            glue.process(juce::dsp::AudioBlock<float>(hf), {character, false, 100.0f, 0.0f});
            if (glue.getEnvelope() >= target * (1.0f - std::exp(-1.0f)))
                break;
        }
        // At 48 kHz the targets are 480, 288 and 72 samples, with 12 samples of tolerance. An
        // envelope that never gets there leaves sample at 48000, which reads as 1 s and fails.
        EXPECT_NEAR(sample / 48000.0, attack, 0.25e-3) << character;
    }
}

TEST(GlueAlive, AmountGlidesOneUnitPerFiftyMilliseconds)
{
    GlueCompressor glue;
    glue.prepare(48000.0, 0.5f);
    juce::AudioBuffer<float> b(2, 48);
    b.clear();
    for (int i = 0; i < 149; ++i)
        glue.process(juce::dsp::AudioBlock<float>(b), {0.0f, true, 400.0f, 1.0f});
    EXPECT_LT(glue.getAliveAmount(), 4.0);
    // Each 48-sample block moves the amount by 48 / 2400 = 0.02. The glide begins at 1 after
    // prepare, so 149 blocks reach 1 + 2.98 = 3.98 and the next one lands on 4.
    EXPECT_NEAR(glue.getAliveAmount(), 4.0 - 48.0 / 2400.0, 1e-9);
    glue.process(juce::dsp::AudioBlock<float>(b), {0.0f, true, 400.0f, 1.0f});
    EXPECT_NEAR(glue.getAliveAmount(), 4.0, 1e-9);

    // A non-finite amount is taken as 100 %, negative as 0.
    glue.process(juce::dsp::AudioBlock<float>(b), {0.0f, true, std::numeric_limits<float>::quiet_NaN(), 1.0f});
    // One step down from 4 shows that the NaN changed the target without entering the glide state.
    EXPECT_NEAR(glue.getAliveAmount(), 4.0 - 48.0 / 2400.0, 1e-9);
}

// BUS ALIVE at 400 % with full load and no compression: the extra reduction
// swings between 4.6 and 11.96 dB at 0.071 Hz.
TEST(GlueAlive, ModulationSpansItsRange)
{
    GlueCompressor glue;
    glue.prepare(8000.0, 0.5f);
    juce::AudioBuffer<float> b(2, 80);
    b.clear();
    double lo = 1e9, hi = -1e9;
    for (int block = 0; block < 100 * 16; ++block) // 16 s, more than one period
    {
        const auto r = glue.process(juce::dsp::AudioBlock<float>(b), {0.0f, true, 400.0f, 1.0f});
        // Blocks last 10 ms here, so about the first second is left out of the extremes while the
        // amount glides up and the gain settles.
        if (block > 100)
        {
            const double db = -20.0 * std::log10(glue.getGain());
            lo = std::min(lo, db);
            hi = std::max(hi, db);
            EXPECT_NEAR(r.reductionDb, GlueCompressor::reductionToDb(1.0f - glue.getGain()), 0.05);
        }
        // The gain moves all the time, yet silence must stay exactly zero: the modulation may
        // scale the signal but add nothing to it.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 80; ++i)
                ASSERT_EQ(b.getSample(ch, i), 0.0f);
    }
    EXPECT_NEAR(lo, 4.6, 0.02);
    EXPECT_NEAR(hi, 11.96, 0.02);
}

TEST(GlueAlive, NoTermAtZeroAmountOrWithAliveOff)
{
    for (const auto& [alive, amount] : {std::pair{true, 0.0f}, std::pair{false, 400.0f}})
    {
        GlueCompressor glue;
        glue.prepare(48000.0, 0.5f);
        juce::AudioBuffer<float> b(2, 480);
        b.clear();
        // One second of blocks is needed because an amount of 0 is reached by gliding down, not at
        // once.
        for (int i = 0; i < 100; ++i)
            glue.process(juce::dsp::AudioBlock<float>(b), {0.0f, alive, amount, 1.0f});
        EXPECT_NEAR(glue.getGain(), 1.0f, 5e-5f);
    }
}

TEST(GlueAlive, ClockWrapsAtOneThousandSeconds)
{
    GlueCompressor glue;
    glue.prepare(48000.0, 0.5f);
    glue.setAliveTime(999.995);
    juce::AudioBuffer<float> b(2, 480);
    b.clear();
    // The block lasts 10 ms, so the clock runs to 1000.005 and must keep the 0.005 remainder
    // instead of restarting at zero.
    glue.process(juce::dsp::AudioBlock<float>(b), {0.0f, true, 100.0f, 1.0f});
    EXPECT_NEAR(glue.getAliveTime(), 0.005, 1e-9);
}

TEST(GlueMeter, ReductionInDecibels)
{
    // A reduction of 0.5 leaves half the level, 6.02 dB. The last two entries test the ceiling: 1
    // - 2e-6 would be about 114 dB and 1 would be infinite, and both must read 100.
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f}, {0.5f, 6.0206f}, {0.9f, 20.0f}, {1.0f - 2e-6f, 100.0f}, {1.0f, 100.0f},
    };
    for (const auto& [reduction, db] : cases)
        EXPECT_NEAR(GlueCompressor::reductionToDb(reduction), db, 1e-3f) << reduction;
}

TEST(GlueStage, GlueRampsOverOneHundredMilliseconds)
{
    GlueCompressor glue;
    glue.prepare(48000.0, 0.0f);
    glue.setGlue(1.0f);
    juce::AudioBuffer<float> b(2, 2400);
    b.clear();
    glue.process(juce::dsp::AudioBlock<float>(b), {});
    // The full ramp is 4800 samples at 48 kHz, so 2400 samples cover half of it.
    EXPECT_NEAR(glue.getGlue(), 0.5f, 1e-4f);
    glue.setGlue(std::nextafter(1.0f, 2.0f)); // same target within float tolerance: the ramp goes on
    glue.process(juce::dsp::AudioBlock<float>(b), {});
    // A ramp restarted from 0.5 would be only at about 0.75 here.
    EXPECT_EQ(glue.getGlue(), 1.0f);
}

TEST(GlueBlocks, SameOutputWhateverTheSplit)
{
    const int n = 48000;
    auto source = programme(n, 48000.0, 1.2f);
    const GlueInputs in{1.4f, true, 250.0f, 0.7f};

    GlueCompressor a, b;
    a.prepare(48000.0, 0.3f);
    b.prepare(48000.0, 0.3f);
    // Setting glue after prepare starts a ramp in both instances, so the split points fall on
    // moving state as well as on settled state.
    a.setGlue(0.9f);
    b.setGlue(0.9f);

    auto whole = source;
    runBlocks(a, whole, 480, in);

    auto split = source;
    juce::dsp::AudioBlock<float> all(split);
    int pos = 0;
    for (int len : randomSplits(n, 480, 9))
    {
        // Both instances must get the same inputs and sample order, as the block lengths are meant
        // to be the only difference between them.
        b.process(all.getSubBlock((size_t) pos, (size_t) len), in);
        pos += len;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(whole.getSample(ch, i), split.getSample(ch, i), 1e-5f) << ch << " " << i;
}
} // namespace
