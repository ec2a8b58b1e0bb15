// The late steps of the PRE's block: stereo ALIVE, the dry/wet mix, the
// level-match measurement with its publication, and the meters.
#include "pre/dsp/DryWetMix.h"
#include "pre/dsp/PreMeters.h"
#include "pre/dsp/StereoAlive.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace rezazu::pre;
using Outcome = rezazu::GainMatchMeasurement::Outcome;
// Every sample count below depends on this rate: 480 samples are 10 ms and 2400 are 50 ms. A
// change here alters the expected block counts of the level match and the positions where the
// glides end.
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;

/** The doubly high-passed (700 Hz one-poles) part of a signal, in double. */
std::vector<double> doublyHighPassed(const std::vector<float>& x)
{
    // One-pole coefficient, about 0.0876 for 700 Hz at 48 kHz.
    const double c = 1.0 - std::exp(-twoPi * 700.0 / fs);
    double low = 0.0, band = 0.0;
    std::vector<double> out;
    for (float v : x)
    {
        // The low-pass state is updated before it is subtracted, in both stages. Swapping the two
        // steps would use the state of the previous sample and give a different filter from the
        // one StereoAlive is compared with.
        low += c * (v - low);
        const double h = v - low;
        band += c * (h - band);
        out.push_back(h - band);
    }
    return out;
}

std::vector<float> tone(int n, double hz, float level, double phase = 0.0)
{
    std::vector<float> x((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = level * (float) std::sin(twoPi * hz * i / fs + phase);
    return x;
}

// Takes the place of the processor in publishLevelMatch. As this type is local to the test, that
// function must accept it through its members, so their names and atomic types have to match what
// it writes.
struct FakeProcessor
{
    std::atomic<std::int32_t> levelMatchCompletions{0};
    std::atomic<bool> levelMatchSucceeded{false};
    std::atomic<float> levelMatchResultDb{0.0f};
    std::atomic<bool> levelMatchResultOk{false};
    std::atomic<bool> levelMatchDone{false};
};
} // namespace

TEST(StereoAlive, AtTwoAndAHalfTheChannelsMoveApartByThreePointSevenFivePercent)
{
    // The parity of this number decides the direction: with 0 the left channel gains high-passed
    // signal and the right loses it, with 1 the reverse.
    for (int internal : {0, 1})
    {
        SCOPED_TRACE(internal);
        StereoAlive alive;
        alive.prepare(fs);
        const int n = 9600;
        // Different frequencies and phases on the two sides make a swapped channel or a filter
        // state shared between them show up as a mismatch.
        auto left = tone(n, 3000.0, 0.5f), right = tone(n, 2000.0, 0.5f, 1.0);
        // process works in place, so the untouched input is kept for the reference calculation.
        const auto inLeft = left, inRight = right;
        float* ch[2] = {left.data(), right.data()};
        alive.process(ch, 2, n, true, 2.5f, internal);

        // After 75 ms (1.5 units at one unit per 50 ms) the depth is 3.75 %.
        EXPECT_NEAR(alive.current, 2.5, 1e-9);
        const double sign = internal % 2 == 0 ? 1.0 : -1.0;
        // The reference filters run from sample 0, although the comparison starts later, because
        // their state at that point depends on all the input before it, the glide included.
        const auto hpLeft = doublyHighPassed(inLeft), hpRight = doublyHighPassed(inRight);
        // The glide from 1 to 2.5 takes 3600 samples, and the check starts at 3601, where the
        // depth no longer moves. The depth is 2.5 % for each unit above 1, so 1.5 units give the
        // factor 0.0375.
        for (int i = (int) (0.075 * fs) + 1; i < n; ++i)
        {
            ASSERT_NEAR(left[(size_t) i], inLeft[(size_t) i] + 0.0375 * sign * hpLeft[(size_t) i], 1e-5) << i;
            ASSERT_NEAR(right[(size_t) i], inRight[(size_t) i] - 0.0375 * sign * hpRight[(size_t) i], 1e-5) << i;
        }
    }
}

TEST(StereoAlive, RestsAtOneAndForMono)
{
    struct Case
    {
        const char* name;
        int channels;
        bool alive;
        float amount;
    };
    // Each case leaves the target at rest for its own reason. Non-finite amounts count as 1 here
    // and not as the maximum, so a broken parameter value turns the effect off.
    const Case cases[] = {{"mono", 1, true, 4.0f},      {"alive off", 2, false, 4.0f},
                          {"amount 1", 2, true, 1.0f},  {"amount below 1", 2, true, 0.3f},
                          {"NaN amount", 2, true, NAN}, {"infinite amount", 2, true, INFINITY}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StereoAlive alive;
        alive.prepare(fs);
        auto left = tone(4800, 5000.0, 0.7f), right = tone(4800, 3000.0, 0.7f);
        const auto l0 = left, r0 = right;
        float* ch[2] = {left.data(), right.data()};
        alive.process(ch, c.channels, 4800, c.alive, c.amount, 0);
        // The comparison is exact on purpose: at rest the samples must not pass through any
        // arithmetic that could round them.
        EXPECT_EQ(left, l0);
        EXPECT_EQ(right, r0);
        EXPECT_FALSE(alive.active);
    }
    // Above 4 the amount is 4: 7.5 % at most.
    StereoAlive alive;
    alive.prepare(fs);
    auto left = tone(48000, 5000.0, 0.7f), right = left;
    float* ch[2] = {left.data(), right.data()};
    // One second is long enough for a glide to 9 as well, which would take 400 ms. An amount that
    // was not limited would therefore be seen as 9, not as a glide still on its way past 4.
    alive.process(ch, 2, 48000, true, 9.0f, 0);
    EXPECT_EQ(alive.current, 4.0);
}

TEST(StereoAlive, GlidesBackToRestAndClearsItsFilters)
{
    StereoAlive alive;
    alive.prepare(fs);
    auto a = tone(9600, 4000.0, 0.5f), b = tone(9600, 4000.0, 0.5f);
    float* ch[2] = {a.data(), b.data()};
    alive.process(ch, 2, 9600, true, 3.0f, 2);
    // Guards the rest of the test: if the effect had never started, the checks for a return to
    // rest would pass without proving anything.
    ASSERT_TRUE(alive.active);
    // "alive" off: one unit per 50 ms back to 1 (100 ms from 3), then rest.
    auto c = tone(9600, 4000.0, 0.5f), d = c;
    float* ch2[2] = {c.data(), d.data()};
    // The amount stays at 3 and only the switch changes, so it is the switch alone that sends the
    // target back to 1.
    alive.process(ch2, 2, 9600, false, 3.0f, 2);
    EXPECT_EQ(alive.current, 1.0);
    EXPECT_FALSE(alive.active);
    // One state of each filter stage is sampled, on different channels. Cleared states keep
    // remnants of old signal out of the next start.
    EXPECT_EQ(alive.low[0], 0.0);
    EXPECT_EQ(alive.band[1], 0.0);
    // After the glide's 100 ms the samples passed untouched.
    const auto expected = tone(9600, 4000.0, 0.5f);
    // Sample 4000 is at 83 ms, where the amount is still about 1.33, so the output must differ.
    // This shows that the effect fades out over time and is not cut at once.
    EXPECT_NE(c[4000], expected[4000]);
    for (int i = 4800; i < 9600; ++i)
        ASSERT_EQ(c[(size_t) i], expected[(size_t) i]) << i;
}

//==============================================================================
TEST(DryWetMix, MixZeroPassesTheDelayedDryAfterTheRamp)
{
    DryWetMix mix;
    // The latency is no multiple of the block length, so each output block joins dry samples from
    // two pushes. The last block has only 128 samples, which covers a short block too.
    const int latency = 123, block = 256;
    mix.prepare(fs, block, 2, latency);
    const auto dryL = tone(48000, 440.0, 0.5f), dryR = tone(48000, 660.0, 0.5f);
    std::vector<float> outL, outR;
    for (int pos = 0; pos < 48000; pos += block)
    {
        const int n = std::min(block, 48000 - pos);
        const float* dry[2] = {dryL.data() + pos, dryR.data() + pos};
        // The dry block goes in before mix is called for the same block, since mix takes its
        // delayed dry samples from what was pushed. mix then writes its result over the wet
        // buffer.
        mix.pushDry(dry, 2, n);
        std::vector<float> wl((size_t) n, 0.9f), wr((size_t) n, -0.9f); // a wet signal that must vanish
        float* wet[2] = {wl.data(), wr.data()};
        mix.mix(wet, 2, n, 0.0f);
        outL.insert(outL.end(), wl.begin(), wl.end());
        outR.insert(outR.end(), wr.begin(), wr.end());
    }
    // The mixer starts fully wet and ramps to dry over 50 ms.
    for (int i = (int) (0.06 * fs); i < 48000; ++i)
    {
        // The loop starts at 2880, 10 ms after the ramp's end, so the index less the latency of
        // 123 cannot become negative.
        ASSERT_NEAR(outL[(size_t) i], dryL[(size_t) i - latency], 1e-6f) << i;
        ASSERT_NEAR(outR[(size_t) i], dryR[(size_t) i - latency], 1e-6f) << i;
    }
}

// The same samples as the framework's dry/wet mixer with the linear rule:
// whole and fractional latencies, mono and stereo, a mono block into a
// stereo mixer, blocks of any length, the proportion moving (its 50 ms ramps
// restarted and left alone), a second prepare at the last proportion.
TEST(DryWetMix, SameSamplesAsTheFrameworksMixer)
{
    struct Case
    {
        double latency;
        // channels is what both mixers are prepared for, blockChannels what each block brings.
        // They differ in the case of a mono block in a stereo mixer.
        int channels, blockChannels;
    };
    for (const Case c : {Case{0.0, 2, 2}, Case{1.0, 2, 2}, Case{123.0, 1, 1}, Case{123.0, 2, 1}, Case{300.5, 2, 2},
                         Case{2048.0, 2, 2}})
    {
        SCOPED_TRACE(std::to_string(c.latency) + " " + std::to_string(c.channels) + "/" +
                     std::to_string(c.blockChannels));
        DryWetMix mix;
        juce::dsp::DryWetMixer<float> reference(2048);
        const int prepared = 256;
        // Both mixers must be set up together, or their ramps and delay lines would no longer be
        // at the same point. DryWetMix takes the latency in prepare, while the reference gets it
        // from a separate call.
        auto prepare = [&]
        {
            mix.prepare(fs, prepared, c.channels, c.latency);
            reference.prepare({fs, (juce::uint32) prepared, (juce::uint32) c.channels});
            reference.setMixingRule(juce::dsp::DryWetMixingRule::linear);
            reference.setWetLatency((float) c.latency);
        };
        prepare();
        const auto dryL = tone(60000, 440.0, 0.5f), dryR = tone(60000, 97.0, 0.7f);
        const auto wetL = tone(60000, 1300.0, 0.4f), wetR = tone(60000, 2100.0, 0.3f);
        const int blocks[] = {256, 17, 100, 1, 256, 64};
        // Each value holds for 20 blocks, about 2300 samples on average, slightly less than the
        // 2400 of a ramp. A new value thus often arrives before the ramp has ended, while the
        // repeated 0.3 and 0.0 give it time to settle.
        const float proportions[] = {1.0f, 0.3f, 0.3f, 0.7f, 0.0f, 0.0f, 1.0f, 0.55f};
        juce::AudioBuffer<float> dry(c.channels, prepared), ours(2, prepared), theirs(2, prepared);
        int k = 0;
        // The bound uses the full prepared length, not the current block's, so the reads from the
        // 60000-sample signals stay in range whichever length comes next.
        for (int pos = 0; pos + prepared <= 60000; ++k)
        {
            // Block 299 still had proportion 1.0 and block 300 sets 0.55, so the new prepare is
            // followed at once by a change of proportion, with more than 200 blocks left to
            // compare.
            if (k == 300)
                prepare();
            const int n = blocks[k % 6];
            const float p = proportions[(k / 20) % 8];
            // The reference is given all prepared channels. For a mono block in a stereo mixer the
            // second one must be silence, not samples left from an earlier block.
            dry.clear();
            const float* source[2] = {dryL.data() + pos, dryR.data() + pos};
            for (int ch = 0; ch < c.blockChannels; ++ch)
                dry.copyFrom(ch, 0, source[ch], n);
            mix.pushDry(dry.getArrayOfReadPointers(), c.blockChannels, n);
            reference.pushDrySamples(juce::dsp::AudioBlock<const float>(dry).getSubBlock(0, (size_t) n));
            for (int ch = 0; ch < 2; ++ch)
            {
                ours.copyFrom(ch, 0, ch == 0 ? wetL.data() + pos : wetR.data() + pos, n);
                // Copied before either mixer runs, because both overwrite their wet input and must
                // start from identical samples.
                theirs.copyFrom(ch, 0, ours, ch, 0, n);
            }
            mix.mix(ours.getArrayOfWritePointers(), c.blockChannels, n, p);
            reference.setWetMixProportion(p);
            reference.mixWetSamples(juce::dsp::AudioBlock<float>(theirs)
                                        .getSubsetChannelBlock(0, (size_t) c.blockChannels)
                                        .getSubBlock(0, (size_t) n));
            for (int ch = 0; ch < c.blockChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(ours.getSample(ch, i), theirs.getSample(ch, i))
                        << "block " << k << " channel " << ch << " sample " << i;
            pos += n;
        }
    }
}

TEST(DryWetMix, LinearRuleAndNonFiniteInput)
{
    DryWetMix mix;
    mix.prepare(fs, 64, 1, 0.0);
    std::vector<float> dry(64, 1.0f), wet(64, 0.0f);
    dry[10] = NAN;
    // 100 blocks of 64 samples last 133 ms, well beyond the ramp, so the checks after the loop see
    // the settled gains. The wet buffer is refilled each time because mix overwrites it.
    for (int b = 0; b < 100; ++b)
    {
        const float* d[1] = {dry.data()};
        mix.pushDry(d, 1, 64);
        std::fill(wet.begin(), wet.end(), 0.0f);
        float* w[1] = {wet.data()};
        mix.mix(w, 1, 64, 0.25f);
    }
    // dry gain 1 - p at p = 0.25; the NaN dry sample counts as silence.
    EXPECT_NEAR(wet[20], 0.75f, 1e-6f);
    EXPECT_EQ(wet[10], 0.0f);
    // A non-finite mix proportion is treated as fully wet.
    for (int b = 0; b < 100; ++b)
    {
        const float* d[1] = {dry.data()};
        mix.pushDry(d, 1, 64);
        std::fill(wet.begin(), wet.end(), 0.5f);
        wet[5] = INFINITY;
        float* w[1] = {wet.data()};
        mix.mix(w, 1, 64, NAN);
    }
    // Fully wet gives 0.5. Had the NaN left the proportion at 0.25, the result would be 0.75 +
    // 0.125 = 0.875.
    EXPECT_NEAR(wet[20], 0.5f, 1e-6f);
    EXPECT_EQ(wet[5], 0.0f);
}

//==============================================================================
TEST(LevelMatch, MeasuresTheOutputLevelThatMatchesTheDry)
{
    struct Case
    {
        const char* name;
        double chainGainDb;
        float outputDb;
        Outcome outcome;
        float resultDb;
    };
    // The expected result is the output level minus the chain gain, limited to the range given to
    // prepare. For example -2 - 3 = -5, and -10 - 20 = -30, which becomes -24.
    const Case cases[] = {
        {"chain -6 dB", -6.0, 0.0f, Outcome::succeeded, 6.0f},
        {"chain +3 dB, output -2", 3.0, -2.0f, Outcome::succeeded, -5.0f},
        {"result +15 dB clamps to +12", -15.0, 0.0f, Outcome::succeeded, 12.0f},
        {"result -30 dB clamps to -24", 20.0, -10.0f, Outcome::succeeded, -24.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rezazu::GainMatchMeasurement gm;
        gm.prepare(fs, -24.0f, 12.0f);
        gm.setSwitch(true);
        FakeProcessor p;
        const auto dry = tone(480, 997.0, 0.3f);
        const double gain = std::pow(10.0, c.chainGainDb / 20.0);
        // The energy is that of the signal after the whole chain, output level included, summed
        // over the block and not averaged.
        double outputEnergy = 0.0;
        for (float v : dry)
            outputEnergy += (double) v * v * gain * gain;
        Outcome outcome = Outcome::none;
        int blocks = 0;
        // The limit of 1000 blocks makes a measurement that never finishes fail the checks below
        // instead of hanging the test.
        while (outcome == Outcome::none && blocks < 1000)
        {
            const float* d[1] = {dry.data()};
            outcome = gm.measure(d, 1, 480, outputEnergy, c.outputDb);
            // Publishing is called after every block, also when there is no outcome yet. The
            // single completion checked below shows that those 64 calls count nothing.
            publishLevelMatch(outcome, gm, p);
            ++blocks;
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(blocks, 65); // 0.65 s of counted signal at 48 kHz
        EXPECT_NEAR(p.levelMatchResultDb.load(), c.resultDb, 0.01f);
        EXPECT_TRUE(p.levelMatchSucceeded.load());
        EXPECT_TRUE(p.levelMatchResultOk.load());
        EXPECT_TRUE(p.levelMatchDone.load());
        EXPECT_EQ(p.levelMatchCompletions.load(), 1);
        // Held on after the result: no second measurement.
        gm.setSwitch(true);
        EXPECT_FALSE(gm.isMeasuring());
    }
}

TEST(LevelMatch, SilenceFailsAfterFourSecondsAndTheResetForgetsTheSwitch)
{
    rezazu::GainMatchMeasurement gm;
    gm.prepare(fs, -24.0f, 12.0f);
    gm.setSwitch(true);
    FakeProcessor p;
    p.levelMatchResultDb = 3.0f;          // a previous result stays
    std::vector<float> quiet(480, 1e-4f); // -80 dBFS: below the gate
    int blocks = 0;
    Outcome outcome = Outcome::none;
    while (outcome == Outcome::none)
    {
        const float* d[1] = {quiet.data()};
        outcome = gm.measure(d, 1, 480, 1.0, 0.0f);
        publishLevelMatch(outcome, gm, p);
        ++blocks;
    }
    EXPECT_EQ(outcome, Outcome::failed);
    EXPECT_EQ(blocks, 400);
    EXPECT_FALSE(p.levelMatchSucceeded.load());
    EXPECT_FALSE(p.levelMatchResultOk.load());
    // Done is set after a failure too, so it only says that the measurement ended. Whether it gave
    // a usable result is told by levelMatchResultOk.
    EXPECT_TRUE(p.levelMatchDone.load());
    EXPECT_EQ(p.levelMatchCompletions.load(), 1);
    EXPECT_EQ(p.levelMatchResultDb.load(), 3.0f);

    // The state restore's reset clears the switch state too: a switch that
    // is still on starts a new measurement at the next edge check.
    gm.setSwitch(true);
    // The switch was never turned off, so this call is no edge and the failed measurement is not
    // repeated.
    EXPECT_FALSE(gm.isMeasuring());
    gm.resetWithSwitch();
    gm.setSwitch(true);
    EXPECT_TRUE(gm.isMeasuring());
    EXPECT_EQ(gm.countedSamples(), 0);
}

TEST(LevelMatch, GateCountsEachChannelSample)
{
    // Mean square just above and just below -55 dBFS, in mono and stereo.
    for (int channels : {1, 2})
        for (double level : {0.99, 1.01})
        {
            rezazu::GainMatchMeasurement gm;
            gm.prepare(fs, -24.0f, 12.0f);
            gm.setSwitch(true);
            // The constant is 10^(-5.5), the mean square at -55 dBFS, and its root is the
            // amplitude. The factors 0.99 and 1.01 put the signal about 0.09 dB below or above the
            // gate. A constant signal has the same mean square over any stretch, so the averaging
            // has no influence.
            const float amplitude = (float) (std::sqrt(3.162277660168379e-6) * level);
            std::vector<float> dry(480, amplitude);
            const float* d[2] = {dry.data(), dry.data()};
            gm.measure(d, channels, 480, 1.0, 0.0f);
            // Stereo counts 480 and not 960, as a sample position counts once for both channels.
            // At 0.99 two equal channels must stay below the gate, which they would not if their
            // energies were added without averaging.
            EXPECT_EQ(gm.countedSamples(), level > 1.0 ? 480 : 0) << channels << " " << level;
        }
}

//==============================================================================
TEST(PreMeters, PeaksDecayAndTheOutputIsCleaned)
{
    MeterLevels meters;
    for (auto& m : meters)
        m = 0.0f;
    publishMeters(meters, 0.5f, 0.8f, 0.1f, 0.6f);
    // Zeros let each meter fall by its own factor: 0.88 for both peaks, 0.9 for activity and 0.92
    // for drive. A larger value replaces the held one at once, as the 0.95 below does.
    publishMeters(meters, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(meters[inputPeakMeter].load(), 0.44f);
    EXPECT_FLOAT_EQ(meters[outputPeakMeter].load(), 0.704f);
    EXPECT_FLOAT_EQ(meters[activityMeter].load(), 0.09f);
    EXPECT_FLOAT_EQ(meters[driveMeter].load(), 0.552f);
    publishMeters(meters, NAN, INFINITY, 0.95f, 0.0f);
    EXPECT_FLOAT_EQ(meters[inputPeakMeter].load(), 0.44f * 0.88f);
    EXPECT_FLOAT_EQ(meters[activityMeter].load(), 0.95f);

    std::vector<float> a{0.1f, NAN, -0.7f}, b{INFINITY, 0.2f, 0.3f};
    float* ch[2] = {a.data(), b.data()};
    // Non-finite samples are set to 0 in the buffers themselves and add nothing to the energy,
    // which is the sum over both channels, here 0.63.
    const auto levels = measureOutput(ch, 2, 3);
    EXPECT_FLOAT_EQ(levels.peak, 0.7f);
    EXPECT_NEAR(levels.energy, 0.01 + 0.49 + 0.04 + 0.09, 1e-6);
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_EQ(b[0], 0.0f);
    const float* in[2] = {a.data(), b.data()};
    EXPECT_FLOAT_EQ(peakOf(in, 2, 3), 0.7f);
}

// The block maxima run four samples at a time: every length and every
// position of the largest sample, a NaN or an infinity give what the plain
// sample-by-sample maximum gives (a NaN is never chosen, an infinity is; a
// non-finite sample counts as 0 for the peak meters).
TEST(PreMeters, BlockMaximaOfEveryLengthAndPosition)
{
    // Lengths up to 13 cover zero to three whole groups of four with every possible remainder.
    for (int n = 1; n <= 13; ++n)
        for (int at = 0; at < n; ++at)
            for (const float odd : {0.9f, -3.0f, NAN, INFINITY, -INFINITY})
            {
                SCOPED_TRACE(std::to_string(n) + " " + std::to_string(at) + " " + std::to_string(odd));
                std::vector<float> a((size_t) n), b((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    // The background keeps magnitudes up to 0.2 and differences up to 0.35, so the
                    // finite and infinite odd values are the largest wherever they are placed, and
                    // a skipped position is noticed.
                    a[(size_t) i] = 0.1f * (float) ((i * 7) % 5) - 0.2f;
                    b[(size_t) i] = 0.05f * (float) ((i * 3) % 4);
                }
                a[(size_t) at] = odd;
                float magnitude = 0.0f, difference = 0.0f, finitePeak = 0.0f;
                for (int i = 0; i < n; ++i)
                {
                    // The argument order matters: std::max returns its first argument when the
                    // comparison with a NaN is false, so the running maximum survives. The other
                    // way round, the NaN would be taken over.
                    magnitude = std::max(magnitude, std::abs(a[(size_t) i]));
                    difference = std::max(difference, std::abs(a[(size_t) i] - b[(size_t) i]));
                    if (std::isfinite(a[(size_t) i]))
                        finitePeak = std::max(finitePeak, std::abs(a[(size_t) i]));
                }
                EXPECT_EQ(largestMagnitude(a.data(), n), magnitude);
                EXPECT_EQ(largestDifference(a.data(), b.data(), n), difference);
                const float* in[1] = {a.data()};
                EXPECT_EQ(peakOf(in, 1, n), finitePeak);
                float* out[1] = {a.data()};
                // Comes last because measureOutput gets writable pointers and may replace the odd
                // sample that the other functions have to see.
                EXPECT_EQ(measureOutput(out, 1, n, false).peak, finitePeak);
            }
}

TEST(PreMeters, DriveIndicator)
{
    ChannelState states[2];
    // Silence: -105 dB; heat from the headroom alone.
    EXPECT_EQ(driveIndicator(0, states, 2, 0.15f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(driveIndicator(0, states, 2, 1.0f, 0.2f), 0.0f); // -105/36 + 1.2 < 0
    // Level envelope at 0 dBFS with headroom 0: x = 15/36 + 1 -> fully on.
    states[1].levelEnvelope = 1.0f;
    // x is about 1.42 here, beyond the end of the smoothstep at 1, so the result is limited to 1.
    EXPECT_FLOAT_EQ(driveIndicator(3, states, 2, 1.0f, 0.0f), 1.0f);
    // x = (-9 + 15)/36 + 0.6 + 0.05 = 0.8167: smoothstep(4 (x - 0.75)).
    states[1].levelEnvelope = (float) std::pow(10.0, -9.0 / 20.0);
    const double x = 6.0 / 36.0 + 0.65, t = 4.0 * (x - 0.75);
    // With x = 0.8167, t is 0.267 and the expected value is about 0.175, on the curved part where
    // a wrong slope or offset would show.
    EXPECT_NEAR(driveIndicator(6, states, 2, 0.6f, 0.05f), t * t * (3 - 2 * t), 1e-5);
    // Only the processed channels count.
    EXPECT_EQ(driveIndicator(6, states, 1, 0.6f, 0.05f), 0.0f);
    // Transformer pair: from the driven envelope of the first and last channel.
    states[0].drivenEnvelope = (float) std::pow(10.0, -6.0 / 20.0);
    const double l2 = -6.0 + 18.0, s = l2 / 24.0;
    // The level of 12 dB gives s = 0.5 and a smoothstep of 0.5, so the expected value is 0.5 x
    // 0.625 = 0.3125.
    EXPECT_NEAR(driveIndicator(5, states, 2, 0.5f, 0.2f), s * s * (3 - 2 * s) * (0.25 + 0.375), 1e-5);
    // With no channels there is no first or last envelope to read, and the indicator must be 0.
    EXPECT_EQ(driveIndicator(5, states, 0, 0.5f, 0.2f), 0.0f);
}
