// Loudness: the weighting filter, the momentary and short-term windows and the
// gated integrated value, checked against published filter values, the EBU
// minimum-requirement signals that can be generated, a brute-force reference
// of the windows and gating, and libebur128 as an independent meter.
#include "bus/dsp/KWeighting.h"
#include "bus/dsp/LoudnessMeter.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

#if REZAZU_HAVE_EBUR128
#include <ebur128.h>
#endif

using rezazu::dsp::KWeighting;
using rezazu::dsp::LoudnessMeter;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** A stereo signal source fed sample by sample through the weighting into a meter. */
struct LoudnessRig
{
    explicit LoudnessRig(double rate) : sampleRate(rate)
    {
        weighting.prepare(rate);
        meter.prepare(rate);
    }

    void push(float left, float right)
    {
        const float kl = weighting.processSample(0, left);
        const float kr = weighting.processSample(1, right);
        meter.push((double) kl * kl + (double) kr * kr);
        ++samples;
    }

    double sampleRate;
    KWeighting weighting;
    LoudnessMeter meter;
    std::int64_t samples = 0;
};

/** One stretch of a phase-continuous stereo sine. */
struct Segment
{
    double seconds;
    double dbfs;
};

/** Plays segments of a sine (identical on both channels, phase continuous
    across segments) into the rig; onSample runs after every sample. */
void playSine(LoudnessRig& rig, double hz, const std::vector<Segment>& segments,
              const std::function<void(std::int64_t)>& onSample = {})
{
    // 1 kHz at 48 kHz repeats every 48 samples exactly: use a table when the
    // period is whole, which keeps minutes of signal cheap.
    const double period = rig.sampleRate / hz;
    const bool tabled = std::abs(period - std::round(period)) < 1e-9;
    std::vector<double> table;
    if (tabled)
        for (int i = 0; i < (int) std::round(period); ++i)
            table.push_back(std::sin(2.0 * pi * i / period));

    std::int64_t phase = 0;
    for (const auto& s : segments)
    {
        const double amplitude = std::pow(10.0, s.dbfs / 20.0);
        const auto n = std::llround(s.seconds * rig.sampleRate);
        for (std::int64_t i = 0; i < n; ++i, ++phase)
        {
            const double v = tabled ? table[(size_t) (phase % (std::int64_t) table.size())]
                                    : std::sin(2.0 * pi * hz * (double) phase / rig.sampleRate);
            const auto x = (float) (amplitude * v);
            rig.push(x, x);
            if (onSample)
                onSample(rig.samples);
        }
    }
}

/** Magnitude in dB of a normalised biquad at frequency f. */
double biquadGainDb(const KWeighting::Biquad& c, double f, double fs)
{
    const auto z1 = std::polar(1.0, -2.0 * pi * f / fs);
    const auto z2 = z1 * z1;
    const auto h = (c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2);
    return 20.0 * std::log10(std::abs(h));
}

/** Level in dB of a sine after running it through both weighting stages of one channel. */
double measuredWeightingGainDb(double hz, double fs)
{
    KWeighting w;
    w.prepare(fs);
    const auto n = (int) std::lround(fs * 2.0);
    const int settle = (int) std::lround(fs * 1.0);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = (float) (0.5 * std::sin(2.0 * pi * hz * i / fs));
        const float y = w.processSample(0, x);
        if (i >= settle)
        {
            in += (double) x * x;
            out += (double) y * y;
        }
    }
    return 10.0 * std::log10(out / in);
}
} // namespace

TEST(KWeighting, DesignMatchesPublishedCoefficientsAt48k)
{
    const auto shelf = KWeighting::shelfStage(48000.0);
    const auto hp = KWeighting::highPassStage(48000.0);
    const double expectedShelf[] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                     0.73248077421585 };
    const double expectedHighPass[] = { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(shelf[(size_t) i], expectedShelf[i], 1e-9) << "shelf " << i;
        EXPECT_NEAR(hp[(size_t) i], expectedHighPass[i], 1e-9) << "high-pass " << i;
    }
}

// The stored float filters must realise the designed curves: a b-coefficient
// scaled by a0 (the six-value constructor divides by it) shows up as a level
// error at every frequency.
TEST(KWeighting, FiltersRealiseTheDesignedResponse)
{
    struct Case
    {
        double fs, hz;
    };
    const Case cases[] = { { 44100, 100 }, { 44100, 997 }, { 44100, 10000 }, { 48000, 60 },
                           { 48000, 1000 }, { 48000, 4000 }, { 96000, 200 }, { 96000, 15000 }, { 192000, 1000 }, { 192000, 50 } };
    for (const auto& c : cases)
    {
        const double expected = biquadGainDb(KWeighting::shelfStage(c.fs), c.hz, c.fs)
                                + biquadGainDb(KWeighting::highPassStage(c.fs), c.hz, c.fs);
        EXPECT_NEAR(measuredWeightingGainDb(c.hz, c.fs), expected, 0.01) << c.fs << " Hz rate, " << c.hz << " Hz";
    }
    // The curve itself: about +0.69 dB near 1 kHz (what the -0.691 offset
    // cancels), about +4 dB in the treble, and a steep cut in the deep bass.
    EXPECT_NEAR(measuredWeightingGainDb(997.0, 48000.0), 0.691, 0.02);
    EXPECT_NEAR(measuredWeightingGainDb(10000.0, 48000.0), 4.0, 0.1);
    EXPECT_LT(measuredWeightingGainDb(20.0, 48000.0), -10.0);
}

// Full-scale 997 Hz on both channels reads 0 LUFS; -18 dBFS reads -18; the
// integrated value converges to the same.
TEST(LoudnessMeter, SineReadsItsLevelAtCommonRates)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double dbfs : { 0.0, -18.0 })
        {
            LoudnessRig rig(fs);
            playSine(rig, 997.0, { { 3.0, dbfs } });
            EXPECT_NEAR(rig.meter.momentary(), dbfs, 0.03) << fs << " " << dbfs;
            EXPECT_NEAR(rig.meter.shortTerm(), dbfs, 0.03) << fs << " " << dbfs;
            EXPECT_NEAR(rig.meter.integrated(), dbfs, 0.05) << fs << " " << dbfs;
        }
}

// EBU Tech 3341 minimum requirements, cases 1 to 5 (stereo 1 kHz sine at 48 kHz).
TEST(LoudnessMeter, EbuMinimumRequirementSteadyAndGatedCases)
{
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        bool checkWindows;
    };
    const std::vector<Case> cases = {
        { "case 1: 20 s at -23", { { 20.0, -23.0 } }, true },
        { "case 2: 20 s at -33", { { 20.0, -33.0 } }, true },
        { "case 3: relative gate", { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, false },
        { "case 4: both gates",
          { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } },
          false },
        { "case 5: -26/-20/-26", { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, false },
    };
    for (const auto& c : cases)
    {
        LoudnessRig rig(48000.0);
        playSine(rig, 1000.0, c.segments);
        const double expected = c.segments.size() == 1 ? c.segments[0].dbfs : -23.0;
        EXPECT_NEAR(rig.meter.integrated(), expected, 0.1) << c.name;
        if (c.checkWindows)
        {
            EXPECT_NEAR(rig.meter.momentary(), expected, 0.1) << c.name;
            EXPECT_NEAR(rig.meter.shortTerm(), expected, 0.1) << c.name;
        }
    }
}

// EBU Tech 3341 cases 9 and 12: a level pattern as long as the window reads
// -23 LUFS at every moment once the window is full.
TEST(LoudnessMeter, EbuMinimumRequirementWindowCases)
{
    {
        LoudnessRig rig(48000.0);
        std::vector<Segment> pattern;
        for (int i = 0; i < 5; ++i)
        {
            pattern.push_back({ 1.34, -20.0 });
            pattern.push_back({ 1.66, -30.0 });
        }
        float lowest = 100.0f, highest = -100.0f;
        playSine(rig, 1000.0, pattern, [&](std::int64_t n) {
            if (n >= 3 * 48000 && n % 240 == 0)
            {
                lowest = std::min(lowest, rig.meter.shortTerm());
                highest = std::max(highest, rig.meter.shortTerm());
            }
        });
        EXPECT_NEAR(lowest, -23.0f, 0.1f) << "short-term, case 9";
        EXPECT_NEAR(highest, -23.0f, 0.1f) << "short-term, case 9";
    }
    {
        LoudnessRig rig(48000.0);
        std::vector<Segment> pattern;
        for (int i = 0; i < 25; ++i)
        {
            pattern.push_back({ 0.18, -20.0 });
            pattern.push_back({ 0.22, -30.0 });
        }
        float lowest = 100.0f, highest = -100.0f;
        playSine(rig, 1000.0, pattern, [&](std::int64_t n) {
            if (n >= 48000 && n % 48 == 0)
            {
                lowest = std::min(lowest, rig.meter.momentary());
                highest = std::max(highest, rig.meter.momentary());
            }
        });
        EXPECT_NEAR(lowest, -23.0f, 0.1f) << "momentary, case 12";
        EXPECT_NEAR(highest, -23.0f, 0.1f) << "momentary, case 12";
    }
}

// -20 LUFS for 10 s, then -40 LUFS for 10 s: the relative gate (near -33)
// removes the quiet part.
TEST(LoudnessMeter, RelativeGateRemovesQuietPart)
{
    LoudnessRig rig(48000.0);
    playSine(rig, 1000.0, { { 10.0, -20.0 }, { 10.0, -40.0 } });
    EXPECT_NEAR(rig.meter.integrated(), -20.0, 0.1);
    EXPECT_NEAR(rig.meter.momentary(), -40.0, 0.05);
}

TEST(LoudnessMeter, SilenceAndStartUpReadMinus100)
{
    LoudnessMeter meter;
    meter.prepare(48000.0);
    EXPECT_EQ(meter.momentary(), -100.0f);
    EXPECT_EQ(meter.shortTerm(), -100.0f);
    EXPECT_EQ(meter.integrated(), -100.0f);

    // A loud signal does not show before 400 ms (momentary) and 3 s (short-term).
    for (int i = 0; i < meter.momentaryLength() - 1; ++i)
        meter.push(1.0);
    EXPECT_EQ(meter.momentary(), -100.0f);
    meter.push(1.0);
    EXPECT_NEAR(meter.momentary(), -0.691f, 1e-4f);
    EXPECT_EQ(meter.shortTerm(), -100.0f);

    LoudnessMeter silent;
    silent.prepare(48000.0);
    for (int i = 0; i < 4 * 48000; ++i)
        silent.push(0.0);
    EXPECT_EQ(silent.momentary(), -100.0f);
    EXPECT_EQ(silent.shortTerm(), -100.0f);
    EXPECT_EQ(silent.integrated(), -100.0f) << "every block is below the absolute gate";
    EXPECT_FALSE(silent.integratedDirty());
}

TEST(LoudnessMeter, BadEnergiesEnterAsZeroAndReadoutsStayInRange)
{
    LoudnessMeter meter;
    meter.prepare(8000.0);
    const double bad[] = { std::nan(""), INFINITY, -INFINITY, -1.0, 0.0 };
    for (int i = 0; i < 4 * 8000; ++i)
        meter.push(bad[i % 5]);
    EXPECT_EQ(meter.momentary(), -100.0f);
    EXPECT_EQ(meter.integrated(), -100.0f);

    for (int i = 0; i < 4 * 8000; ++i)
        meter.push(1.0e12);
    EXPECT_EQ(meter.momentary(), 12.0f) << "capped at +12";
    EXPECT_EQ(meter.shortTerm(), 12.0f);
    EXPECT_EQ(meter.integrated(), 12.0f);
    EXPECT_EQ(meter.binCount(LoudnessMeter::numBins - 1), meter.binCount(LoudnessMeter::numBins - 1));
    EXPECT_GT(meter.binCount(LoudnessMeter::numBins - 1), 0) << "loud blocks clamp into the top bin";
}

// Gating blocks are binned at 0.01 LU from -70 LUFS; exactly -70 passes the
// absolute gate, anything below does not.
TEST(LoudnessMeter, AbsoluteGateAndBinning)
{
    struct Case
    {
        double lufs;
        int bin; // -1: not stored
    };
    const Case cases[] = { { -70.0, 0 }, { -70.02, -1 }, { -23.0, 4700 }, { -22.996, 4700 },
                           { 0.0, 7000 }, { 29.999, 10000 }, { 45.0, 10000 } };
    for (const auto& c : cases)
    {
        LoudnessMeter meter;
        meter.prepare(8000.0);
        const double energy = std::pow(10.0, (c.lufs + 0.691) / 10.0) * (1.0 + 1e-12);
        for (int i = 0; i < meter.momentaryLength(); ++i)
            meter.push(energy);
        std::int64_t stored = 0;
        for (int b = 0; b < LoudnessMeter::numBins; ++b)
            stored += meter.binCount(b);
        if (c.bin < 0)
        {
            EXPECT_EQ(stored, 0) << c.lufs;
            EXPECT_EQ(meter.integrated(), -100.0f) << c.lufs;
        }
        else
        {
            EXPECT_EQ(stored, 1) << c.lufs;
            EXPECT_EQ(meter.binCount(c.bin), 1) << c.lufs;
            EXPECT_NEAR(meter.integrated(), std::min(c.lufs, 12.0), 1e-4) << c.lufs;
        }
    }
}

// The running windows and the histogram against a brute-force meter over a
// long random stream that wraps the ring many times, with levels spanning the
// gates.
TEST(LoudnessMeter, MatchesBruteForceWindowsAndGating)
{
    const double fs = 8000.0;
    LoudnessMeter meter;
    meter.prepare(fs);
    const int m = meter.momentaryLength(), s = meter.shortTermLength(), hop = meter.hopLength();
    ASSERT_EQ(m, 3200);
    ASSERT_EQ(s, 24000);
    ASSERT_EQ(hop, 800);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> energies;
    std::vector<double> blocks; // mean energies of stored gating blocks
    const int total = 200000;
    double level = 1e-3;
    for (int i = 0; i < total; ++i)
    {
        // A new level every 0.625 s, from -90 to +5 LUFS; loud at the start so
        // that an energy left behind in a window would show later.
        if (i % 5000 == 0)
            level = i == 0 ? 1.0 : std::pow(10.0, (unit(rng) * 95.0 - 90.0) / 10.0);
        double e = level * unit(rng) * 2.0;
        if (i % 9973 == 17)
            e = std::nan("");
        meter.push(e);
        energies.push_back(std::isfinite(e) ? e : 0.0);

        const auto n = (int) energies.size();
        if (n % hop == 0 && n >= m)
        {
            long double sum = 0;
            for (int k = n - m; k < n; ++k)
                sum += energies[(size_t) k];
            const double mean = (double) (sum / m);
            if (10.0 * std::log10(std::max(mean, 1e-18)) - 0.691 >= -70.0)
                blocks.push_back(mean);
        }
        if (n % 1777 == 0 && n >= s)
        {
            long double ms = 0, ss = 0;
            for (int k = n - s; k < n; ++k)
            {
                ss += energies[(size_t) k];
                if (k >= n - m)
                    ms += energies[(size_t) k];
            }
            const auto lufs = [](long double sum, int len) {
                return std::clamp(10.0 * std::log10(std::max((double) (sum / len), 1e-18)) - 0.691, -100.0, 12.0);
            };
            ASSERT_NEAR(meter.momentary(), lufs(ms, m), 5e-5) << "at " << n;
            ASSERT_NEAR(meter.shortTerm(), lufs(ss, s), 5e-5) << "at " << n;
        }
    }

    ASSERT_FALSE(blocks.empty());
    double all = 0;
    for (double b : blocks)
        all += b;
    const double gate = 10.0 * std::log10(all / (double) blocks.size()) - 0.691 - 10.0;
    double kept = 0;
    int keptCount = 0;
    for (double b : blocks)
        if (10.0 * std::log10(b) - 0.691 >= gate)
        {
            kept += b;
            ++keptCount;
        }
    const double reference = 10.0 * std::log10(kept / keptCount) - 0.691;
    // The relative gate works at the 0.01 LU resolution of the bins.
    EXPECT_NEAR(meter.integrated(), reference, 0.02);
}

TEST(LoudnessMeter, ResetStartsAFreshHistory)
{
    LoudnessRig rig(48000.0);
    playSine(rig, 1000.0, { { 4.0, -10.0 } });
    ASSERT_NEAR(rig.meter.integrated(), -10.0, 0.1);
    rig.meter.reset();
    EXPECT_EQ(rig.meter.momentary(), -100.0f);
    EXPECT_EQ(rig.meter.shortTerm(), -100.0f);
    EXPECT_EQ(rig.meter.integrated(), -100.0f);
    EXPECT_EQ(rig.meter.samplesPushed(), 0);
    playSine(rig, 1000.0, { { 4.0, -30.0 } });
    EXPECT_NEAR(rig.meter.integrated(), -30.0, 0.1) << "nothing of the loud history survives";
    EXPECT_NEAR(rig.meter.shortTerm(), -30.0, 0.1);
}

TEST(LoudnessMeter, PushAndReadoutsDoNotAllocateOrLock)
{
    LoudnessRig rig(48000.0);
    std::vector<float> signal(48000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.1f * (float) std::sin(2.0 * pi * 1000.0 * (double) i / 48000.0);
    rezazu::test::ScopedRealtimeCheck check;
    for (float x : signal)
        rig.push(x, x);
    float sink = rig.meter.momentary() + rig.meter.shortTerm() + rig.meter.integrated();
    rig.meter.reset();
    EXPECT_TRUE(std::isfinite(sink));
    EXPECT_TRUE(check.counts().clean());
}

#if REZAZU_HAVE_EBUR128
// An independent meter on a programme-like signal: filtered noise with level
// jumps between loud, quiet and gated-out passages, different on each channel.
TEST(LoudnessMeter, AgreesWithLibebur128OnProgrammeMaterial)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        LoudnessRig rig(fs);
        ebur128_state* ref = ebur128_init(2, (unsigned long) fs, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);
        ASSERT_NE(ref, nullptr);

        std::mt19937 rng(11);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        const double levelsDb[] = { -14, -22, -35, -80, -18, -26, -50, -12, -30, -20 };
        float lowL = 0, lowR = 0;
        std::vector<float> interleaved;
        const int segment = (int) (fs * 3.3);
        for (double db : levelsDb)
        {
            const float a = (float) std::pow(10.0, db / 20.0);
            interleaved.clear();
            for (int i = 0; i < segment; ++i)
            {
                lowL += 0.2f * (noise(rng) - lowL);
                lowR += 0.05f * (noise(rng) - lowR);
                const float l = a * (lowL + 0.3f * noise(rng));
                const float r = a * 0.7f * (lowR * 2.0f + 0.1f * noise(rng));
                rig.push(l, r);
                interleaved.push_back(l);
                interleaved.push_back(r);
            }
            ASSERT_EQ(ebur128_add_frames_float(ref, interleaved.data(), (size_t) segment), EBUR128_SUCCESS);

            double m = 0, s = 0;
            ebur128_loudness_momentary(ref, &m);
            ebur128_loudness_shortterm(ref, &s);
            if (m > -90)
            {
                EXPECT_NEAR(rig.meter.momentary(), m, 0.05) << fs << " after " << db;
            }
            if (s > -90)
            {
                EXPECT_NEAR(rig.meter.shortTerm(), s, 0.05) << fs << " after " << db;
            }
        }
        double integrated = 0;
        ebur128_loudness_global(ref, &integrated);
        EXPECT_NEAR(rig.meter.integrated(), integrated, 0.05) << fs;
        ebur128_destroy(&ref);
    }
}
#endif
