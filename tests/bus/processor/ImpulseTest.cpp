/*
 * Follows the master-chain impulse from its embedded bytes to the convolution that plays it. The
 * decoded response and the rate reported with it go through resampleImpulse to the host rate, and
 * the result is handed to StereoConvolution. The tests check these stages in that order: file
 * format and decay, frequency response, resampler delay and length, then the finished convolution
 * against JUCE's own. A failure in an early test can therefore explain failures in the later ones.
 */
#include "ImpulseResources.h"
#include "bus/dsp/StereoConvolution.h"
#include "bus/processor/ImpulseResampler.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <random>

TEST(BusImpulse, EmbeddedFileIsTheStereoFloatResponse)
{
    const auto r = rezazu::impulse::find("DuzavuRevMasterChainStereoIR96.wav");
    ASSERT_NE(r.data, nullptr);
    // 4096 frames of 2 channels at 4 bytes each make 32768 bytes, which leaves 44 for the header.
    EXPECT_EQ(r.size, 32812u);
    EXPECT_EQ(rezazu::impulse::find("missing.wav").data, nullptr);
    EXPECT_EQ(rezazu::impulse::find(nullptr).size, 0u);

    // WAV header fields are little-endian, so the low byte comes first: bytes 3 and 0 at offset 20
    // combine to 3.
    const auto* bytes = static_cast<const unsigned char*>(r.data);
    EXPECT_EQ(std::memcmp(bytes, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 8, "WAVE", 4), 0);
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), 3);  // IEEE float
    EXPECT_EQ(bytes[22] | (bytes[23] << 8), 2);  // channels
    EXPECT_EQ(bytes[34] | (bytes[35] << 8), 32); // bits

    // Starts at zero so that the 96000 checked below can only have come from the call.
    double rate = 0.0;
    const auto ir = rezazu::bus::readMasterChainImpulse(rate);
    EXPECT_EQ(rate, 96000.0);
    ASSERT_EQ(ir.getNumChannels(), 2);
    ASSERT_EQ(ir.getNumSamples(), 4096);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* d = ir.getReadPointer(ch);
        float peak = 0.0f;
        // A silent channel never exceeds the starting peak of 0 and leaves -1 here, which fails
        // the check instead of passing as a peak at sample 0.
        int at = -1;
        for (int i = 0; i < 4096; ++i)
            if (std::abs(d[i]) > peak)
            {
                peak = std::abs(d[i]);
                at = i;
            }
        // With the peak on the first sample the response adds no delay of its own. The level
        // window below starts at sample 1 because the peak would raise the reference and make the
        // decay easier to pass. The factor 0.05 asks for about 26 dB.
        EXPECT_EQ(at, 0);
        // A decaying tail: the last quarter is far below the second.
        EXPECT_LT(ir.getRMSLevel(ch, 3072, 1024), 0.05f * ir.getRMSLevel(ch, 1, 1023));
    }
}

TEST(BusImpulse, MasterChainResponseIsNearFlatWithAGentleTiltAndMatchedChannels)
{
    // A console master chain: within +-1 dB from 20 Hz to 20 kHz, a little
    // warmer at the bottom than at the top, and the two channels within
    // 0.3 dB of each other everywhere.
    double rate = 0.0;
    const auto ir = rezazu::bus::readMasterChainImpulse(rate);
    ASSERT_EQ(ir.getNumSamples(), 4096);
    // Evaluates the Fourier sum at one frequency, which need not fall on an FFT bin. The sum of
    // squares is a power, hence 10 and not 20 times the logarithm. A lone sample of 1.0 at n = 0
    // gives re = 1, im = 0 and so 0 dB.
    auto levelDb = [&](int ch, double frequency)
    {
        double re = 0.0, im = 0.0;
        const float* d = ir.getReadPointer(ch);
        for (int n = 0; n < ir.getNumSamples(); ++n)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * n / rate;
            re += d[n] * std::cos(phase);
            im -= d[n] * std::sin(phase);
        }
        return 10.0 * std::log10(re * re + im * im);
    };
    double worstSpread = 0.0;
    // Semitone steps: 120 points, the last near 19.3 kHz, since the next would be 20480 Hz.
    for (double f = 20.0; f <= 20000.0; f *= std::pow(2.0, 1.0 / 12.0))
    {
        const double left = levelDb(0, f), right = levelDb(1, f);
        EXPECT_LT(std::abs(left), 1.0) << f << " Hz";
        EXPECT_LT(std::abs(right), 1.0) << f << " Hz";
        worstSpread = std::max(worstSpread, std::abs(left - right));
    }
    EXPECT_LT(worstSpread, 0.3);
    for (int ch = 0; ch < 2; ++ch)
    {
        // The limits above would also accept a perfectly flat response, so the tilt is checked
        // separately.
        EXPECT_GT(levelDb(ch, 40.0), levelDb(ch, 1000.0) + 0.1);
        EXPECT_LT(levelDb(ch, 16000.0), levelDb(ch, 1000.0) - 0.2);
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
    // When the rate changes, the length is the source length times target / 96000, rounded up,
    // plus twice the delay plus 1. At 44100 Hz that is 1881.6, so 1882 + 130 + 1 = 2013. At the
    // source's own rate nothing is added.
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

// The impulse stage's own convolution gives what the framework's zero-latency
// convolution gives for the master-chain response, at the host rates that
// resample it and at its own rate, whatever the calls' lengths.
TEST(BusImpulse, ConvolutionMatchesTheFrameworkConvolution)
{
    double sourceRate = 96000.0;
    const auto source = rezazu::bus::readMasterChainImpulse(sourceRate);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        auto response = rezazu::bus::resampleImpulse(source, sourceRate, rate).buffer;

        juce::dsp::Convolution reference;
        // JUCE gets its own copy because it takes the buffer over and the response is needed again
        // below. Trimming and normalising are off, as either would alter the response and the
        // comparison. Loading before prepare has the response in place for the first block.
        reference.loadImpulseResponse(juce::AudioBuffer<float>(response), rate, juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        reference.prepare({rate, 512, 2});
        reference.reset();
        rezazu::dsp::StereoConvolution own;
        own.prepare(response, 256);

        const int length = 20000;
        juce::AudioBuffer<float> a(2, length);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                a.setSample(ch, i, u(rng));
        // Copied before the loop because both convolutions overwrite their input.
        juce::AudioBuffer<float> b(a);

        // The lengths run above and below the 256 given to prepare and never exceed the 512
        // promised to JUCE. A round covers 1330 samples, so after 15 rounds the last call is cut
        // to 50.
        const int calls[] = {480, 512, 37, 1, 300};
        for (int pos = 0, i = 0; pos < length; ++i)
        {
            const int n = juce::jmin(calls[i % 5], length - pos);
            float* pointers[2] = {a.getWritePointer(0, pos), a.getWritePointer(1, pos)};
            juce::dsp::AudioBlock<float> block(pointers, 2, (size_t) n);
            reference.process(juce::dsp::ProcessContextReplacing<float>(block));
            own.process(b.getWritePointer(0, pos), b.getWritePointer(1, pos), n);
            pos += n;
        }
        float worst = 0.0f, level = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                worst = juce::jmax(worst, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
                level = juce::jmax(level, std::abs(a.getSample(ch, i)));
            }
        // Two silent outputs would agree perfectly, so a real signal is required before the
        // difference means anything.
        EXPECT_GT(level, 0.05f);
        EXPECT_LT(worst, 1.0e-5f);
    }
}
