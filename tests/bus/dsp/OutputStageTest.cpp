// The BUS output stage: the OUTPUT gain glide, the sample guard, and every
// meter the editor reads (peaks, RMS ballistics, hold, headroom, crest, image,
// loudness, meter reset), in the main path and the bypass path.
#include "bus/dsp/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using rezazu::bus::MeterReadings;
using rezazu::bus::OutputStage;
using rezazu::bus::InputLevels;
using rezazu::bus::measureInputLevels;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Both channels are assumed equally long: size() counts only the left one, so code that fills left
// and right unevenly would read past the end of the shorter.
struct Stereo
{
    std::vector<float> left, right;
    int size() const { return (int) left.size(); }
};

// Both channels share one phase, so amplitudes of opposite sign give opposite polarity. The phase
// restarts at zero on each call; two signals played one after the other join without a jump only
// when the first holds whole cycles.
Stereo sine(double seconds, double hz, double amplitudeLeft, double amplitudeRight, double fs = 48000.0)
{
    Stereo s;
    // Rounding rather than truncating keeps a product such as 0.39 * 48000 at 18720 samples even
    // if the double lands just below it. The 400 ms test depends on that exact count.
    const auto n = (size_t) std::llround(seconds * fs);
    s.left.resize(n);
    s.right.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double v = std::sin(2.0 * pi * hz * (double) i / fs);
        s.left[i] = (float) (amplitudeLeft * v);
        s.right[i] = (float) (amplitudeRight * v);
    }
    return s;
}

Stereo constant(double seconds, float left, float right, double fs = 48000.0)
{
    const auto n = (size_t) std::llround(seconds * fs);
    return { std::vector<float>(n, left), std::vector<float>(n, right) };
}

/** Runs the signal through the stage in place in blocks of blockSize; returns the last readings. */
MeterReadings run(OutputStage& stage, Stereo& s, float outputDb, int blockSize = 480, bool resetFirst = false)
{
    MeterReadings r;
    for (int start = 0; start < s.size(); start += blockSize)
    {
        // The last block may be short: 9600 samples in blocks of 256 give 37 full blocks and one
        // of 128. An empty signal never enters the loop and returns default readings.
        const int n = std::min(blockSize, s.size() - start);
        // The input has to be measured before process(), which overwrites the same buffers with
        // the output.
        const auto input = measureInputLevels(s.left.data() + start, s.right.data() + start, n);
        // The meter reset goes out with the first block only; repeating it would restart the hold
        // and the loudness history on every block.
        r = stage.process(s.left.data() + start, s.right.data() + start, n, outputDb, input,
                          resetFirst && start == 0);
    }
    return r;
}
} // namespace

TEST(OutputStage, ZeroDbIsBitExactAndGainGlidesWithAn18msTimeConstant)
{
    OutputStage stage;
    // Starting at the gain that the run asks for leaves nothing to glide, so the multiplier is
    // exactly 1 and the vectors can be compared with strict equality.
    stage.prepare(48000.0, 0.0f);
    auto s = sine(0.1, 440.0, 0.7, -0.3);
    const auto original = s;
    run(stage, s, 0.0f);
    EXPECT_EQ(s.left, original.left);
    EXPECT_EQ(s.right, original.right);

    // OUTPUT 0 -> -12 dB on a constant signal: the gain follows
    // target + (1 - target) c^k with c = exp(-1 / (0.018 fs)).
    auto dc = constant(0.2, 0.5f, 0.5f);
    // The stage is not prepared again, so the glide starts from the unity gain left by the 0 dB
    // run. Blocks of 256 put the checked samples in different blocks, which shows that the glide
    // carries on across block edges.
    run(stage, dc, -12.0f, 256);
    const double target = std::pow(10.0, -12.0 / 20.0);
    const double c = std::exp(-1.0 / (0.018 * 48000.0));
    // 863 is the last sample of one time constant, since 0.018 * 48000 = 864 steps; 0 and 9599 are
    // the first and last samples of the signal.
    for (int k : { 0, 100, 863, 2000, 9599 })
    {
        // The exponent is k + 1 because the gain takes a step before it is applied, so sample 0 is
        // already below unity. At k = 863 the gain is 0.2512 + 0.7488 * 0.3679 = 0.5267, which
        // makes the sample about 0.2633.
        const double g = target + (1.0 - target) * std::pow(c, k + 1);
        EXPECT_NEAR(dc.left[(size_t) k], 0.5 * g, 2e-5) << "sample " << k;
    }
    // One time constant (18 ms) covers 1 - 1/e of the way.
    EXPECT_NEAR(dc.left[863] / 0.5, target + (1.0 - target) * std::exp(-1.0), 1e-4);
    // After 9600 steps the gain is still about 1.1e-5 above the target, more than the tolerance,
    // so a glide that snapped to its target early would fail here.
    EXPECT_NEAR(stage.outputGain(), target + (1.0 - target) * std::pow(c, 9600), 5e-6);
}

TEST(OutputStage, WrittenSamplesAreGuarded)
{
    struct Case
    {
        float in;
        float outputDb;
        float expected;
    };
    // Finite values are limited to +/-8, while NaN and both infinities become 0 rather than the
    // limit. The limit applies after the gain: 3.0 at +12 dB would be 11.94 and is written as 8.
    const Case cases[] = { { 20.0f, 0.0f, 8.0f },      { -20.0f, 0.0f, -8.0f },     { NAN, 0.0f, 0.0f },
                           { INFINITY, 0.0f, 0.0f },   { -INFINITY, 0.0f, 0.0f },   { 1.0e6f, 0.0f, 8.0f },
                           { -1.0e6f, 0.0f, -8.0f },   { 0.25f, 0.0f, 0.25f },      { 3.0f, 12.0f, 8.0f },
                           { 1.0f, 12.0f, 3.9810717f }, { 1.0f, -12.0f, 0.2511886f } };
    for (const auto& c : cases)
    {
        OutputStage stage;
        // Preparing at the case's own gain avoids a glide, so all 64 samples share one expected
        // value.
        stage.prepare(48000.0, c.outputDb);
        float l[64], r[64];
        std::fill(std::begin(l), std::end(l), c.in);
        std::fill(std::begin(r), std::end(r), c.in);
        const auto input = measureInputLevels(l, r, 64);
        const auto& m = stage.process(l, r, 64, c.outputDb, input, false);
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_NEAR(l[i], c.expected, 1e-5f) << c.in << " at " << c.outputDb << " dB";
            EXPECT_NEAR(r[i], c.expected, 1e-5f) << c.in << " at " << c.outputDb << " dB";
        }
        // A single NaN reaching a recursive meter state would stay there, so the readouts must be
        // finite even for non-finite input.
        EXPECT_TRUE(std::isfinite(m.rmsDb) && std::isfinite(m.correlation) && std::isfinite(m.loudnessMomentary));
        // The energy is the sum of squares over both channels, taken after the guard: an input of
        // 20 counts as 8, giving 2 * 64 * 64 = 8192. The tolerance grows with the energy because
        // the sum is far from 1 in such cases.
        EXPECT_NEAR(m.outputEnergy, 2.0 * 64.0 * c.expected * c.expected, 1e-3 * (1.0 + m.outputEnergy));
    }
}

TEST(OutputStage, ImageMeters)
{
    struct Case
    {
        const char* name;
        double left, right;
        float correlation, widthDb, balanceDb;
    };
    // Width is side against mid and balance is left against right, both in dB. For 0.5 and 0.25
    // the side is a third of the mid, hence -9.54 dB, and left is twice right, hence +6.02 dB.
    // Ratios with a zero term stop at -60 or +24 for width and at +/-24 for balance. With one or
    // both channels silent, correlation has no defined value and reads 0.
    const Case cases[] = {
        { "identical", 0.5, 0.5, 1.0f, -60.0f, 0.0f },
        { "left only", 0.5, 0.0, 0.0f, 0.0f, 24.0f },
        { "right only", 0.0, 0.5, 0.0f, 0.0f, -24.0f },
        { "opposite polarity", 0.5, -0.5, -1.0f, 24.0f, 0.0f },
        { "right at half", 0.5, 0.25, 1.0f, -9.5424f, 6.0206f },
        { "silence", 0.0, 0.0, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        OutputStage stage;
        stage.prepare(48000.0, 0.0f);
        auto s = sine(3.0, 440.0, c.left, c.right);
        const auto m = run(stage, s, 0.0f);
        EXPECT_NEAR(m.correlation, c.correlation, 1e-3f) << c.name;
        EXPECT_NEAR(m.stereoWidthDb, c.widthDb, 1e-2f) << c.name;
        EXPECT_NEAR(m.balanceDb, c.balanceDb, 1e-2f) << c.name;
    }
}

TEST(OutputStage, PeaksHoldHeadroomAndCrest)
{
    {
        OutputStage stage;
        stage.prepare(48000.0, 0.0f);
        // At 48 kHz a 1 kHz sine has a sample exactly on its crest (the 13th), so the sampled peak
        // equals the amplitude and tight tolerances hold.
        auto s = sine(3.0, 1000.0, 0.5, 0.5);
        const auto m = run(stage, s, 0.0f);
        EXPECT_NEAR(m.outputPeak, 0.5f, 1e-4f);
        EXPECT_NEAR(m.maxPeakDb, -6.0206f, 1e-3f);
        EXPECT_NEAR(m.headroomDb, 6.0206f, 1e-3f);
        // After 3 s the 400 ms ballistics are within exp(-7.5) of the mean square.
        EXPECT_NEAR(m.rmsDb, -9.0309f, 3e-3f);
        // Crest is peak minus RMS in dB: -6.02 - (-9.03) = 3.01, the known figure for a sine.
        EXPECT_NEAR(m.crestDb, 3.0103f, 3e-3f);
        EXPECT_NEAR(m.outputRms, 0.35355f, 1e-4f);
        EXPECT_NEAR(m.outputRmsLeft, 0.35355f, 1e-4f);
        EXPECT_NEAR(m.inputRmsRight, 0.35355f, 1e-4f);
    }
    {
        // Above full scale: the block peaks and RMS meters are capped at 1,
        // the hold is not; no headroom is left.
        OutputStage stage;
        stage.prepare(48000.0, 0.0f);
        // Both amplitudes exceed full scale but stay below the sample guard at 8, so the hold can
        // show the true 2.0.
        auto s = sine(1.0, 1000.0, 2.0, 1.5);
        const auto m = run(stage, s, 0.0f);
        EXPECT_EQ(m.outputPeak, 1.0f);
        EXPECT_EQ(m.outputPeakLeft, 1.0f);
        EXPECT_EQ(m.inputPeak, 1.0f);
        EXPECT_EQ(m.outputRmsLeft, 1.0f);
        EXPECT_NEAR(m.maxPeakHold, 2.0f, 1e-4f);
        EXPECT_NEAR(m.maxPeakDb, 6.0206f, 1e-3f);
        EXPECT_EQ(m.headroomDb, 0.0f);
        EXPECT_GT(m.rmsDb, 0.0f) << "dB readouts use the uncapped RMS";
    }
    {
        // The hold keeps the loudest peak while later blocks are quieter.
        OutputStage stage;
        stage.prepare(48000.0, 0.0f);
        auto loud = sine(0.2, 1000.0, 0.8, 0.1);
        auto quiet = sine(0.5, 1000.0, 0.1, 0.1);
        run(stage, loud, 0.0f);
        const auto m = run(stage, quiet, 0.0f);
        EXPECT_NEAR(m.outputPeak, 0.1f, 1e-4f);
        EXPECT_NEAR(m.maxPeakHold, 0.8f, 1e-4f);
        // Headroom comes from the held 0.8, which is -1.94 dB; the current block's peak of 0.1
        // would give 20 dB.
        EXPECT_NEAR(m.headroomDb, 1.9382f, 1e-3f);
    }
}

// RMS meters follow mean squares with 400 ms ballistics per sub-block:
// state = ms + (state - ms) q, q = exp(-n / (0.4 fs)).
TEST(OutputStage, RmsBallisticsFollowTheSubBlockRecursion)
{
    for (int blockSize : { 480, 100, 1024 })
    {
        OutputStage stage;
        stage.prepare(48000.0, 0.0f);
        // With a constant signal the mean square is the same in every block, and decay factors of
        // consecutive pieces multiply to the factor of the whole. The expected state therefore
        // holds even if the stage splits a block internally.
        auto s = constant(0.8, 0.5f, 0.25f);
        MeterReadings m;
        double left = 0, right = 0, both = 0;
        const double q = std::exp(-blockSize / (0.4 * 48000.0));
        // Only full blocks are fed, since q is computed for exactly blockSize samples; at 1024 the
        // last half block of the 38400 samples is left out.
        for (int start = 0; start + blockSize <= s.size(); start += blockSize)
        {
            const auto input = measureInputLevels(s.left.data() + start, s.right.data() + start, blockSize);
            m = stage.process(s.left.data() + start, s.right.data() + start, blockSize, 0.0f, input, false);
            // The recursion runs on squares and the root is taken only for display. The targets
            // are 0.5 squared, 0.25 squared and, for both channels together, their mean 0.15625.
            // With 480 samples q is about 0.9753, so the first left state is 0.0062 and reads
            // 0.079.
            left = 0.25 + (left - 0.25) * q;
            right = 0.0625 + (right - 0.0625) * q;
            both = 0.15625 + (both - 0.15625) * q;
            ASSERT_NEAR(m.outputRmsLeft, std::sqrt(left), 1e-5) << blockSize;
            ASSERT_NEAR(m.outputRmsRight, std::sqrt(right), 1e-5) << blockSize;
            ASSERT_NEAR(m.outputRms, std::sqrt(both), 1e-5) << blockSize;
            ASSERT_NEAR(m.inputRmsLeft, std::sqrt(left), 1e-5) << blockSize;
            ASSERT_NEAR(m.inputRms, std::sqrt(both), 1e-5) << blockSize;
        }
    }
}

TEST(OutputStage, LoudnessReadoutsFollowTheOutputGain)
{
    struct Case
    {
        double amplitudeDb;
        float outputDb;
        double expectedLufs;
    };
    // Loudness is measured after the gain, so the expected value is the sum of the two levels: -30
    // dBFS at +12 dB reads -18.
    const Case cases[] = { { 0.0, 0.0f, 0.0 }, { -18.0, 0.0f, -18.0 }, { 0.0, -6.0f, -6.0 }, { -30.0, 12.0f, -18.0 } };
    for (const auto& c : cases)
    {
        OutputStage stage;
        stage.prepare(48000.0, c.outputDb);
        const double a = std::pow(10.0, c.amplitudeDb / 20.0);
        // 3.5 s is enough to fill the 3 s short-term window, which reads -100 until then.
        auto s = sine(3.5, 997.0, a, a);
        const auto m = run(stage, s, c.outputDb);
        EXPECT_NEAR(m.loudnessMomentary, c.expectedLufs, 0.03) << c.amplitudeDb << " " << c.outputDb;
        EXPECT_NEAR(m.loudnessShortTerm, c.expectedLufs, 0.03) << c.amplitudeDb << " " << c.outputDb;
        EXPECT_NEAR(m.loudnessIntegrated, c.expectedLufs, 0.05) << c.amplitudeDb << " " << c.outputDb;
    }
}

TEST(OutputStage, MomentaryReadsMinus100DuringTheFirst400ms)
{
    OutputStage stage;
    stage.prepare(48000.0, 0.0f);
    auto s = sine(0.39, 997.0, 0.5, 0.5);
    auto m = run(stage, s, 0.0f, 480);
    EXPECT_EQ(m.loudnessMomentary, -100.0f);
    EXPECT_EQ(m.loudnessShortTerm, -100.0f);
    EXPECT_EQ(m.loudnessIntegrated, -100.0f);
    // 18720 samples are already in, so these 480 complete the 19200 of the 400 ms window exactly.
    // The same sample completes the first gating block, which is why the integrated value appears
    // too.
    auto more = sine(0.01, 997.0, 0.5, 0.5);
    m = run(stage, more, 0.0f, 480);
    EXPECT_GT(m.loudnessMomentary, -10.0f);
    EXPECT_GT(m.loudnessIntegrated, -10.0f);
}

TEST(OutputStage, MeterResetClearsHoldAndLoudnessButNotBallistics)
{
    OutputStage stage;
    stage.prepare(48000.0, 0.0f);
    auto loud = sine(4.0, 997.0, 0.9, 0.9);
    const auto before = run(stage, loud, 0.0f);
    ASSERT_GT(before.loudnessIntegrated, -5.0f);

    auto quiet = sine(0.01, 997.0, 0.1, 0.1);
    const auto input = measureInputLevels(quiet.left.data(), quiet.right.data(), quiet.size());
    // The reset takes effect before this block is metered, so the block itself is the first entry
    // in the new hold and loudness history.
    const auto m = stage.process(quiet.left.data(), quiet.right.data(), quiet.size(), 0.0f, input, true);
    EXPECT_NEAR(m.maxPeakHold, 0.1f, 1e-3f) << "the hold restarts from the block that serves the reset";
    EXPECT_NEAR(m.maxPeakDb, -20.0f, 0.1f);
    EXPECT_EQ(m.loudnessMomentary, -100.0f);
    EXPECT_EQ(m.loudnessShortTerm, -100.0f);
    EXPECT_EQ(m.loudnessIntegrated, -100.0f);
    // The loud sine left an RMS near 0.636, and one 10 ms block only lowers it to about 0.63. A
    // cleared state would read close to 0.01.
    EXPECT_GT(m.outputRms, 0.5f) << "RMS ballistics keep their state";
    EXPECT_GT(m.correlation, 0.99f);
    EXPECT_EQ(stage.loudnessMeter().samplesPushed(), quiet.size());

    auto rest = sine(3.0, 997.0, 0.1, 0.1);
    const auto after = run(stage, rest, 0.0f);
    // Had the loud 4 s survived, the relative gate would drop the quiet blocks and the result
    // would stay near -0.9 LUFS.
    EXPECT_NEAR(after.loudnessIntegrated, -20.0f, 0.1f);
    EXPECT_NEAR(after.loudnessShortTerm, -20.0f, 0.1f);
}

// Written samples and loudness do not depend on how the host cuts its blocks.
TEST(OutputStage, BlockSizeDoesNotChangeOutputOrLoudness)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    Stereo source;
    for (int i = 0; i < 48000 * 4; ++i)
    {
        source.left.push_back(noise(rng));
        source.right.push_back(0.5f * noise(rng));
    }

    OutputStage whole;
    // Prepared at +3 dB but run at -4.5 dB, both stages glide from the start, so a gain updated
    // once per block instead of per sample would give different output.
    whole.prepare(48000.0, 3.0f);
    auto a = source;
    const auto ma = run(whole, a, -4.5f, 480);

    OutputStage split;
    split.prepare(48000.0, 3.0f);
    auto b = source;
    // Random lengths from 1 to 700 place block edges at arbitrary points of the glide, the
    // weighting filter and the loudness windows.
    std::uniform_int_distribution<int> size(1, 700);
    MeterReadings mb;
    for (int start = 0; start < b.size();)
    {
        const int n = std::min(size(rng), b.size() - start);
        const auto input = measureInputLevels(b.left.data() + start, b.right.data() + start, n);
        mb = split.process(b.left.data() + start, b.right.data() + start, n, -4.5f, input, false);
        start += n;
    }
    // Exact equality is intended: each sample must go through the same arithmetic in the same
    // order however it is grouped. RMS readings are not compared, because their smoothing advances
    // per block and depends on the cut.
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(ma.loudnessMomentary, mb.loudnessMomentary);
    EXPECT_EQ(ma.loudnessShortTerm, mb.loudnessShortTerm);
    EXPECT_EQ(ma.loudnessIntegrated, mb.loudnessIntegrated);
    EXPECT_EQ(ma.maxPeakHold, mb.maxPeakHold);
}

// While the chain does not run, the bypass path meters the cleaned input and
// the signal the listener hears, exactly as the main path would at 0 dB, and
// writes nothing.
TEST(OutputStage, BypassMetersMatchTheMainPathAndWriteNothing)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.2f, 1.2f);
    Stereo in, heard;
    for (int i = 0; i < 48000 * 2; ++i)
    {
        in.left.push_back(noise(rng));
        in.right.push_back(noise(rng));
        heard.left.push_back(0.5f * noise(rng));
        heard.right.push_back(0.25f * noise(rng));
    }
    // These two samples exercise the cleaning: the NaN must meter as 0, and 30.0 must meter as the
    // guarded 8 although the bypass leaves it unchanged in the buffer.
    in.left[100] = NAN;
    heard.right[200] = 30.0f;
    const auto inCopy = in;
    const auto heardCopy = heard;

    OutputStage main, bypass;
    main.prepare(48000.0, 0.0f);
    bypass.prepare(48000.0, 0.0f);
    // The main path writes in place, so it works on a copy while the bypass path reads the
    // untouched signal.
    auto processed = heard;
    for (int start = 0; start < in.size(); start += 480)
    {
        const auto input = measureInputLevels(in.left.data() + start, in.right.data() + start, 480);
        // Both stages get the meter reset at 1 s, when the hold contains the guarded 8 and
        // loudness has history, so the two paths must also agree on how a reset is served.
        const auto m = main.process(processed.left.data() + start, processed.right.data() + start, 480, 0.0f,
                                    input, start == 48000);
        const auto b = bypass.measureBypass(in.left.data() + start, in.right.data() + start,
                                            heard.left.data() + start, heard.right.data() + start, 480,
                                            start == 48000);
        ASSERT_EQ(m.inputPeak, b.inputPeak);
        ASSERT_EQ(m.inputRmsLeft, b.inputRmsLeft);
        ASSERT_EQ(m.outputPeakRight, b.outputPeakRight);
        ASSERT_EQ(m.outputRms, b.outputRms);
        ASSERT_EQ(m.maxPeakHold, b.maxPeakHold);
        ASSERT_EQ(m.correlation, b.correlation);
        ASSERT_EQ(m.stereoWidthDb, b.stereoWidthDb);
        ASSERT_EQ(m.balanceDb, b.balanceDb);
        ASSERT_EQ(m.loudnessMomentary, b.loudnessMomentary);
        ASSERT_EQ(m.loudnessIntegrated, b.loudnessIntegrated);
    }
    EXPECT_EQ(bypass.outputGain(), 1.0f);
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        // NaN never equals itself, so the planted sample is checked with isnan and the rest by
        // value.
        ASSERT_TRUE(std::isnan(inCopy.left[i]) ? std::isnan(in.left[i]) : in.left[i] == inCopy.left[i]);
        ASSERT_EQ(heard.right[i], heardCopy.right[i]);
    }
}

TEST(OutputStage, SilenceGivesSilenceAndResetReadouts)
{
    OutputStage stage;
    stage.prepare(48000.0, 0.0f);
    // Opposite polarity drives correlation towards -1 and the level fills the hold, so the
    // readouts checked after reset() differ clearly from what the stage held before.
    auto loud = sine(1.0, 200.0, 0.8, -0.8);
    run(stage, loud, 0.0f);
    stage.reset(0.0f);
    const auto& fresh = stage.readings();
    EXPECT_EQ(fresh.headroomDb, 60.0f);
    EXPECT_EQ(fresh.correlation, 1.0f);
    EXPECT_EQ(fresh.loudnessIntegrated, -100.0f);

    // Four seconds fill even the 3 s window, so -100 here is the floor for silence and not the
    // start-up value.
    auto silence = constant(4.0, 0.0f, 0.0f);
    const auto m = run(stage, silence, 0.0f);
    for (size_t i = 0; i < silence.left.size(); ++i)
        ASSERT_TRUE(silence.left[i] == 0.0f && silence.right[i] == 0.0f);
    EXPECT_EQ(m.outputPeak, 0.0f);
    EXPECT_EQ(m.outputRms, 0.0f);
    EXPECT_EQ(m.maxPeakDb, -100.0f);
    EXPECT_EQ(m.rmsDb, -100.0f);
    // Headroom is capped at 60 dB; the peak floor of -100 dB alone would give 100.
    EXPECT_EQ(m.headroomDb, 60.0f);
    // Peak and RMS both sit at the -100 dB floor, so their difference is 0.
    EXPECT_EQ(m.crestDb, 0.0f);
    EXPECT_EQ(m.loudnessMomentary, -100.0f);
    EXPECT_EQ(m.loudnessShortTerm, -100.0f);
    EXPECT_EQ(m.loudnessIntegrated, -100.0f);
}
