#include "bus/dsp/SweetEq.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using rezazu::bus::SweetEq;
using namespace rezazu::test;

void runBlocks(SweetEq& eq, juce::AudioBuffer<float>& b, int block)
{
    juce::dsp::AudioBlock<float> all(b);
    for (int pos = 0; pos < b.getNumSamples(); pos += block)
        eq.process(all.getSubBlock((size_t) pos, (size_t) std::min(block, b.getNumSamples() - pos)));
}

double db(double gain)
{
    return 20.0 * std::log10(gain);
}

// Band gains per amount, read off each band's own response: the low shelf at
// DC, the dip at its centre, the high shelf at Nyquist.
TEST(SweetEqBands, GainsScaleWithTheAmount)
{
    struct Case
    {
        float amount;
        double low, mid, high, trim;
    };
    const Case cases[] = {
        {1.0f, 2.8, -0.5, 2.1, -0.18},
        {2.0f, 5.6, -1.0, 4.2, -0.36},
        {0.5f, 1.4, -0.25, 1.05, -0.09},
        {0.0f, 0.0, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.amount);
        SweetEq eq;
        eq.prepare(48000.0, true, c.amount * 100.0f);
        // The 76 Hz shelf designed in single precision lands within 0.02 dB.
        EXPECT_NEAR(db(eq.coefficients(SweetEq::lowShelf).getMagnitudeForFrequency(0.0, 48000.0)), c.low, 3e-2);
        EXPECT_NEAR(db(eq.coefficients(SweetEq::peak).getMagnitudeForFrequency(620.0, 48000.0)), c.mid, 1e-3);
        EXPECT_NEAR(db(eq.coefficients(SweetEq::highShelf).getMagnitudeForFrequency(24000.0, 48000.0)), c.high, 1e-3);
        EXPECT_NEAR(db(eq.getTrim()), c.trim, 1e-4);
        EXPECT_EQ(eq.getLastAmount(), c.amount);
    }
}

// The high shelf sits at min(0.49 fs, 6800 Hz); the bands follow the
// framework's cookbook designs at every rate.
TEST(SweetEqBands, FrequenciesFollowTheRate)
{
    const std::pair<double, float> cases[] = {
        {8000.0, 3920.0f},  {11025.0, 5402.25f}, {13000.0, 6370.0f},  {14000.0, 6800.0f}, {44100.0, 6800.0f},
        {48000.0, 6800.0f}, {192000.0, 6800.0f}, {768000.0, 6800.0f}, {4000.0, 3920.0f}, // prepared as 8 kHz
    };
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    for (const auto& [rate, frequency] : cases)
    {
        SCOPED_TRACE(rate);
        EXPECT_FLOAT_EQ(SweetEq::highShelfFrequency(rate), frequency);

        const double fs = std::max(rate, 8000.0);
        SweetEq eq;
        eq.prepare(rate, true, 100.0f);
        const juce::dsp::IIR::Coefficients<float> low(
            Design::makeLowShelf(fs, 76.0f, 0.6f, std::pow(10.0f, 2.8f / 20)));
        const juce::dsp::IIR::Coefficients<float> mid(
            Design::makePeakFilter(fs, 620.0f, 0.55f, std::pow(10.0f, -0.5f / 20)));
        const juce::dsp::IIR::Coefficients<float> high(
            Design::makeHighShelf(fs, frequency, 0.58f, std::pow(10.0f, 2.1f / 20)));
        const juce::dsp::IIR::Coefficients<float>* expected[] = {&low, &mid, &high};
        for (int band = 0; band < 3; ++band)
        {
            const auto& got = eq.coefficients((SweetEq::Band) band).coefficients;
            ASSERT_EQ(got.size(), 5);
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_NEAR(got[i], expected[band]->coefficients[i], 1e-5f) << band << " " << i;
                EXPECT_TRUE(std::isfinite(got[i]));
            }
        }
    }
}

// Measured gain of the whole stage equals the three bands and the trim.
TEST(SweetEqProcess, ResponseIsTheBandsInSeriesWithTheTrim)
{
    for (double f : {30.0, 200.0, 620.0, 3000.0, 12000.0})
    {
        SCOPED_TRACE(f);
        SweetEq eq;
        eq.prepare(48000.0, true, 100.0f);
        const int n = 48000;
        const double w = juce::MathConstants<double>::twoPi * f / 48000.0;
        juce::AudioBuffer<float> b(2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample(ch, i, (float) (0.25 * std::sin(w * i)));
        runBlocks(eq, b, 480);

        double expected = eq.getTrim();
        for (int band = 0; band < 3; ++band)
            expected *= eq.coefficients((SweetEq::Band) band).getMagnitudeForFrequency(f, 48000.0);
        const auto fit = fitSine(b.getReadPointer(1), n - 4800, 4800, w);
        EXPECT_NEAR(db(fit.amplitude / 0.25), db(expected), 2e-3);
    }
}

TEST(SweetEqProcess, ZeroAmountPassesUnchangedAfterItsGlide)
{
    SweetEq eq;
    eq.prepare(48000.0, true, 100.0f);
    eq.setParameters(true, 0.0f);
    auto in = programme(9600, 48000.0, 0.7f);
    auto out = in;
    runBlocks(eq, out, 480);
    EXPECT_EQ(eq.getMix(), 0.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 2880; i < 9600; ++i)
            ASSERT_EQ(out.getSample(ch, i), in.getSample(ch, i)) << i;
        // Still fading before 60 ms.
        double diff = 0.0;
        for (int i = 0; i < 2880; ++i)
            diff += std::abs(out.getSample(ch, i) - in.getSample(ch, i));
        EXPECT_GT(diff, 0.0);
    }
}

TEST(SweetEqProcess, SwitchingOffFadesLinearlyOverSixtyMilliseconds)
{
    SweetEq eq;
    eq.prepare(48000.0, true, 100.0f);
    EXPECT_EQ(eq.getMix(), 1.0f);
    eq.setParameters(false, 100.0f);
    juce::AudioBuffer<float> b(2, 720);
    b.clear();
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    for (float e : expected)
    {
        eq.process(juce::dsp::AudioBlock<float>(b));
        EXPECT_NEAR(eq.getMix(), e, 1e-4f);
    }
    // Off leaves the signal untouched.
    auto in = programme(960, 48000.0, 0.5f);
    auto out = in;
    runBlocks(eq, out, 960);
    for (int i = 0; i < 960; ++i)
        ASSERT_EQ(out.getSample(0, i), in.getSample(0, i));
}

TEST(SweetEqProcess, GlideRecomputesEveryThirtyTwoSamples)
{
    SweetEq eq;
    eq.prepare(48000.0, true, 100.0f);
    const int before = eq.coefficientUpdates();
    eq.setParameters(true, 200.0f);
    juce::AudioBuffer<float> b(2, 480);
    b.clear();
    for (int block = 0; block < 10; ++block) // 100 ms: the 60 ms glide and rest
        eq.process(juce::dsp::AudioBlock<float>(b));
    EXPECT_EQ(eq.coefficientUpdates() - before, 90);
    EXPECT_EQ(eq.getLastAmount(), 2.0f);
    EXPECT_EQ(eq.getAmount(), 2.0f);

    // At rest nothing is recomputed.
    for (int block = 0; block < 10; ++block)
        eq.process(juce::dsp::AudioBlock<float>(b));
    EXPECT_EQ(eq.coefficientUpdates() - before, 90);
}

TEST(SweetEqBlocks, SameOutputWhateverTheSplitAtRest)
{
    const int n = 24000;
    auto source = programme(n, 44100.0, 1.0f);
    SweetEq a, b;
    a.prepare(44100.0, true, 150.0f);
    b.prepare(44100.0, true, 150.0f);

    // The on/off fades run per sample, so they may cross block edges.
    auto whole = source;
    auto split = source;
    juce::dsp::AudioBlock<float> wb(whole), sb(split);
    int pos = 0;
    for (int len : randomSplits(n, 512, 4))
    {
        b.setParameters(pos < 8000 || pos > 16000, 150.0f);
        b.process(sb.getSubBlock((size_t) pos, (size_t) len));
        pos += len;
    }
    // The same switch points, one sample at a time.
    for (int i = 0; i < n; ++i)
    {
        a.setParameters(i < 8000 || i > 16000, 150.0f);
        a.process(wb.getSubBlock((size_t) i, 1));
    }

    // Switch times differ between the two runs by less than one random block,
    // so compare away from the fades: the filters ran on every sample in both,
    // so after the fade back in the outputs meet again exactly.
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 7000; ++i)
            ASSERT_EQ(whole.getSample(ch, i), split.getSample(ch, i)) << i;
        for (int i = 19200; i < n; ++i)
            ASSERT_EQ(whole.getSample(ch, i), split.getSample(ch, i)) << i;
    }
}
} // namespace
