// The PRE's oversamplers: the factor per host rate, whole-sample latency and
// a transparent round trip in the audio band.
#include "pre/dsp/PreOversampling.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rezazu::pre;

TEST(PreOversampling, FactorByRate)
{
    // Rates sit on both sides of each switch: 88199 still gives 8 and 88200 gives 4, 176399 gives
    // 4 and 176400 gives 2. Very low rates and NaN fall to 8, very high ones stay at 2.
    const std::pair<double, int> cases[] = {{4000.0, 8},   {44100.0, 8},  {48000.0, 8},  {88199.0, 8},
                                            {88200.0, 4},  {96000.0, 4},  {176399.0, 4}, {176400.0, 2},
                                            {192000.0, 2}, {768000.0, 2}, {1.0e7, 2},    {NAN, 8}};
    for (const auto& [rate, factor] : cases)
    {
        EXPECT_EQ(oversamplingFactorFor(rate), factor) << rate;
        auto os = makePreOversampler(2, rate, 512);
        EXPECT_EQ((int) os->getOversamplingFactor(), factor) << rate;
    }
    EXPECT_EQ(oversamplingStagesFor(8), 3);
    EXPECT_EQ(oversamplingStagesFor(4), 2);
    EXPECT_EQ(oversamplingStagesFor(2), 1);
}

TEST(PreOversampling, RoundTripIsAWholeSampleDelayAndTransparent)
{
    // One rate for each factor: 8, 4 and 2.
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE(rate);
        auto os = makePreOversampler(1, rate, 256);
        const float latency = os->getLatencyInSamples();
        // Compared without tolerance, so a fractional latency fails even when close to a whole
        // number.
        EXPECT_EQ(latency, std::round(latency));

        const double w = 2.0 * 3.141592653589793 * 1000.0 / rate;
        juce::AudioBuffer<float> b(1, 256 * 80);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(0, i, (float) std::sin(w * i));
        juce::dsp::AudioBlock<float> all(b);
        for (int pos = 0; pos < b.getNumSamples(); pos += 256)
        {
            auto sub = all.getSubBlock((size_t) pos, 256);
            os->processSamplesUp(juce::dsp::AudioBlock<const float>(sub));
            os->processSamplesDown(sub);
        }
        // Forty periods of the 1 kHz tone, taken from the end so that the filters' start-up is
        // left out: at 96 kHz that is 96 x 40 = 3840 of the 20480 samples. At 44.1 kHz the period
        // is rounded to 44 samples, so the window falls slightly short of forty.
        const int count = (int) std::lround(rate / 1000.0) * 40;
        const auto fit = rezazu::test::fitSine(b.getReadPointer(0), b.getNumSamples() - count, count, w);
        EXPECT_NEAR(fit.amplitude, 1.0, 0.01);
        EXPECT_NEAR(fit.delay, latency, 0.05);
    }
}
