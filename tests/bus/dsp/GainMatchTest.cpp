// GAIN MATCH: the switch edge, the -55 dBFS gate, 0.65 s of counted signal,
// the 4 s time-out, the clamp to the OUTPUT range and the publication order.
#include "bus/dsp/GainMatch.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

using rezazu::bus::GainMatch;
using Outcome = rezazu::bus::GainMatch::Outcome;

namespace
{
struct Step
{
    Outcome outcome = Outcome::none;
    std::int64_t samples = 0; // samples fed when the outcome came
};

/** Feeds blocks of a constant dry level and an output louder by gainDb until
    the measurement ends or maxSamples passed. */
Step feed(GainMatch& gm, float dryLevel, double gainDb, int blockSize, float outputDb,
          std::int64_t maxSamples = 10 * 48000)
{
    std::vector<float> dry((size_t) blockSize, dryLevel);
    const double outputEnergy = 2.0 * blockSize * dryLevel * dryLevel * std::pow(10.0, gainDb / 10.0);
    Step s;
    while (s.samples < maxSamples)
    {
        s.samples += blockSize;
        s.outcome = gm.measure(dry.data(), dry.data(), blockSize, outputEnergy, outputDb);
        if (s.outcome != Outcome::none)
            break;
    }
    return s;
}

struct FakeProcessor
{
    std::atomic<std::int32_t> gainMatchCompletions { 0 };
    std::atomic<bool> gainMatchSucceeded { false };
    std::atomic<float> gainMatchResult { 0.0f };
    std::atomic<bool> gainMatchApplyPending { false };
    std::atomic<bool> gainMatchReleasePending { false };
};
} // namespace

TEST(GainMatch, ResultBringsOutputBackToDryLevel)
{
    struct Case
    {
        double louderDb;
        float outputDb;
        float expected;
    };
    const Case cases[] = {
        { 3.0, 0.0f, -3.0f },   { -6.0, 0.0f, 6.0f },  { 0.0, 4.0f, 4.0f },
        { 3.0, -11.0f, -12.0f }, // clamped to the OUTPUT range, not -14
        { -6.0, 10.0f, 12.0f },  { 30.0, 0.0f, -12.0f },
    };
    for (const auto& c : cases)
    {
        GainMatch gm;
        gm.prepare(48000.0);
        gm.setSwitch(true);
        const auto s = feed(gm, 0.3f, c.louderDb, 480, c.outputDb);
        ASSERT_EQ(s.outcome, Outcome::succeeded) << c.louderDb;
        EXPECT_EQ(s.samples, 31200) << "0.65 s of counted signal";
        EXPECT_NEAR(gm.resultDb(), c.expected, 1e-4f) << c.louderDb << " dB louder at " << c.outputDb;
        EXPECT_FALSE(gm.isMeasuring());
    }
}

// The result comes with the sub-block that completes 0.65 s, whatever the block size.
TEST(GainMatch, SucceedsOnTheBlockThatCompletesTheCount)
{
    for (int blockSize : { 480, 1, 64, 1000, 31200, 40000 })
    {
        GainMatch gm;
        gm.prepare(48000.0);
        gm.setSwitch(true);
        const auto s = feed(gm, 0.1f, 3.0, blockSize, 0.0f);
        ASSERT_EQ(s.outcome, Outcome::succeeded);
        EXPECT_EQ(s.samples, (31200 + blockSize - 1) / blockSize * blockSize) << blockSize;
    }
    GainMatch gm;
    gm.prepare(44100.0);
    EXPECT_EQ(gm.requiredSamples(), 28665);
    EXPECT_EQ(gm.timeoutSamples(), 176400);
}

TEST(GainMatch, SilenceFailsAfterExactlyFourSeconds)
{
    for (int blockSize : { 480, 64, 1000 })
    {
        GainMatch gm;
        gm.prepare(48000.0);
        gm.setSwitch(true);
        const auto s = feed(gm, 0.0f, 0.0, blockSize, 0.0f);
        EXPECT_EQ(s.outcome, Outcome::failed) << blockSize;
        EXPECT_EQ(s.samples, (192000 + blockSize - 1) / blockSize * blockSize) << blockSize;
        EXPECT_FALSE(gm.isMeasuring());
    }
    // Just below the gate (mean square 10^-5.5 per channel sample) is silence too.
    GainMatch gm;
    gm.prepare(48000.0);
    gm.setSwitch(true);
    const auto s = feed(gm, (float) std::sqrt(3.0e-6), 0.0, 480, 0.0f);
    EXPECT_EQ(s.outcome, Outcome::failed);
    EXPECT_EQ(gm.countedSamples(), 0);
}

TEST(GainMatch, QuietPassagesAreSkipped)
{
    GainMatch gm;
    gm.prepare(48000.0);
    gm.setSwitch(true);
    std::vector<float> loud(480, 0.2f), quiet(480, 0.001f);
    const double loudOut = 2.0 * 480 * 0.04 * 0.5, quietOut = 100.0; // loud part 3 dB quieter
    Outcome o = Outcome::none;
    int blocks = 0;
    while (o == Outcome::none && blocks < 1000)
    {
        const bool isLoud = blocks % 2 == 0;
        o = gm.measure(isLoud ? loud.data() : quiet.data(), isLoud ? loud.data() : quiet.data(), 480,
                       isLoud ? loudOut : quietOut, 0.0f);
        ++blocks;
    }
    ASSERT_EQ(o, Outcome::succeeded);
    EXPECT_EQ(blocks, 129) << "65 loud blocks, 64 quiet ones between them";
    EXPECT_NEAR(gm.resultDb(), 3.0103f, 1e-3f) << "the quiet blocks' output does not count";
}

TEST(GainMatch, SwitchEdges)
{
    GainMatch gm;
    gm.prepare(48000.0);
    EXPECT_EQ(feed(gm, 0.3f, 0.0, 480, 0.0f, 48000).outcome, Outcome::none) << "nothing runs before a press";

    gm.setSwitch(true);
    ASSERT_EQ(feed(gm, 0.3f, 3.0, 480, 0.0f).outcome, Outcome::succeeded);

    // Holding the switch does not restart a finished measurement.
    gm.setSwitch(true);
    EXPECT_FALSE(gm.isMeasuring());
    EXPECT_EQ(feed(gm, 0.3f, 3.0, 480, 0.0f, 96000).outcome, Outcome::none);

    // Off during a measurement ends it silently; a new press starts from zero.
    gm.setSwitch(false);
    gm.setSwitch(true);
    ASSERT_TRUE(gm.isMeasuring());
    feed(gm, 0.3f, -6.0, 480, 0.0f, 4800);
    EXPECT_EQ(gm.countedSamples(), 4800);
    gm.setSwitch(false);
    EXPECT_FALSE(gm.isMeasuring());
    EXPECT_EQ(feed(gm, 0.3f, 0.0, 480, 0.0f, 48000).outcome, Outcome::none);

    gm.setSwitch(true);
    EXPECT_EQ(gm.countedSamples(), 0);
    EXPECT_EQ(gm.totalSamples(), 0);
    const auto s = feed(gm, 0.3f, 1.0, 480, 0.0f);
    EXPECT_EQ(s.outcome, Outcome::succeeded);
    EXPECT_EQ(s.samples, 31200);
    EXPECT_NEAR(gm.resultDb(), -1.0f, 1e-4f) << "nothing of the abandoned run is left";

    // A restored state abandons a running measurement.
    gm.setSwitch(false);
    gm.setSwitch(true);
    feed(gm, 0.3f, 0.0, 480, 0.0f, 9600);
    gm.reset();
    EXPECT_FALSE(gm.isMeasuring());
    EXPECT_EQ(gm.countedSamples(), 0);

    // Preparing again during a measurement forgets the switch too: the switch
    // still on starts a fresh measurement at the next edge check, at the new
    // rate, instead of staying on for good.
    gm.setSwitch(false);
    gm.setSwitch(true);
    feed(gm, 0.3f, 0.0, 480, 0.0f, 9600);
    gm.prepare(96000.0);
    EXPECT_FALSE(gm.isMeasuring());
    EXPECT_FALSE(gm.switchWasOn());
    gm.setSwitch(true);
    ASSERT_TRUE(gm.isMeasuring());
    EXPECT_EQ(gm.countedSamples(), 0);
    const auto again = feed(gm, 0.3f, 2.0, 960, 0.0f);
    EXPECT_EQ(again.outcome, Outcome::succeeded);
    EXPECT_EQ(again.samples, 62400); // 0.65 s at 96 kHz
    EXPECT_NEAR(gm.resultDb(), -2.0f, 1e-4f);
}

TEST(GainMatch, NoOutputEnergyIsAFailure)
{
    GainMatch gm;
    gm.prepare(48000.0);
    gm.setSwitch(true);
    std::vector<float> dry(480, 0.3f);
    Outcome o = Outcome::none;
    for (int i = 0; i < 65 && o == Outcome::none; ++i)
        o = gm.measure(dry.data(), dry.data(), 480, i % 2 ? NAN : 0.0, 0.0f);
    EXPECT_EQ(o, Outcome::failed);
}

// The outcome is stored before the completion count moves, so the editor that
// sees a new count also sees whether it succeeded; the timer gets its flags.
TEST(GainMatch, PublishesOutcomeBeforeCount)
{
    FakeProcessor p;
    GainMatch gm;
    gm.prepare(48000.0);

    rezazu::bus::publishGainMatch(Outcome::none, gm, p);
    EXPECT_EQ(p.gainMatchCompletions.load(), 0);
    EXPECT_FALSE(p.gainMatchReleasePending.load());

    gm.setSwitch(true);
    const auto ok = feed(gm, 0.3f, 3.0, 480, 0.0f).outcome;
    {
        rezazu::test::ScopedRealtimeCheck check;
        rezazu::bus::publishGainMatch(ok, gm, p);
        EXPECT_TRUE(check.counts().clean());
    }
    EXPECT_EQ(p.gainMatchCompletions.load(), 1);
    EXPECT_TRUE(p.gainMatchSucceeded.load());
    EXPECT_NEAR(p.gainMatchResult.load(), -3.0f, 1e-4f);
    EXPECT_TRUE(p.gainMatchApplyPending.exchange(false));
    EXPECT_TRUE(p.gainMatchReleasePending.exchange(false));

    gm.setSwitch(false);
    gm.setSwitch(true);
    const auto failed = feed(gm, 0.0f, 0.0, 480, 0.0f).outcome;
    rezazu::bus::publishGainMatch(failed, gm, p);
    EXPECT_EQ(p.gainMatchCompletions.load(), 2);
    EXPECT_FALSE(p.gainMatchSucceeded.load());
    EXPECT_FALSE(p.gainMatchApplyPending.load()) << "a failure applies nothing";
    EXPECT_TRUE(p.gainMatchReleasePending.load());
    EXPECT_NEAR(p.gainMatchResult.load(), -3.0f, 1e-4f) << "the last result stays";
}

TEST(GainMatch, MeasureDoesNotAllocateOrLock)
{
    GainMatch gm;
    gm.prepare(48000.0);
    std::vector<float> dry(480, 0.3f);
    rezazu::test::ScopedRealtimeCheck check;
    gm.setSwitch(true);
    for (int i = 0; i < 100; ++i)
        gm.measure(dry.data(), dry.data(), 480, 100.0, 0.0f);
    gm.reset();
    EXPECT_TRUE(check.counts().clean());
}
