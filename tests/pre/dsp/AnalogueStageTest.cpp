// The analogue character stage against the independent double-precision
// reference, over a table of characters x drives x textures; the block path
// against the per-sample path; the edge cases of the stage.
#include "pre/dsp/AnalogueStage.h"
#include "pre/dsp/AnalogueKernel.h"
#include "tests/pre/dsp/AnalogueReference.h"
#include "tests/pre/dsp/PreDspSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace rezazu::pre;
namespace ref = rezazu::test::reference;

// prepare() takes the host rate first and the oversampled rate second, while
// AnalogueCoefficients::forRates() takes them the other way round; swapping them compiles without
// complaint.
constexpr double hostRate = 48000.0;
constexpr double oversampledRate = 96000.0;

// The character is a template argument of processAnalogueSample, so a loop over run-time indices
// needs this switch. An index outside 0 to 6 falls into character 7. The state is passed by
// reference and carries over from sample to sample, so a caller must feed one channel's samples in
// order through one state.
float runSample(const AnalogueStage& stage, int internal, float x, ChannelState& s, int channel, float drive,
                float push, float texture, const TransformerBlockSettings& settings, float* side)
{
    switch (internal)
    {
        case 0:
            return stage.processAnalogueSample<0>(x, s, channel, drive, push, texture, settings, side);
        case 1:
            return stage.processAnalogueSample<1>(x, s, channel, drive, push, texture, settings, side);
        case 2:
            return stage.processAnalogueSample<2>(x, s, channel, drive, push, texture, settings, side);
        case 3:
            return stage.processAnalogueSample<3>(x, s, channel, drive, push, texture, settings, side);
        case 4:
            return stage.processAnalogueSample<4>(x, s, channel, drive, push, texture, settings, side);
        case 5:
            return stage.processAnalogueSample<5>(x, s, channel, drive, push, texture, settings, side);
        case 6:
            return stage.processAnalogueSample<6>(x, s, channel, drive, push, texture, settings, side);
        default:
            return stage.processAnalogueSample<7>(x, s, channel, drive, push, texture, settings, side);
    }
}

// One operating point: headroomDrive and inputPush go to the stage and the reference unchanged,
// while level only scales the generated test signal.
struct Drive
{
    const char* name;
    float headroomDrive;
    float inputPush;
    float level;
};

// The headroom in the names follows 24 * (1 - headroomDrive) dB, so 0.6 gives 9.6 dB and 1.0 gives
// 0 dB. The block test picks entries 1 and 3 by index, so reordering or inserting rows changes
// what it covers.
const Drive drives[] = {
    {"headroom 24 dB, quiet", 0.0f, 0.0f, 0.05f},
    {"default headroom", 0.15f, 0.0f, 0.5f},
    {"headroom 9.6 dB, input +13 dB", 0.6f, 0.02f, 0.7f},
    {"headroom 0, input +24 dB, full scale", 1.0f, 0.2f, 1.0f},
};
// Texture 0 must stay first: the reference test uses runs[0] as the baseline it subtracts to
// isolate what the other textures add.
const float textures[] = {0.0f, 100.0f, 150.0f};

// Results of one run, with one entry per input sample in all four vectors, so the same index means
// the same moment in the stage and in the reference.
struct StageRun
{
    std::vector<float> out, side;
    std::vector<double> refOut, refSide;
};

// Runs the stage and the reference side by side over one input. Both are built afresh on every
// call, so each run starts from rest and runs with different textures can be subtracted sample by
// sample. The block settings depend only on character and headroom drive, so one set serves the
// whole run.
StageRun runBoth(int internal, const Drive& drive, float texture, int channel, const std::vector<float>& input)
{
    AnalogueStage stage;
    stage.prepare(hostRate, oversampledRate);
    ChannelState state;
    ref::Channel reference(oversampledRate, internal, channel);
    const auto settings = TransformerBlockSettings::forBlock(internal, drive.headroomDrive);
    StageRun r;
    for (float x : input)
    {
        // Preset to a value that stands out: if the stage did not write the side value, -1 would
        // land in r.side and miss the reference by a wide margin.
        float side = -1.0f;
        r.out.push_back(runSample(stage, internal, x, state, channel, drive.headroomDrive, drive.inputPush, texture,
                                  settings, &side));
        r.side.push_back(side);
        double refSide = 0.0;
        r.refOut.push_back(reference.process(x, drive.headroomDrive, drive.inputPush, texture, refSide));
        r.refSide.push_back(refSide);
    }
    return r;
}

// Peak magnitude, used to scale the tolerances. An empty or all-zero vector gives 0, which leaves
// only the absolute part of a limit.
double largest(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return m;
}
} // namespace

TEST(AnalogueStage, EveryCharacterFollowsTheReferenceOverDrivesAndTextures)
{
    for (int internal = 0; internal < characterCount; ++internal)
        for (const auto& drive : drives)
        {
            const auto input = rezazu::test::analogueTestSignal(19200, oversampledRate, drive.level);
            std::vector<StageRun> runs;
            // The transformer pair runs as channel 1 because its output depends on the channel:
            // the second channel carries an extra factor, which a run on channel 0 would not
            // exercise.
            for (float texture : textures)
                runs.push_back(runBoth(internal, drive, texture, internal == transformerPair ? 1 : 0, input));

            for (size_t t = 0; t < runs.size(); ++t)
            {
                SCOPED_TRACE("internal " + std::to_string(internal) + ", " + drive.name + ", texture " +
                             std::to_string((int) textures[t]));
                const auto& r = runs[t];
                double worst = 0.0, worstSide = 0.0, worstTexture = 0.0, textureSize = 0.0;
                for (size_t i = 0; i < input.size(); ++i)
                {
                    // This has to come before the maxima. std::max(worst, NaN) keeps worst because
                    // the comparison is false, so a NaN in the output would otherwise leave no
                    // trace in the limits below.
                    ASSERT_TRUE(std::isfinite(r.out[i]));
                    worst = std::max(worst, std::abs(r.out[i] - r.refOut[i]));
                    worstSide = std::max(worstSide, std::abs(r.side[i] - r.refSide[i]));
                    // The texture term alone: what this texture adds to the
                    // output at texture 0.
                    const double code = r.out[i] - runs[0].out[i];
                    const double expected = r.refOut[i] - runs[0].refOut[i];
                    worstTexture = std::max(worstTexture, std::abs(code - expected));
                    textureSize = std::max(textureSize, std::abs(expected));
                }
                // Float state and tables against exact double arithmetic: the
                // differences are a few parts in 10^4 at most, largest on a
                // new peak where a steep curve edge meets the peak hold's
                // rounding; a wrong constant or term shows as percents.
                const double peak = largest(r.refOut);
                // The limit is relative to the reference's peak, with a small absolute floor. A
                // peak of 0.5 allows an error of about 5.0e-4.
                EXPECT_LE(worst, 1.0e-3 * peak + 1.0e-7);
                // For texture 0 both differences are exactly 0, so this passes trivially; the
                // floor keeps the limit usable when textureSize is 0.
                EXPECT_LE(worstTexture, 2.0e-3 * textureSize + 1.0e-7);
                EXPECT_LE(worstSide, 2.0e-3 * largest(r.refSide) + 1.0e-7);
            }
        }
}

TEST(AnalogueStage, BlockKernelsFollowTheReferenceWithTheirShortcuts)
{
    // The block path as the processor runs it (the CPU's kernels, the
    // block's shortcuts, stereo, odd blocks) against the reference followed
    // by the same DC blocker in double precision.
    const Drive blockDrives[] = {drives[1], drives[3]};
    for (int internal = 0; internal < characterCount; ++internal)
        for (const auto& drive : blockDrives)
        {
            SCOPED_TRACE("internal " + std::to_string(internal) + ", " + drive.name);
            const int n = 14400;
            const auto left = rezazu::test::analogueTestSignal(n, oversampledRate, drive.level, 1);
            const auto right = rezazu::test::analogueTestSignal(n, oversampledRate, 0.7f * drive.level, 2);
            AnalogueStage stage;
            stage.prepare(hostRate, oversampledRate);
            juce::AudioBuffer<float> buffer(2, n);
            buffer.copyFrom(0, 0, left.data(), n);
            buffer.copyFrom(1, 0, right.data(), n);
            const AnalogueBlockInputs inputs{drive.headroomDrive, drive.inputPush, 100.0f};
            // The step runs left to right: start moves on by the old length before the next one is
            // computed. Lengths go 7, 26, 83, 254, 156 and so on; the + 5 keeps them from reaching
            // 0, which would stall the loop. Clamping the last length makes start land exactly on
            // n.
            for (int start = 0, len = 7; start < n; start += len, len = len * 3 % 611 + 5)
            {
                len = std::min(len, n - start);
                // The sub-block is a view into buffer, so the stage works in place and its state
                // must carry across the uneven block borders. A state lost at a border would show
                // as an error against the continuous reference.
                stage.process(juce::dsp::AudioBlock<float>(buffer).getSubBlock((size_t) start, (size_t) len), internal,
                              inputs, nullptr);
            }
            // Taken from the stage itself, so both sides filter with the same coefficient and this
            // comparison does not test its value; CoefficientsFollowTheRates does.
            const double r = stage.analogueCoefficients.dcBlocker;
            for (int ch = 0; ch < 2; ++ch)
            {
                ref::Channel reference(oversampledRate, internal, ch);
                const auto& in = ch == 0 ? left : right;
                double x1 = 0.0, z1 = 0.0, worst = 0.0, peak = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    double side = 0.0;
                    const double y =
                        reference.process(in[(size_t) i], drive.headroomDrive, drive.inputPush, 100.0, side);
                    // First-order DC blocker: the difference of neighbouring inputs plus the
                    // decaying previous output. A constant input c gives c, then r * c, then r * r
                    // * c, and so fades to zero.
                    const double z = y - x1 + r * z1;
                    x1 = y;
                    z1 = z;
                    worst = std::max(worst, std::abs(buffer.getSample(ch, i) - z));
                    peak = std::max(peak, std::abs(z));
                }
                EXPECT_LE(worst, 1.0e-3 * peak + 1.0e-7) << "channel " << ch;
            }
        }
}

TEST(AnalogueStage, BlockPathMatchesThePerSamplePathWithItsDcBlocker)
{
    // Stereo and mono, odd block lengths, every character, with side values.
    for (int numChannels : {2, 1})
        for (int internal = 0; internal < characterCount; ++internal)
        {
            SCOPED_TRACE(std::to_string(numChannels) + " channels, character " + std::to_string(internal));
            const AnalogueBlockInputs inputs{0.8f, 0.1f, 120.0f};
            const auto settings = TransformerBlockSettings::forBlock(internal, inputs.headroomDrive);
            const std::vector<float> in[2] = {rezazu::test::analogueTestSignal(9000, oversampledRate, 0.9f, 1),
                                              rezazu::test::analogueTestSignal(9000, oversampledRate, 0.6f, 2)};

            // Two stages with the same preparation but separate states: one is driven only through
            // process(), the other only sample by sample.
            AnalogueStage block, single;
            block.prepare(hostRate, oversampledRate);
            single.prepare(hostRate, oversampledRate);

            juce::AudioBuffer<float> buffer(numChannels, 9000), side(numChannels, 9000);
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom(ch, 0, in[ch].data(), 9000);
            float activity = 0.0f;
            // Lengths go 1, 6, 31, 156, 781, 915 and so on, at most 997, so the blocks include a
            // single sample as well as long odd runs.
            for (int start = 0, len = 1; start < 9000; start += len, len = len * 5 % 997 + 1)
            {
                len = std::min(len, 9000 - start);
                auto sub = juce::dsp::AudioBlock<float>(buffer).getSubBlock((size_t) start, (size_t) len);
                // The side pointers move with start because process() gets only the sub-block and
                // counts from its beginning. In mono the second pointer is null, as there is no
                // second channel to write.
                float* sides[2] = {side.getWritePointer(0, start),
                                   numChannels > 1 ? side.getWritePointer(1, start) : nullptr};
                // process() returns a figure for its own block only, so the largest over all
                // blocks is what can be compared with the per-sample maximum below.
                activity = std::max(activity, block.process(sub, internal, inputs, sides));
            }

            const float r = single.analogueCoefficients.dcBlocker;
            double worst = 0.0, worstSide = 0.0, expectedActivity = 0.0, peak = 0.0;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& state = single.channelStates[(size_t) ch];
                double x1 = 0.0, z1 = 0.0;
                for (int i = 0; i < 9000; ++i)
                {
                    float sideValue = 0.0f;
                    const float x = in[ch][(size_t) i];
                    const float y = runSample(single, internal, x, state, ch, inputs.headroomDrive, inputs.inputPush,
                                              inputs.texture, settings, &sideValue);
                    // Activity is the largest change from input to output over both channels,
                    // taken before the DC blocker; using z here would mix the filter's own effect
                    // into it.
                    expectedActivity = std::max(expectedActivity, (double) std::abs(y - x));
                    const double z = y - x1 + r * z1;
                    x1 = y;
                    z1 = z;
                    worst = std::max(worst, std::abs(buffer.getSample(ch, i) - z));
                    worstSide = std::max(worstSide, (double) std::abs(side.getSample(ch, i) - sideValue));
                    peak = std::max(peak, std::abs(z));
                }
            }
            // A hundred times tighter than the limit against the double reference, since both
            // paths here are the stage's own arithmetic.
            EXPECT_LT(worst, 1.0e-5 * peak);
            EXPECT_LT(worstSide, 1.0e-6);
            EXPECT_NEAR(activity, expectedActivity, 1.0e-5 * peak);
            // The single channel's state is the only one a mono block moves.
            if (numChannels == 1)
            {
                EXPECT_EQ(block.channelStates[1].levelEnvelope, 0.0f);
            }
        }
}

TEST(AnalogueStage, PortableAndVectorKernelsAgree)
{
    // The vector kernels are called directly below, past any selection inside the stage, so a CPU
    // without those instructions has to leave here first.
    if (!AnalogueStage::usesAvx2Kernels())
        GTEST_SKIP() << "this CPU runs the portable kernels only";
    for (int internal = 0; internal < characterCount; ++internal)
    {
        SCOPED_TRACE(internal);
        AnalogueStage portableStage, vectorStage;
        portableStage.prepare(hostRate, oversampledRate);
        vectorStage.prepare(hostRate, oversampledRate);
        const auto input = rezazu::test::analogueTestSignal(4800, oversampledRate, 1.0f);
        std::vector<float> a(input), b(input);
        float* pa[1] = {a.data()};
        float* pb[1] = {b.data()};
        // Both kernels share this one set of values. The 1.0 and 0.2 recur in fullHeatLevel(), and
        // forBlock() gets the same 1.0, so a change to one must be made in the others too.
        analogue::BlockValues values{&preDspTables(),
                                     1.0f,
                                     0.2f,
                                     1.5f,
                                     TransformerBlockSettings::forBlock(internal, 1.0f),
                                     1.0f,
                                     nullptr,
                                     analogue::BlockValues::fullHeatLevel(1.0f, 0.2f)};
        // Each kernel gets its own stage's states and its own copy of the input; sharing either
        // would let the first call alter what the second one starts from.
        portableAnalogueKernels()[internal](portableStage.channelStates, portableStage.analogueCoefficients, pa, 1,
                                            4800, nullptr, values);
        avx2AnalogueKernels()[internal](vectorStage.channelStates, vectorStage.analogueCoefficients, pb, 1, 4800,
                                        nullptr, values);
        for (int i = 0; i < 4800; ++i)
            ASSERT_NEAR(a[(size_t) i], b[(size_t) i], 1.0e-5f) << i;
    }
}

TEST(AnalogueStage, SideValuesOnlyFromTheFourCharactersThatHaveThem)
{
    const auto input = rezazu::test::analogueTestSignal(4800, oversampledRate, 0.8f);
    for (int internal = 0; internal < characterCount; ++internal)
        for (float texture : {0.0f, 100.0f})
        {
            SCOPED_TRACE(std::to_string(internal) + " texture " + std::to_string((int) texture));
            AnalogueStage stage;
            stage.prepare(hostRate, oversampledRate);
            ChannelState state;
            const auto settings = TransformerBlockSettings::forBlock(internal, 0.7f);
            double largestSide = 0.0;
            for (float x : input)
            {
                // Preset far from zero, so the exact zero expected below also proves that the
                // stage writes a side value on every sample, even for characters that have none.
                float side = 123.0f;
                runSample(stage, internal, x, state, 0, 0.7f, 0.1f, texture, settings, &side);
                largestSide = std::max(largestSide, (double) std::abs(side));
            }
            // At texture 0 every character must give exactly 0, with no tolerance. Above it, only
            // the characters named by hasSideValue() may give anything, and theirs must be clearly
            // more than rounding noise.
            if (texture == 0.0f || !AnalogueStage::hasSideValue(internal))
                EXPECT_EQ(largestSide, 0.0);
            else
                EXPECT_GT(largestSide, 1.0e-5);
        }
}

TEST(AnalogueStage, TransformerPairKeepsItsLimitsAndChannelBalance)
{
    AnalogueStage stage;
    stage.prepare(hostRate, oversampledRate);
    const auto settings = TransformerBlockSettings::forBlock(transformerPair, 1.0f);
    // At full headroom drive the gain is 10^1.2, about 15.85; the inverse is then about 0.063 and
    // the power 10^0.66, about 4.57.
    EXPECT_NEAR(settings.gain, std::pow(10.0f, 24.0f / 20.0f), 1e-4f);
    EXPECT_NEAR(settings.inverse, 1.0f / settings.gain, 1e-7f);
    EXPECT_NEAR(settings.power, std::pow(settings.gain, 0.55f), 1e-5f);
    // Another character gets exactly 1 for all three even at full drive, so multiplying by them
    // leaves its signal unchanged bit for bit.
    const auto neutral = TransformerBlockSettings::forBlock(3, 1.0f);
    EXPECT_EQ(neutral.gain, 1.0f);
    EXPECT_EQ(neutral.inverse, 1.0f);
    EXPECT_EQ(neutral.power, 1.0f);

    // Two states fed with the same input, so any difference between the outputs comes from the
    // channel argument alone.
    ChannelState left, right;
    for (int i = 0; i < 20000; ++i)
    {
        // Moderate and then absurd levels.
        const float x = (i < 10000 ? 0.4f : 5.0e4f) * (float) std::sin(0.01 * i);
        const float a = stage.processAnalogueSample<transformerPair>(x, left, 0, 1.0f, 0.2f, 150.0f, settings, nullptr);
        const float b =
            stage.processAnalogueSample<transformerPair>(x, right, 1, 1.0f, 0.2f, 150.0f, settings, nullptr);
        ASSERT_LE(std::abs(a), 8.0f);
        ASSERT_LE(std::abs(b), 8.0f);
        // At the limit both channels may be held at the same value, where the fixed ratio no
        // longer has to hold, so it is checked only below it.
        if (std::abs(a) < 7.9f)
        {
            // Exact equality: the second channel must be the first times this float factor, about
            // 0.08 dB lower, with nothing rounded differently in between.
            ASSERT_EQ(b, a * 0.990832f) << i;
        }
    }
}

TEST(AnalogueStage, TransformerPairAtTextureZeroIsTheInputTimesItsLoss)
{
    // Headroom 24 dB and a quiet signal: no top saturation, g = 1, so the
    // output is x times a loss of at most 0.05 dB.
    AnalogueStage stage;
    stage.prepare(hostRate, oversampledRate);
    const auto settings = TransformerBlockSettings::forBlock(transformerPair, 0.0f);
    ChannelState state;
    const auto input = rezazu::test::analogueTestSignal(9600, oversampledRate, 0.1f);
    for (float x : input)
    {
        float side = 1.0f;
        const float y = stage.processAnalogueSample<transformerPair>(x, state, 0, 0.0f, 0.0f, 0.0f, settings, &side);
        ASSERT_EQ(side, 0.0f);
        // A zero input would make the ratio 0 / 0, a NaN that fails both comparisons.
        if (x != 0.0f)
        {
            ASSERT_LE(y / x, 1.0f + 1e-6f);
            // The lower bound is 10^-0.0025, about 0.9943, less a little room for float rounding.
            ASSERT_GE(y / x, std::pow(10.0f, -0.05f / 20.0f) - 1e-6f);
        }
    }
}

TEST(AnalogueStage, HarmonicsFadeWithThePeakHoldAfterSignalStops)
{
    // After the signal stops the peak hold decays over 80 ms, so the output's
    // harmonic remainder fades instead of stopping; the DC blocker then takes
    // the curves' constant away and the block path ends in silence.
    for (int internal = 0; internal < characterCount; ++internal)
    {
        SCOPED_TRACE(internal);
        AnalogueStage stage;
        stage.prepare(hostRate, oversampledRate);
        // One second at the oversampled rate: 0.2 s of sine and 0.8 s of silence, which is ten
        // time constants of the peak hold. Shortening the buffer would leave more of the remainder
        // in the tail.
        juce::AudioBuffer<float> buffer(2, 96000);
        buffer.clear();
        for (int i = 0; i < 19200; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, 0.8f * (float) std::sin(0.02 * i));
        stage.process(juce::dsp::AudioBlock<float>(buffer), internal, {1.0f, 0.2f, 150.0f}, nullptr);
        EXPECT_GT(stage.channelStates[0].peakHold, 0.0f);
        float tail = 0.0f;
        // Only the last 50 ms count, so the fade itself may be as loud as it likes as long as it
        // has ended by then.
        for (int i = 96000 - 4800; i < 96000; ++i)
            tail = std::max(tail, std::abs(buffer.getSample(0, i)));
        EXPECT_LT(tail, 1.0e-4f);
    }
}

// Each time constant t becomes exp(-1 / (t * rate)) and each corner frequency f becomes exp(-2 pi
// f / rate). For the 1.5 ms attack at 384 kHz that is 576 samples, so about 0.99827.
TEST(AnalogueStage, CoefficientsFollowTheRates)
{
    const auto k = AnalogueCoefficients::forRates(384000.0, 48000.0);
    const double fo = 384000.0, twoPi = 6.283185307179586;
    EXPECT_FLOAT_EQ(k.attack, (float) std::exp(-1.0 / (0.0015 * fo)));
    EXPECT_FLOAT_EQ(k.release, (float) std::exp(-1.0 / (0.18 * fo)));
    EXPECT_FLOAT_EQ(k.peakDecay, (float) std::exp(-1.0 / (0.08 * fo)));
    EXPECT_FLOAT_EQ(k.smoothing, k.release);
    EXPECT_FLOAT_EQ(k.soft, (float) std::exp(-1.0 / (0.0065 * fo)));
    EXPECT_FLOAT_EQ(k.low, (float) std::exp(-twoPi * 28.0 / fo));
    EXPECT_FLOAT_EQ(k.upper, (float) std::exp(-twoPi * 1800.0 / fo));
    EXPECT_FLOAT_EQ(k.drivenLow, (float) std::exp(-twoPi * 180.0 / fo));
    EXPECT_FLOAT_EQ(k.drivenAttack, (float) std::exp(-1.0 / (0.01 * fo)));
    EXPECT_FLOAT_EQ(k.dcBlocker, (float) std::exp(-twoPi * 7.0 / fo));
    // The same 7 Hz corner as dcBlocker but at the host rate, the only coefficient checked here
    // that uses the second argument: about 0.99908 against 0.99989.
    EXPECT_FLOAT_EQ(k.hostDcBlocker, (float) std::exp(-twoPi * 7.0 / 48000.0));
}
