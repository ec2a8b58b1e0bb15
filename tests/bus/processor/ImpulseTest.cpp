#include "ImpulseResources.h"
#include "bus/processor/ImpulseResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(BusImpulse, EmbeddedFileIsTheStereoFloatResponse)
{
    const auto r = rezazu::impulse::find("DuzavuRevMasterChainStereoIR96.wav");
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.size, 32812u);
    EXPECT_EQ(rezazu::impulse::find("missing.wav").data, nullptr);
    EXPECT_EQ(rezazu::impulse::find(nullptr).size, 0u);

    const auto* bytes = static_cast<const unsigned char*>(r.data);
    EXPECT_EQ(std::memcmp(bytes, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 8, "WAVE", 4), 0);
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), 3);  // IEEE float
    EXPECT_EQ(bytes[22] | (bytes[23] << 8), 2);  // channels
    EXPECT_EQ(bytes[34] | (bytes[35] << 8), 32); // bits

    double rate = 0.0;
    const auto ir = rezazu::bus::readMasterChainImpulse(rate);
    EXPECT_EQ(rate, 96000.0);
    ASSERT_EQ(ir.getNumChannels(), 2);
    ASSERT_EQ(ir.getNumSamples(), 4096);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* d = ir.getReadPointer(ch);
        float peak = 0.0f;
        int at = -1;
        for (int i = 0; i < 4096; ++i)
            if (std::abs(d[i]) > peak)
            {
                peak = std::abs(d[i]);
                at = i;
            }
        EXPECT_EQ(at, 0);
        // A decaying tail: the last quarter is far below the second.
        EXPECT_LT(ir.getRMSLevel(ch, 3072, 1024), 0.05f * ir.getRMSLevel(ch, 1, 1023));
    }
}

TEST(BusImpulse, ResamplerArithmetic)
{
    juce::AudioBuffer<float> source(2, 4096);
    source.clear();
    source.setSample(0, 0, 1.0f);
    source.setSample(1, 0, 0.5f);
    struct Case
    {
        double target;
        int delay;
        int length;
    };
    const Case cases[] = {
        {96000.0, 0, 4096},
        {48000.0, 64, 2048 + 128 + 1},
        {44100.0, 65, (int) std::ceil(4096 / (96000.0 / 44100.0)) + 130 + 1},
        {192000.0, 48, 8192 + 96 + 1},
    };
    for (const auto& c : cases)
    {
        const auto r = rezazu::bus::resampleImpulse(source, 96000.0, c.target);
        EXPECT_EQ(r.delay, c.delay) << c.target;
        EXPECT_EQ(r.buffer.getNumSamples(), c.length) << c.target;
        // The impulse lands at the delay, scaled by the rate ratio's gain rule.
        int at = 0;
        for (int i = 0; i < r.buffer.getNumSamples(); ++i)
            if (std::abs(r.buffer.getSample(0, i)) > std::abs(r.buffer.getSample(0, at)))
                at = i;
        EXPECT_EQ(at, c.delay) << c.target;
        for (int i = 0; i < r.buffer.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(r.buffer.getSample(1, i)));
    }
}
