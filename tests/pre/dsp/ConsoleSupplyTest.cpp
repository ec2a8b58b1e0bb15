// The console supply and its step in the chain: supply slew and sag, the
// ALIVE follower, draw attack and release times per character, the console
// load, the settle count after "alive" goes off, and the compensation.
#include "pre/dsp/SupplySag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using rezazu::dsp::ConsoleSupply;
using rezazu::pre::SupplySag;
constexpr double fs = 48000.0;

/** Samples until `value()` first falls to 1/e of where it started (or rises
    to 1 - 1/e of the way to `to`), advancing the supply one sample each. */
template <typename Step, typename Value>
int samplesToOneOverE(Step&& step, Value&& value, double to)
{
    const double from = value();
    const double mark = to + (from - to) / std::exp(1.0);
    for (int i = 1; i < 10 * (int) fs; ++i)
    {
        step();
        if ((from > to && value() <= mark) || (from < to && value() >= mark))
            return i;
    }
    return -1;
}

/** A stereo block of a constant level on both channels. */
struct Block
{
    explicit Block(int n, float level)
        : left((size_t) n, level)
        , right((size_t) n, -level)
    {
    }
    std::vector<float> left, right;
    float* channels[2] = {left.data(), right.data()};
    float** data()
    {
        channels[0] = left.data();
        channels[1] = right.data();
        return channels;
    }
};
} // namespace

TEST(ConsoleSupply, SupplySlewsToTheAliveAmountAndSags)
{
    ConsoleSupply s;
    s.prepare(fs, 2);
    for (int i = 0; i < 1000; ++i)
        s.advance(1.0f);
    EXPECT_EQ(s.supply, 1.0);
    EXPECT_EQ(s.sag, 1.0); // the BUS's default amount
    s.supplyTarget = 4.0;
    int samples = 0;
    while (s.supply < 4.0 && samples < (int) fs)
    {
        s.advance(1.0f);
        ++samples;
    }
    EXPECT_NEAR(samples, 0.15 * fs, 2); // 150 ms for 3 units
    EXPECT_DOUBLE_EQ(s.sag, 46.0);
    s.supplyTarget = 0.5;
    for (int i = 0; i < (int) fs; ++i)
        s.advance(1.0f);
    EXPECT_DOUBLE_EQ(s.supply, 0.5);
    EXPECT_DOUBLE_EQ(s.sag, 0.5); // below 1 the sag is the supply itself
}

TEST(ConsoleSupply, AliveFollowerTakesTenMilliseconds)
{
    ConsoleSupply s;
    s.prepare(fs, 2);
    int up = 0;
    while (s.aliveFollower < 1.0 && up < 2000)
    {
        s.advance(1.0f);
        ++up;
    }
    EXPECT_NEAR(up, 0.01 * fs, 1);
    int down = 0;
    while (s.aliveFollower > 0.0 && down < 2000)
    {
        s.advance(0.0f);
        ++down;
    }
    EXPECT_NEAR(down, 0.01 * fs, 1);
    s.advance(NAN);
    s.advance(7.0f);
    EXPECT_NEAR(s.aliveFollower, 1.0 / (0.01 * fs), 1e-12); // NaN counted as 0, 7 as 1
}

TEST(ConsoleSupply, DrawAttackAndReleasePerCharacter)
{
    for (int internal = 0; internal < 8; ++internal)
    {
        SCOPED_TRACE(internal);
        ConsoleSupply s;
        s.prepare(fs, 1);
        s.setCharacter(internal);
        EXPECT_EQ(s.character, internal);
        EXPECT_EQ(s.drawScale, ConsoleSupply::drawScales[(size_t) internal]);
        // A steady positive half-wave: the draw rises with 6 ms (while the
        // slower load follows), then falls with the character's release.
        s.halfWaves[0] = {1.0, 0.0};
        const int rise =
            samplesToOneOverE([&] { s.advance(1.0f); }, [&] { return s.draw[0].positive; }, 1.015 * s.drawScale);
        EXPECT_NEAR(rise / fs, 0.006, 0.0006);
        for (int i = 0; i < 5 * (int) fs; ++i)
            s.advance(1.0f);
        s.halfWaves[0] = {0.0, 0.0};
        const double settledLoad = s.load;
        ASSERT_GT(settledLoad, 0.0);
        const int fall = samplesToOneOverE([&] { s.advance(1.0f); }, [&] { return s.draw[0].positive; }, 0.0);
        // The draw falls towards a load that is itself releasing (620 ms), so
        // its 1/e time lies a little above the character's release time.
        EXPECT_GE(fall / fs, 0.95 * ConsoleSupply::drawReleaseSeconds[(size_t) internal]);
        EXPECT_LE(fall / fs, 1.35 * ConsoleSupply::drawReleaseSeconds[(size_t) internal]);
    }
}

TEST(ConsoleSupply, LoadAttacksIn55MsAndRecoversIn620Ms)
{
    ConsoleSupply s;
    s.prepare(fs, 2);
    s.othersEnergy = 1.0; // r = 0.008, below the 0.02 cap
    const int attack = samplesToOneOverE([&] { s.advance(0.0f); }, [&] { return s.load; }, 0.008);
    // The others' energy is itself smoothed over 20 ms before it loads.
    EXPECT_NEAR(attack / fs, 0.055 + 0.02, 0.01);
    for (int i = 0; i < 5 * (int) fs; ++i)
        s.advance(0.0f);
    EXPECT_NEAR(s.load, 0.008, 1e-9);
    s.othersEnergy = 0.0;
    const int release = samplesToOneOverE([&] { s.advance(0.0f); }, [&] { return s.load; }, 0.0);
    EXPECT_NEAR(release / fs, 0.62 + 0.02, 0.02);
    // The load is capped at 0.02 whatever the console draws.
    s.othersEnergy = 16.0;
    for (int i = 0; i < 5 * (int) fs; ++i)
        s.advance(0.0f);
    EXPECT_NEAR(s.load, 0.02, 1e-9);
    // The own draw is the total without the others'.
    EXPECT_NEAR(s.ownDraw, 0.0, 1e-9);
}

TEST(SupplySag, StrongDrawAtFullAliveReachesTheSagFloor)
{
    SupplySag sag;
    sag.prepare(fs, 480, 2, 0.0);
    sag.consoleSupply.setCharacter(3); // the largest draw scale
    sag.consoleSupply.supplyTarget = 4.0;
    sag.consoleSupply.othersEnergy = 16.0;
    Block b(480, 2.0f);
    for (int block = 0; block < 200; ++block)
    {
        Block fresh(480, 2.0f);
        sag.process(fresh.data(), 2, 480, true, 1.0f, 0.2f);
        b = fresh;
    }
    // G = 0.25: the input comes out four times larger, the sag depth is 0.75.
    EXPECT_NEAR(b.left.back(), 8.0f, 1e-3f);
    EXPECT_NEAR(sag.sagBuffer.getSample(0, 479), 0.75f, 1e-6f);
    sag.compensate(b.data(), 2, 480);
    EXPECT_NEAR(b.left.back(), 2.0f, 1e-3f);
    EXPECT_NEAR(b.right.back(), -2.0f, 1e-3f);
}

TEST(SupplySag, DefaultAmountLeavesTheSignalAloneAndDrawFollows)
{
    // At the BUS's default amount (1) the sag gain stays near 1 even with
    // "alive" on; with "alive" off it is exactly 1 once the settle count has
    // run out, while the draw and the published energy keep following.
    SupplySag sag;
    const double latency = 100.5;
    sag.prepare(fs, 256, 2, latency);
    for (int block = 0; block < 100; ++block)
    {
        Block b(256, 0.5f);
        EXPECT_TRUE(sag.process(b.data(), 2, 256, true, 0.15f, 0.0f));
        EXPECT_NEAR(b.left[100], 0.5f, 0.5f * 0.05f);
    }
    EXPECT_EQ(sag.supplySettle, (int) std::ceil(latency) + 1);

    // "alive" off: 10 ms for the follower, then ceil(T) + 1 more samples.
    int sagBlocks = 0;
    for (int block = 0; block < 20; ++block)
    {
        Block b(64, 0.5f);
        if (sag.process(b.data(), 2, 64, false, 0.15f, 0.0f))
            ++sagBlocks;
        else
            EXPECT_EQ(b.left, std::vector<float>(64, 0.5f));
    }
    EXPECT_EQ(sagBlocks, (480 + 64 - 1) / 64 + (102 + 63) / 64);
    const double drawBefore = sag.consoleSupply.ownDraw;
    EXPECT_GT(drawBefore, 0.1);
    for (int block = 0; block < 50; ++block)
    {
        Block b(256, 0.0f);
        EXPECT_FALSE(sag.process(b.data(), 2, 256, false, 0.15f, 0.0f));
    }
    EXPECT_LT(sag.consoleSupply.ownDraw, drawBefore * 0.01);
}

TEST(SupplySag, CompensationIsAlignedByTheLatency)
{
    // With a latency of 37 samples the compensation gains are the sag
    // depths of 37 samples earlier.
    SupplySag sag, reference;
    sag.prepare(fs, 512, 1, 37.0);
    reference.prepare(fs, 512, 1, 0.0);
    for (auto* s : {&sag, &reference})
        s->consoleSupply.supplyTarget = 3.0;
    std::vector<float> depths, aligned;
    for (int block = 0; block < 40; ++block)
    {
        std::vector<float> a(512), b(512);
        for (int i = 0; i < 512; ++i)
            a[(size_t) i] = b[(size_t) i] = (float) std::sin(0.003 * (block * 512 + i));
        float* pa[1] = {a.data()};
        float* pb[1] = {b.data()};
        sag.process(pa, 1, 512, true, 0.5f, 0.1f);
        reference.process(pb, 1, 512, true, 0.5f, 0.1f);
        for (int i = 0; i < 512; ++i)
        {
            aligned.push_back(sag.sagBuffer.getSample(0, i));
            depths.push_back(reference.sagBuffer.getSample(0, i));
        }
    }
    for (size_t i = 37; i < depths.size(); ++i)
        ASSERT_NEAR(aligned[i], depths[i - 37], 1e-6f) << i;
}

TEST(SupplySag, NonFiniteSamplesCountAsSilence)
{
    SupplySag sag;
    sag.prepare(fs, 64, 2, 10.0);
    Block b(64, NAN);
    b.right.assign(64, INFINITY);
    sag.process(b.data(), 2, 64, true, 1.0f, 0.2f);
    for (float x : b.left)
        EXPECT_EQ(x, 0.0f);
    for (float x : b.right)
        EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(sag.consoleSupply.halfWaves[0].positive, 0.0);
    EXPECT_TRUE(std::isfinite(sag.consoleSupply.ownDraw));
}
