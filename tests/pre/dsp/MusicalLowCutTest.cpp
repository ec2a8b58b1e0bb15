// The musical low cut: measured responses of the three slopes against their
// designs, the -3 dB points and slopes per octave, the legacy frequencies,
// the glide and the declicking of every switch.
#include "pre/dsp/MusicalLowCut.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using rezazu::dsp::MusicalLowCut;
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

/** |H| in dB of the designs as they are defined, in double. */
double designResponseDb(int slope, double f, double at)
{
    const std::complex<double> z = std::polar(1.0, 2.0 * pi * at / fs);
    const auto zi = 1.0 / z, zi2 = zi * zi;
    auto biquad = [&](double b0, double b1, double b2, double a1, double a2)
    { return (b0 + b1 * zi + b2 * zi2) / (1.0 + a1 * zi + a2 * zi2); };
    std::complex<double> h;
    if (slope == 0)
    {
        const double r = std::tan(pi * f / fs), a = 1.0 / (r + 1.0);
        const double w = 2.0 * pi * 1.45 * f / fs, alpha = std::sin(w) / 1.7, g = std::pow(10.0, 1.5 / 40.0);
        const double a0 = 1.0 + alpha / g;
        h = biquad(a, -a, 0.0, (r - 1.0) * a, 0.0) * biquad((1 + alpha * g) / a0, -2 * std::cos(w) / a0,
                                                            (1 - alpha * g) / a0, -2 * std::cos(w) / a0,
                                                            (1 - alpha / g) / a0);
    }
    else
    {
        const double q = slope == 2 ? 1.0 / std::sqrt(3.0) : 1.05;
        const double r = std::tan(pi * (slope == 2 ? 0.7861514 * f : f) / fs);
        const double t = 1.0 / (r * r + r / q + 1.0);
        h = biquad(t, -2 * t, t, 2 * (r * r - 1) * t, (r * r - r / q + 1) * t);
    }
    return 20.0 * std::log10(std::abs(h));
}

/** The low cut's steady-state gain in dB for a sine at `at` Hz. */
double measuredDb(int slope, float frequency, double at)
{
    MusicalLowCut cut;
    cut.prepare(fs, 1);
    const int settle = (int) (fs * 1.5), n = settle + (int) std::lround(fs / at) * 40;
    std::vector<float> x((size_t) n);
    const double w = 2.0 * pi * at / fs;
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin(w * i);
    float* p[1] = {x.data()};
    cut.process(p, 1, n, 1.0f, frequency, 0, slope);
    const auto fit = rezazu::test::fitSine(x.data(), settle, n - settle, w);
    return 20.0 * std::log10(fit.amplitude);
}

/** The frequency where the design is 3 dB down, by bisection. */
double designMinus3(int slope, double f)
{
    double lo = f / 8, hi = f * 4;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = std::sqrt(lo * hi);
        (designResponseDb(slope, f, mid) < -3.0103 ? lo : hi) = mid;
    }
    return lo;
}

std::vector<float> lowSine(int n, float level = 0.8f, double hz = 31.0)
{
    std::vector<float> x((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = level * (float) std::sin(2.0 * pi * hz * i / fs);
    return x;
}

float largestStep(const std::vector<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int i = std::max(from, 1); i < to; ++i)
        step = std::max(step, std::abs(x[(size_t) i] - x[(size_t) i - 1]));
    return step;
}
} // namespace

TEST(MusicalLowCut, MeasuredResponsesFollowTheDesigns)
{
    for (int slope = 0; slope < 3; ++slope)
        for (float f : {20.0f, 90.0f, 400.0f})
            for (double at : {0.25 * f, 0.5 * f, 0.9 * f, 1.0 * f, 1.45 * f, 2.0 * f, 8.0 * f})
                EXPECT_NEAR(measuredDb(slope, f, at), designResponseDb(slope, f, at), 0.05)
                    << slope << " " << f << " " << at;
}

TEST(MusicalLowCut, CornersAndSlopesPerOctave)
{
    constexpr double f = 100.0;
    // Bessel: -3 dB at the set frequency itself; 12 dB/oct: the corner sits
    // below it (Q 1.05 rises a little first); 6 dB/oct: the first-order
    // corner shifted by the bell.
    EXPECT_NEAR(designMinus3(2, f), f, 0.01 * f);
    EXPECT_NEAR(designMinus3(1, f), 0.770 * f, 0.01 * f);
    for (int slope = 0; slope < 3; ++slope)
    {
        SCOPED_TRACE(slope);
        const double corner = designMinus3(slope, f);
        EXPECT_NEAR(measuredDb(slope, (float) f, corner), -3.0103, 0.05);
        // Far below the corner each octave loses 6 or 12 dB.
        const double perOctave = measuredDb(slope, (float) f, f / 8) - measuredDb(slope, (float) f, f / 16);
        EXPECT_NEAR(perOctave, slope == 0 ? 6.0 : 12.0, slope == 0 ? 0.2 : 0.3);
        // Far above it the signal passes.
        EXPECT_NEAR(measuredDb(slope, (float) f, 20.0 * f), 0.0, 0.05);
    }
}

TEST(MusicalLowCut, FrequencyFromTheParametersAndTheLegacyTable)
{
    struct Case
    {
        float enabled, frequency;
        int legacy;
        bool on;
        float hz;
    };
    const Case cases[] = {
        {0.0f, 90.0f, 3, true, 50.0f},   // legacy "50 Hz" alone
        {0.0f, 90.0f, 12, true, 400.0f}, // legacy "400 Hz"
        {1.0f, 10.0f, 0, true, 20.0f},   // continuous 10 Hz: designed at 20
        {1.0f, 900.0f, 5, true, 400.0f}, // continuous wins over legacy, clamped
        {0.0f, 90.0f, 0, false, 50.0f},  // off; "OFF" stands for 50 Hz
        {0.0f, 90.0f, -4, false, 50.0f}, // legacy index clamped
        {0.0f, 90.0f, 99, true, 400.0f}, // legacy index clamped
        {1.0f, NAN, 0, true, 50.0f},     // a non-finite frequency
    };
    for (const auto& c : cases)
    {
        MusicalLowCut cut;
        cut.prepare(fs, 2);
        std::vector<float> l(64, 0.1f), r(64, 0.1f);
        float* p[2] = {l.data(), r.data()};
        cut.process(p, 2, 64, c.enabled, c.frequency, c.legacy, 1);
        EXPECT_EQ(cut.isEnabled(), c.on) << c.legacy << " " << c.frequency;
        EXPECT_EQ(cut.targetFrequencyHz(), c.hz) << c.legacy << " " << c.frequency;
        if (c.on)
        {
            EXPECT_EQ(cut.designFrequency(), c.hz);
        }
    }
}

TEST(MusicalLowCut, GlideMovesGeometricallyEverySixteenSamplesAndLandsExactly)
{
    MusicalLowCut cut;
    cut.prepare(fs, 1);
    float x = 0.0f;
    float* p[1] = {&x};
    cut.process(p, 1, 1, 1.0f, 20.0f, 0, 1);
    ASSERT_EQ(cut.designFrequency(), 20.0f);

    std::vector<float> design;
    for (int i = 0; i < 48000; ++i)
    {
        cut.process(p, 1, 1, 1.0f, 400.0f, 0, 1);
        design.push_back(cut.designFrequency());
    }
    // New designs exactly every 16 samples, never overshooting, each one
    // taking the same fraction of the remaining distance in the log domain.
    std::vector<size_t> changes;
    for (size_t i = 1; i < design.size(); ++i)
    {
        ASSERT_LE(design[i], 400.0f);
        ASSERT_GE(design[i], design[i - 1]);
        if (design[i] != design[i - 1])
            changes.push_back(i);
    }
    ASSERT_GT(changes.size(), 20u);
    const double keep = std::exp(-16.0 / (0.022 * fs)); // share of the log distance left per step
    for (size_t c = 1; c < changes.size(); ++c)
    {
        EXPECT_EQ(changes[c] - changes[c - 1], 16u) << c;
        const double before = std::log(400.0 / design[changes[c - 1]]);
        const double after = std::log(400.0 / design[changes[c]]);
        if (after > 1e-4)
        {
            EXPECT_NEAR(after / before, keep, 1e-3) << c;
        }
    }
    EXPECT_EQ(design.back(), 400.0f);
    // 22 ms time constant: about two thirds of the way (in octaves) after 22 ms.
    const double octavesLeft = std::log2(400.0 / design[(size_t) (0.022 * fs)]);
    EXPECT_NEAR(octavesLeft / std::log2(400.0 / 20.0), std::exp(-1.0), 0.03);
}

TEST(MusicalLowCut, SwitchesNeverStepTheOutput)
{
    // A loud 31 Hz tone through a 200 Hz cut: filtered and unfiltered differ
    // by most of the signal, so any switch without the bridge would jump.
    struct Switch
    {
        const char* name;
        float enabledBefore, enabledAfter;
        int slopeBefore, slopeAfter;
    };
    const Switch switches[] = {
        {"on to off", 1.0f, 0.0f, 1, 1},           {"off to on", 0.0f, 1.0f, 1, 1},
        {"12 to 6 dB/oct", 1.0f, 1.0f, 1, 0},      {"6 to Bessel", 1.0f, 1.0f, 0, 2},
        {"Bessel to 12 dB/oct", 1.0f, 1.0f, 2, 1},
    };
    const int n = 48000, at = 24000 + 311; // switch near a peak of the tone
    const auto source = lowSine(n);
    const float sourceStep = largestStep(source, 1, n);
    for (const auto& s : switches)
    {
        SCOPED_TRACE(s.name);
        MusicalLowCut cut;
        cut.prepare(fs, 1);
        auto x = source;
        for (int pos = 0; pos < n; pos += 100)
        {
            const bool after = pos >= at - at % 100;
            float* p[1] = {x.data() + pos};
            cut.process(p, 1, std::min(100, n - pos), after ? s.enabledAfter : s.enabledBefore, 200.0f, 0,
                        after ? s.slopeAfter : s.slopeBefore);
        }
        // The output continues from its last sample: the filter that takes
        // over starts from cleared memories and settles within a millisecond
        // or so, but nothing jumps by more than a small part of the gap the
        // switch opens between the old and the new path.
        const int switchAt = at - at % 100;
        EXPECT_LT(largestStep(x, switchAt - 50, switchAt + 200), std::max(1.5f * sourceStep, 0.04f * 0.8f));
        EXPECT_LT(std::abs(x[(size_t) switchAt] - x[(size_t) switchAt - 1]), 1.5f * sourceStep);
        if (s.enabledAfter < 0.5f)
        {
            // Off: the output converges on the unfiltered signal (18 ms).
            EXPECT_NEAR(x[(size_t) switchAt + 12000], source[(size_t) switchAt + 12000], 1e-4f);
        }
    }
}

TEST(MusicalLowCut, FirstConfigurationIsNotBridged)
{
    MusicalLowCut filtered;
    filtered.prepare(fs, 1);
    auto x = lowSine(4800);
    float* p[1] = {x.data()};
    filtered.process(p, 1, 4800, 1.0f, 200.0f, 0, 1);
    EXPECT_EQ(filtered.offsetOf(0), 0.0f);
    // The first sample is the filter's own first output: b0 times the input.
    EXPECT_FLOAT_EQ(x[1] / lowSine(4800)[1], filtered.section(0, 0).b0);
}

TEST(MusicalLowCut, MonoRunsTheFirstChannelOnlyAndKeepsBothDesignsEqual)
{
    MusicalLowCut cut;
    cut.prepare(fs, 1);
    auto a = lowSine(2400), b = lowSine(2400);
    float* p[2] = {a.data(), b.data()};
    cut.process(p, 2, 2400, 1.0f, 300.0f, 0, 0);
    EXPECT_EQ(b, lowSine(2400));
    EXPECT_NE(a, lowSine(2400));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(cut.section(0, i).b0, cut.section(1, i).b0);
        EXPECT_EQ(cut.section(0, i).a1, cut.section(1, i).a1);
        EXPECT_EQ(cut.section(0, i).a2, cut.section(1, i).a2);
    }
}

TEST(MusicalLowCut, SameOutputWhateverTheBlockSize)
{
    const auto source = lowSine(30000, 0.7f, 55.0);
    std::vector<float> whole = source;
    {
        MusicalLowCut cut;
        cut.prepare(fs, 1);
        float* p[1] = {whole.data()};
        cut.process(p, 1, 10000, 1.0f, 80.0f, 0, 2);
        p[0] += 10000;
        cut.process(p, 1, 20000, 1.0f, 300.0f, 0, 2);
    }
    std::vector<float> split = source;
    MusicalLowCut cut;
    cut.prepare(fs, 1);
    int pos = 0;
    for (int size : rezazu::test::randomSplits(10000, 512, 3))
    {
        float* p[1] = {split.data() + pos};
        cut.process(p, 1, size, 1.0f, 80.0f, 0, 2);
        pos += size;
    }
    // A new frequency arrives with a block; the glide's 16-sample grid runs
    // on regardless of how the blocks are cut.
    for (int size : rezazu::test::randomSplits(20000, 512, 4))
    {
        float* p[1] = {split.data() + pos};
        cut.process(p, 1, size, 1.0f, 300.0f, 0, 2);
        pos += size;
    }
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(whole[i], split[i]) << i;
}
