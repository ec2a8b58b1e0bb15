#include "bus/dsp/SaturationStage.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using rezazu::bus::SaturationInputs;
using rezazu::bus::SaturationStage;
using rezazu::dsp::BusOversampling;
using namespace rezazu::test;

/** The stage with the members the processor lends it: oversampler, dry
    alignment delay and work buffer. */
struct SaturationRig
{
    SaturationStage stage;
    BusOversampling oversampling;
    SaturationStage::AlignDelay dryDelay{1024};
    juce::AudioBuffer<float> work;

    SaturationRig(double rate, int block)
    {
        oversampling.prepare(2, block);
        dryDelay.prepare({rate, (juce::uint32) block, 2});
        dryDelay.setDelay(oversampling.getLatencyInSamples());
        dryDelay.reset();
        work.setSize(2, block);
        stage.prepare(rate);
    }

    void process(juce::AudioBuffer<float>& buffer, int start, int n, const SaturationInputs& in)
    {
        juce::dsp::AudioBlock<float> block(buffer);
        stage.process(block.getSubBlock((size_t) start, (size_t) n),
                      juce::dsp::AudioBlock<float>(work).getSubBlock(0, (size_t) n), oversampling, dryDelay, in);
    }

    void processAll(juce::AudioBuffer<float>& buffer, int block, const SaturationInputs& in)
    {
        for (int pos = 0; pos < buffer.getNumSamples(); pos += block)
            process(buffer, pos, std::min(block, buffer.getNumSamples() - pos), in);
    }
};

TEST(SaturationPrepare, RateDependentConstants)
{
    struct Case
    {
        double rate;
        double ratio;
        int whole;
        float fraction;
        int rampSteps;
    };
    const Case cases[] = {
        {48000.0, 1.0, 1, 0.0f, 9600},
        {96000.0, 0.5, 2, 0.0f, 19200},
        {44100.0, 48000.0 / 44100.0, 0, 0.91875f, 8820},
        {192000.0, 0.25, 4, 0.0f, 38400},
        {8000.0, 6.0, 0, 1.0f / 6.0f, 1600},
        {4000.0, 6.0, 0, 1.0f / 6.0f, 1600}, // raised to 8 kHz
        {1.0e6, 0.0625, 16, 0.0f, 153600},   // lowered to 768 kHz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        SaturationStage s;
        s.prepare(c.rate);
        EXPECT_DOUBLE_EQ(s.rateRatio(), c.ratio);
        EXPECT_EQ(s.emphasisDelayWhole(), c.whole);
        EXPECT_NEAR(s.emphasisDelayFraction(), c.fraction, 1e-6f);
        EXPECT_EQ(s.breatheSteps(), c.rampSteps);
    }
}

TEST(SaturationShape, EdgeValuesOfTheCurve)
{
    SaturationStage s48, s96;
    s48.prepare(48000.0);
    s96.prepare(96000.0);

    // Full drive: hot = 1 and sat = 0.34 + 0.18.
    auto full = s48.shapeFor({1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(full.sat, 0.52f);
    EXPECT_FALSE(full.skip);

    // Full load: sLin = c01(sat + 0.34).
    auto loaded = s48.shapeFor({1.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(loaded.sLin, 0.86f);
    EXPECT_FLOAT_EQ(s48.shapeFor({0.0f, 1.0f, 0.0f, 0.0f}).sLin, 0.34f);

    // At rest the shaping is skipped.
    EXPECT_TRUE(s48.shapeFor({0.0f, 0.0f, 0.0f, 0.0f}).skip);
    EXPECT_TRUE(s48.shapeFor({0.0f, 1e-5f, 0.0f, 0.0f}).skip);
    EXPECT_FALSE(s48.shapeFor({0.0f, 2e-5f, 0.0f, 0.0f}).skip);

    // Steepness and bias at OPEN, IRON, PUNCH.
    const float a[] = {0.92f, 1.24f, 1.58f};
    const float bias[] = {0.004f, 0.032f, 0.012f};
    for (int c = 0; c < 3; ++c)
    {
        const auto sh = s48.shapeFor({0.5f, 0.5f, 0.0f, (float) c});
        EXPECT_NEAR(sh.a, a[c], 1e-6f) << c;
        EXPECT_NEAR(sh.bias, bias[c], 1e-6f) << c;
        EXPECT_NEAR(sh.t0, std::tanh(a[c] * bias[c]), 1e-6f) << c;
    }

    // Colour coefficient: k0 at 48 kHz, 1 - (1 - k0)^0.5 at 96 kHz.
    const float k0 = 0.0012f + 0.006f * 0.5f;
    EXPECT_FLOAT_EQ(s48.shapeFor({0.0f, 0.5f, 0.0f, 0.0f}).k, k0);
    EXPECT_NEAR(s96.shapeFor({0.0f, 0.5f, 0.0f, 0.0f}).k, 1.0 - std::sqrt(1.0 - (double) k0), 1e-9);

    // PUNCH emphasis grows to 0.52 + 0.18 sLin; IRON emphasis is 0.065.
    const auto punch = s48.shapeFor({1.0f, 1.0f, 0.0f, 2.0f});
    EXPECT_NEAR(punch.kB, 0.52f + 0.18f * punch.sLin, 1e-6f);
    EXPECT_NEAR(s48.shapeFor({1.0f, 1.0f, 0.0f, 1.0f}).kA, 0.065f, 1e-6f);
}

TEST(SaturationShape, WetMixThresholds)
{
    EXPECT_EQ(SaturationStage::wetMix(0.0f, 0.0f), 0.0f);
    EXPECT_GE(SaturationStage::wetMix(1.1e-5f, 0.0f), 0.08f);
    EXPECT_LT(SaturationStage::wetMix(1.1e-5f, 0.0f), 0.085f);
    EXPECT_GE(SaturationStage::wetMix(0.0f, 1.2e-5f), 0.08f); // 0.9 E counts too
    EXPECT_EQ(SaturationStage::wetMix(1.0f, 0.0f), 1.0f);
    // Full drive and full load: m = max(0.52, 0.9).
    EXPECT_NEAR(SaturationStage::wetMix(0.52f, 1.0f), 0.08 + 0.22 * std::sqrt(0.9) + 0.7 * 0.972, 1e-5);
}

TEST(SaturationShape, DriveMakeUp)
{
    EXPECT_FLOAT_EQ(SaturationStage::driveMakeUp(0.0f), 1.0f);
    EXPECT_NEAR(SaturationStage::driveMakeUp(1.0f), std::pow(10.0, 2.4 / 20.0), 1e-6);
    EXPECT_NEAR(SaturationStage::driveMakeUp(0.5f), std::pow(10.0, 1.2 / 20.0), 1e-6);
}

// Deep in saturation (DC 2 and DC 4 at full drive) the shaped signal hardly
// moves: OPEN keeps 30 % of the plain input under it, IRON and PUNCH pass the
// shaped signal alone. The block difference is then 2 - (2 - 2 x plain) x wet.
TEST(SaturationProcess, OpenKeepsThirtyPercentOfThePlainInput)
{
    const float wet = SaturationStage::wetMix(0.52f, 0.0f);
    const std::pair<float, float> cases[] = {{0.0f, 0.3f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
    for (const auto& [character, plain] : cases)
    {
        SCOPED_TRACE(character);
        float settled[2] = {};
        for (int level = 0; level < 2; ++level)
        {
            SaturationRig rig(48000.0, 480);
            juce::AudioBuffer<float> b(2, 4800);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(b.getWritePointer(ch), level == 0 ? 2.0f : 4.0f, 4800);
            rig.processAll(b, 480, {1.0f, 0.0f, 0.0f, character});
            settled[level] = b.getSample(0, 4799);
        }
        EXPECT_NEAR(settled[1] - settled[0], 2.0f - (2.0f - 2.0f * plain) * wet, 2e-3f);
    }
}

// Drive and load at rest: the 4x samples pass unshaped, the wet share is 0 and
// the block leaves as the dry delayed by the oversampler's 61 samples.
TEST(SaturationProcess, AtRestTheBlockIsTheDelayedDry)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        SaturationRig rig(rate, 256);
        auto in = programme(4000, rate, 0.8f);
        auto out = in;
        rig.processAll(out, 256, {});
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 61; ++i)
                ASSERT_EQ(out.getSample(ch, i), 0.0f) << i;
            for (int i = 61; i < 4000; ++i)
                ASSERT_EQ(out.getSample(ch, i), in.getSample(ch, i - 61)) << i;
        }
    }
}

TEST(SaturationProcess, DriveShapesAndStaysAligned)
{
    // A quiet low sine at full drive, IRON: the stage stays time-aligned with
    // its dry (no extra delay) and adds gain through the tanh pre-gain.
    SaturationRig rig(48000.0, 480);
    const double w = juce::MathConstants<double>::twoPi * 100.0 / 48000.0;
    juce::AudioBuffer<float> b(2, 48000);
    for (int i = 0; i < 48000; ++i)
    {
        b.setSample(0, i, (float) (0.01 * std::sin(w * i)));
        b.setSample(1, i, b.getSample(0, i));
    }
    rig.processAll(b, 480, {1.0f, 0.0f, 0.0f, 1.0f});

    const auto fit = fitSine(b.getReadPointer(0), 48000 - 4800, 4800, w);
    EXPECT_NEAR(fit.delay, 61.0, 0.25);
    EXPECT_GT(fit.amplitude, 0.015);
    for (int i = 0; i < 48000; ++i)
        ASSERT_LE(std::abs(b.getSample(0, i)), 8.0f);
}

// The emphasis works on a fixed time (1/192000 s) at every host rate, so a
// small 5 kHz sine leaves PUNCH with the same gain at every rate.
TEST(SaturationProcess, EmphasisIsTheSameAtEveryRate)
{
    std::vector<double> gains;
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        SaturationRig rig(rate, 512);
        const double w = juce::MathConstants<double>::twoPi * 5000.0 / rate;
        const int n = (int) rate / 2;
        juce::AudioBuffer<float> b(2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample(ch, i, (float) (1e-3 * std::sin(w * i)));
        rig.processAll(b, 512, {1.0f, 0.0f, 0.0f, 2.0f});
        const int count = (int) rate / 100; // 50 whole periods
        gains.push_back(20.0 * std::log10(fitSine(b.getReadPointer(0), n - count, count, w).amplitude / 1e-3));
        RecordProperty("gain_db_" + std::to_string((int) rate), std::to_string(gains.back()));
    }
    for (double g : gains)
        EXPECT_NEAR(g, gains[1], 0.01);
}

TEST(SaturationBreathe, DeepSagsToItsFloorSoftStaysAbovePointNine)
{
    struct Case
    {
        float choice;
        float floor;
    };
    for (const auto& c : {Case{2.0f, 0.65f}, Case{1.0f, 0.9f}, Case{0.0f, 1.0f}})
    {
        SCOPED_TRACE(c.choice);
        SaturationRig rig(48000.0, 480);
        rig.stage.setBreathe(c.choice);
        juce::AudioBuffer<float> b(2, 480);
        for (int blockIndex = 0; blockIndex < 200; ++blockIndex) // 2 s of full-scale programme
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 480; ++i)
                    b.setSample(ch, i, (i / 24) % 2 == 0 ? 8.0f : -8.0f);
            rig.process(b, 0, 480, {0.3f, 0.5f, 1.0f, 1.0f});
        }
        EXPECT_NEAR(rig.stage.lowestSag(), c.floor, 2e-3f);
        EXPECT_GE(rig.stage.lowestSag(), c.floor - 1e-6f);
        if (c.choice > 0.0f)
        {
            EXPECT_GT(rig.stage.supplyState(), 0.99);
        }
        else
        {
            EXPECT_EQ(rig.stage.supplyState(), 0.0);
        }
    }
}

TEST(SaturationBreathe, RampsOverFiftyMillisecondsAndRelaxesAfterOff)
{
    SaturationRig rig(48000.0, 480);
    juce::AudioBuffer<float> b(2, 480);
    auto run = [&](int blocks, int length = 480)
    {
        for (int k = 0; k < blocks; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    b.setSample(ch, i, 0.9f * (float) std::sin(0.05 * i + ch));
            rig.process(b, 0, length, {0.5f, 0.5f, 0.6f, 0.0f});
        }
    };

    // Rounding and clamping of the choice.
    rig.stage.setBreathe(-3.0f);
    EXPECT_EQ(rig.stage.breatheTarget(), 0.0f);
    EXPECT_EQ(rig.stage.breatheCountdown(), 0);
    rig.stage.setBreathe(7.0f);
    EXPECT_EQ(rig.stage.breatheTarget(), 0.35f);
    rig.stage.setBreathe(0.6f);
    EXPECT_EQ(rig.stage.breatheTarget(), 0.1f);
    rig.stage.setBreathe(1.7f);
    EXPECT_EQ(rig.stage.breatheTarget(), 0.35f);
    EXPECT_EQ(rig.stage.breatheCountdown(), 9600);

    // 50 ms of 4x samples = 2400 host samples at 48 kHz.
    run(4);
    run(1, 479);
    EXPECT_EQ(rig.stage.breatheCountdown(), 4);
    run(1, 1);
    EXPECT_EQ(rig.stage.breatheCountdown(), 0);
    EXPECT_EQ(rig.stage.breatheDepth(), 0.35f);
    run(20);
    EXPECT_GT(rig.stage.supplyState(), 0.0);

    // Back to OFF: the depth ramps down, then the supply states clear.
    rig.stage.setBreathe(0.0f);
    run(4);
    run(1, 479);
    EXPECT_GT(rig.stage.breatheDepth(), 0.0f);
    EXPECT_GT(rig.stage.supplyState(), 0.0);
    run(1, 1);
    EXPECT_EQ(rig.stage.breatheDepth(), 0.0f);
    EXPECT_EQ(rig.stage.supplyState(), 0.0);
    EXPECT_EQ(rig.stage.envelopeState(), 0.0);
    EXPECT_EQ(rig.stage.linkState(), 0.0);
    run(5);
    EXPECT_EQ(rig.stage.supplyState(), 0.0);
}

TEST(SaturationBlocks, SameOutputWhateverTheSplit)
{
    const int n = 9600;
    const SaturationInputs in{0.85f, 0.7f, 0.4f, 1.6f};
    auto source = programme(n, 48000.0, 1.5f);

    auto whole = source;
    SaturationRig a(48000.0, 512);
    a.stage.setBreathe(2.0f);
    a.processAll(whole, 512, in);

    auto split = source;
    SaturationRig b(48000.0, 512);
    b.stage.setBreathe(2.0f);
    int pos = 0;
    for (int len : randomSplits(n, 512, 21))
    {
        b.process(split, pos, len, in);
        pos += len;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(whole.getSample(ch, i), split.getSample(ch, i)) << ch << " " << i;
}

TEST(SaturationBlocks, LongBlocksRunInPieces)
{
    // A block longer than the oversampler was prepared for is cut into pieces
    // rather than overrunning its buffers.
    const int n = 3000;
    auto source = programme(n, 48000.0, 1.0f);
    const SaturationInputs in{0.9f, 0.6f, 0.0f, 2.0f};

    auto ref = source;
    SaturationRig a(48000.0, 300);
    a.processAll(ref, 300, in);

    auto big = source;
    SaturationRig b(48000.0, 300);
    b.work.setSize(2, n);
    b.process(big, 0, n, in);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ(ref.getSample(1, i), big.getSample(1, i)) << i;
}
} // namespace
