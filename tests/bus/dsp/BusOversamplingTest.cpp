/*
 * Measures a 4x oversampler made of two half-band stages: its filter designs, latency, passband,
 * image and alias rejection, and independence from block size. Several tests send one channel
 * through roundTrip, which upsamples and then downsamples block by block, and read the result with
 * the sine fit; the rejection tests read single DFT bins instead. The down path reads the buffer
 * that the up path filled, so the two calls belong together, in that order and with the same
 * length. Some tests drive stage(0) and stage(1) directly to isolate one filter or to supply their
 * own 4x signal. The filters carry history between blocks, so the sine and tone measurements use
 * the end of the output, after the start-up transient.
 */
#include "bus/dsp/BusOversampling.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace
{
using rezazu::dsp::BusOversampling;
using Kernel = BusOversampling::Stage::Kernel;
using namespace rezazu::test;

// Runs x (one channel) through a full round trip, block by block.
std::vector<float> roundTrip(BusOversampling& os, const std::vector<float>& x, const std::vector<int>& blocks)
{
    // y is input and output at once: each block is copied in, upsampled from there and overwritten
    // by the downsampled result. The block lengths must not add up to more than x holds, and none
    // may exceed the size os was prepared for.
    std::vector<float> y(x.size());
    size_t pos = 0;
    for (int len : blocks)
    {
        float* in = y.data() + pos;
        std::copy(x.begin() + (long) pos, x.begin() + (long) pos + len, in);
        float* chans[] = {in};
        juce::dsp::AudioBlock<float> block(chans, 1, (size_t) len);
        os.processSamplesUp(juce::dsp::AudioBlock<const float>(block));
        os.processSamplesDown(block);
        pos += (size_t) len;
    }
    return y;
}

// The last block takes the remainder: 1000 samples in blocks of 512 give 512 and 488. The size
// must be positive, or the loop would not end.
std::vector<int> evenBlocks(int total, int size)
{
    std::vector<int> b;
    for (int done = 0; done < total; done += size)
        b.push_back(std::min(size, total - done));
    return b;
}

// The phase is 0 at index 0, as fitSine assumes. It is computed from the index in double, so
// rounding does not build up over a long signal.
std::vector<float> sine(int n, double w)
{
    std::vector<float> x((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin(w * i);
    return x;
}

// The order is the tap count less one. Half the even-index taps are stored, the rest following by
// symmetry: order 118 has 60 even-index taps, hence 30.
struct KernelCase
{
    float width, attenuation;
    int order, storedTaps;
};

TEST(BusOversamplingKernel, OrdersAndTapsFollowTheDesigns)
{
    const KernelCase cases[] = {
        {0.05f, -90.0f, 118, 30},
        {0.06f, -75.0f, 78, 20},
        {0.10f, -80.0f, 50, 13},
        {0.12f, -65.0f, 34, 9},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        const Kernel k(c.width, c.attenuation);
        EXPECT_EQ(k.order, c.order);
        EXPECT_EQ(k.centre, c.order / 2);
        // An odd centre keeps the 0.5 tap away from the even-index taps. Of the two polyphase
        // branches, one then needs the stored taps and the other is a plain delay with a gain.
        EXPECT_EQ(k.centre % 2, 1);
        EXPECT_EQ((int) k.taps.size(), c.storedTaps);
        EXPECT_EQ(k.centreTap, 0.5f);

        // The stored taps are the prototype's even-index taps; the odd ones
        // (apart from the centre) are zero and the prototype is symmetric.
        auto proto = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(c.width, c.attenuation);
        // h points into the coefficients that proto owns, so proto has to stay alive as long as h
        // is read.
        const float* h = proto->getRawCoefficients();
        ASSERT_EQ((int) proto->getFilterOrder(), c.order);
        for (int i = 0; i <= c.order; ++i)
        {
            EXPECT_NEAR(h[i], h[c.order - i], 1e-7f) << i;
            if (i % 2 == 1 && i != k.centre)
            {
                EXPECT_NEAR(h[i], 0.0f, 1e-7f) << i;
            }
        }
        // Compared exactly, since the taps are stored unscaled. For order 118 this covers h[0] to
        // h[58], the even taps ahead of the centre at 59.
        for (int i = 0; i < (int) k.taps.size(); ++i)
            EXPECT_EQ(k.taps[(size_t) i], h[2 * i]);
    }
}

// A symmetric filter delays by half its order at its own rate. Stage 1 runs at twice the host rate
// and stage 2 at four times, so the orders count by 1/4 and 1/8: (118 + 78) / 4 + (50 + 34) / 8 =
// 49 + 10.5 = 59.5. The top-up brings this to a whole number, taking one sample more where the
// missing fraction is below 0.618.
TEST(BusOversamplingLatency, ArithmeticOfTheTopUp)
{
    struct Case
    {
        int o1u, o1d, o2u, o2d;
        float whole, topUp;
    };
    const Case cases[] = {
        {118, 78, 50, 34, 59.5f, 1.5f},     // shipped kernels: e = 0.5 < 0.618, so d = 1.5
        {118, 78, 50, 38, 60.0f, 0.0f},     // whole latency needs no top-up
        {118, 78, 50, 32, 59.25f, 0.75f},   // e = 0.75 is used as it stands
        {118, 78, 50, 33, 59.375f, 0.625f}, // e just above the Thiran limit
        {118, 78, 50, 35, 59.625f, 1.375f}, // e = 0.375
    };
    for (const auto& c : cases)
    {
        const auto [L, d] = BusOversampling::latencyFor(c.o1u, c.o1d, c.o2u, c.o2d);
        EXPECT_FLOAT_EQ(L, c.whole);
        EXPECT_FLOAT_EQ(d, c.topUp);
        EXPECT_FLOAT_EQ(L + d, std::round(L + d));
    }

    // A constructed object must agree with the first row of the table: 59.5 + 1.5 = 61.
    const BusOversampling os(2, 64);
    EXPECT_FLOAT_EQ(os.getLatencyInSamples(), 61.0f);
    EXPECT_FLOAT_EQ(os.getFractionalDelay(), 1.5f);
}

// Latency as group delay of a low sine: the phase of the output against the
// input, at several host rates and block sizes.
TEST(BusOversamplingLatency, LowSineEmergesSixtyOneSamplesLateAtEveryRate)
{
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] = {{44100.0, 441}, {48000.0, 480}, {96000.0, 64}, {192000.0, 1024}, {48000.0, 1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        BusOversampling os(1, c.block);
        // 100 Hz, and a window of whole periods at that rate.
        const double w = juce::MathConstants<double>::twoPi * 100.0 / c.rate;
        const int period = (int) std::lround(c.rate / 100.0);
        // The fit reads the last four periods, which leaves at least four periods and 4000 samples
        // for the filters to fill.
        const int n = 8 * period + 4000;
        const auto y = roundTrip(os, sine(n, w), evenBlocks(n, c.block));
        // A phase fixes a delay only to within half a period either way. The shortest period here
        // is 441 samples, so 61 is unambiguous.
        const auto fit = fitSine(y.data(), n - 4 * period, 4 * period, w);
        EXPECT_NEAR(fit.delay, 61.0, 0.01);
        EXPECT_NEAR(fit.amplitude, 1.0, 1e-3);
    }
}

TEST(BusOversamplingLatency, StagesAloneGiveFiftyNineAndAHalf)
{
    // Calling the stages by hand leaves out the fractional delay, so the result is 1.5 samples
    // short of the 61 that the full round trip gives.
    BusOversampling os(1, 256);
    const double w = juce::MathConstants<double>::twoPi / 480.0;
    const int n = 480 * 12;
    const auto x = sine(n, w);
    std::vector<float> y((size_t) n);

    for (int pos = 0; pos < n; pos += 256)
    {
        const int len = std::min(256, n - pos);
        float* in = y.data() + pos;
        std::copy(x.begin() + pos, x.begin() + pos + len, in);
        float* chans[] = {in};
        juce::dsp::AudioBlock<float> block(chans, 1, (size_t) len);
        auto twice = os.stage(0).processUp(juce::dsp::AudioBlock<const float>(block));
        os.stage(1).processUp(juce::dsp::AudioBlock<const float>(twice));
        // upBlock takes the length at the stage's input and gives twice that. Stage 1 writes its
        // result into stage 0's buffer, where the next call reads it, so the down calls run in the
        // reverse order of the up calls.
        os.stage(1).processDown(os.stage(0).upBlock(len));
        os.stage(0).processDown(block);
    }

    const auto fit = fitSine(y.data(), n - 480 * 4, 480 * 4, w);
    EXPECT_NEAR(fit.delay, 59.5, 0.01);
}

TEST(BusOversamplingResponse, PassbandIsFlatWithinTheKernelsRipple)
{
    // Whole numbers of cycles in a 4096-sample window: p / 4096 of the host rate.
    for (int p : {16, 205, 410, 819, 1229, 1638})
    {
        SCOPED_TRACE(p);
        BusOversampling os(1, 512);
        // Three windows, of which the last is fitted. The highest tone, 1638 / 4096, is close to
        // 0.4 of the host rate, and the 2e-3 tolerance is about 0.017 dB.
        const int n = 4096 * 3;
        const double w = juce::MathConstants<double>::twoPi * p / 4096.0;
        const auto y = roundTrip(os, sine(n, w), evenBlocks(n, 512));
        const auto fit = fitSine(y.data(), n - 4096, 4096, w);
        EXPECT_NEAR(fit.amplitude, 1.0, 2e-3);
    }
}

// Images of a 0.2 fs tone in the 4x signal: from stage 1 at 0.8 fs, from
// stage 2 at 1.8 fs and (of stage 1's residue) 1.2 fs.
TEST(BusOversamplingResponse, UpsamplingRejectsImages)
{
    BusOversampling os(1, 4096);
    const int p = 819; // 0.19995 fs
    const double w = juce::MathConstants<double>::twoPi * p / 4096.0;
    const auto x = sine(4096 * 2, w);
    std::vector<float> high;

    // The second pass replaces the first in high, so the start-up transient is not measured. The
    // tone makes 819 whole cycles per pass and therefore continues without a step.
    for (int pass = 0; pass < 2; ++pass)
    {
        const float* chans[] = {x.data() + pass * 4096};
        auto out = os.processSamplesUp(juce::dsp::AudioBlock<const float>(chans, 1, 4096));
        high.assign(out.getChannelPointer(0), out.getChannelPointer(0) + out.getNumSamples());
    }

    // high holds 16384 samples but spans the same time as 4096 host samples, so a bin number means
    // the same frequency at both rates.
    const int n4 = (int) high.size();
    const double tone = binPower(high.data(), n4, p);
    EXPECT_NEAR(powerDb(tone), 0.0, 0.02);

    // Bins 3277, 4915 and 7373, which are 0.8, 1.2 and 1.8 times the host rate.
    for (int image : {4096 - p, 4096 + p, 8192 - p})
    {
        const double rejection = powerDb(binPower(high.data(), n4, image) / tone);
        RecordProperty("image_" + std::to_string(image) + "_db", std::to_string(rejection));
        EXPECT_LT(rejection, -80.0) << "image bin " << image;
    }
}

// A tone above the host Nyquist in the 4x signal must not fold back audibly.
// Tones between fs and 2 fs fold at stage 2 (designed for 65 dB); tones
// between 0.55 fs and fs pass stage 2 and fold at stage 1 (75 dB). Every case
// here folds onto 0.3 fs.
TEST(BusOversamplingResponse, DownsamplingRejectsAliases)
{
    struct Case
    {
        int stopBin; // in 4096ths of the host rate, at the 4x rate
        double limitDb;
    };
    // Bin 5325 folds about 8192 to 2867 at stage 2, then about 4096 to 1229 at stage 1. Bin 6963
    // folds straight to 1229 at stage 2, and 2867 folds there at stage 1.
    const Case cases[] = {{4096 + 1229, -65.0}, {4096 + 2867, -65.0}, {2867, -75.0}};
    const int n = 4096;
    const int pass = 410; // 0.1 fs
    const int foldsTo = 1229;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stopBin);
        BusOversampling os(1, 4096);
        std::vector<float> out((size_t) n);
        for (int round = 0; round < 2; ++round)
        {
            // The test signal goes straight into the buffer that processSamplesDown reads, so no
            // upsampling comes first. A length of 2n at stage 1's input gives 4n samples to fill.
            auto high = os.stage(1).upBlock(2 * n);
            float* h = high.getChannelPointer(0);
            for (int i = 0; i < 4 * n; ++i)
            {
                // Both tones make whole cycles in 4n samples, so the second round continues the
                // first. Only the second remains in out.
                const double t = juce::MathConstants<double>::twoPi * (i + round * 4 * n) / (4.0 * n);
                h[i] = (float) (0.5 * std::sin(pass * t) + 0.5 * std::sin(c.stopBin * t));
            }
            float* chans[] = {out.data()};
            os.processSamplesDown(juce::dsp::AudioBlock<float>(chans, 1, (size_t) n));
        }

        const double wanted = binPower(out.data(), n, pass);
        const double alias = binPower(out.data(), n, foldsTo);
        // Half amplitude is a quarter of the power, about -6.02 dB.
        EXPECT_NEAR(powerDb(wanted), powerDb(0.25), 0.05);
        RecordProperty("alias_" + std::to_string(c.stopBin) + "_db", std::to_string(powerDb(alias / wanted)));
        EXPECT_LT(powerDb(alias / wanted), c.limitDb);
    }
}

// The polyphase interpolator against a plain convolution of the zero-stuffed
// signal with the whole prototype.
TEST(BusOversamplingStage, InterpolatorMatchesDirectConvolution)
{
    const Kernel k(0.05f, -90.0f);
    auto proto = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(0.05f, -90.0f);
    const float* h = proto->getRawCoefficients();
    const int N = k.order;

    BusOversampling::Stage stage(Kernel(0.05f, -90.0f), Kernel(0.06f, -75.0f));
    stage.prepare(1, 100);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(300);
    for (auto& v : x)
        v = u(rng);

    std::vector<float> got;
    // Three blocks, so the filter's history has to carry across outputs 200 and 400.
    for (int pos = 0; pos < 300; pos += 100)
    {
        const float* chans[] = {x.data() + pos};
        auto y = stage.processUp(juce::dsp::AudioBlock<const float>(chans, 1, 100));
        got.insert(got.end(), y.getChannelPointer(0), y.getChannelPointer(0) + 200);
    }

    for (int n = 0; n < 600; ++n)
    {
        // Only even s meets a sample, the odd places being stuffed zeros; for n = 4 the sum uses
        // x[2], x[1] and x[0]. The factor 2 restores the level that zero-stuffing halves. Input
        // before index 0 counts as zero, which matches a freshly prepared stage.
        double ref = 0.0;
        for (int m = 0; m <= N; ++m)
        {
            const int s = n - m;
            if (s >= 0 && s % 2 == 0)
                ref += (double) h[m] * 2.0 * x[(size_t) (s / 2)];
        }
        ASSERT_NEAR(got[(size_t) n], ref, 2e-6) << n;
    }
}

TEST(BusOversamplingStage, EmptyBlockLeavesHistoryUnchanged)
{
    const auto x = sine(1000, 0.05);
    BusOversampling a(1, 100), b(1, 100);
    std::vector<float> ya, yb;

    for (int pos = 0; pos < 1000; pos += 100)
    {
        const float* chans[] = {x.data() + pos};
        const juce::dsp::AudioBlock<const float> in(chans, 1, 100);
        auto outA = a.stage(0).processUp(in);
        ya.insert(ya.end(), outA.getChannelPointer(0), outA.getChannelPointer(0) + 200);

        // b gets an empty block ahead of every real one. If that moved or cleared its history, the
        // outputs would part from a's.
        const auto empty = b.stage(0).processUp(in.getSubBlock(0, 0));
        EXPECT_EQ(empty.getNumSamples(), 0u);
        auto outB = b.stage(0).processUp(in);
        yb.insert(yb.end(), outB.getChannelPointer(0), outB.getChannelPointer(0) + 200);
    }
    EXPECT_EQ(ya, yb);
}

TEST(BusOversamplingBlocks, SameOutputWhateverTheSplit)
{
    const int n = 6000;
    std::vector<float> x((size_t) n);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto& v : x)
        v = u(rng);

    // Three objects, since each keeps the history of its own run. The comparisons are exact: the
    // split must not change even the rounding.
    BusOversampling whole(1, 512), split(1, 512), single(1, 512);
    const auto a = roundTrip(whole, x, evenBlocks(n, 512));
    const auto b = roundTrip(split, x, randomSplits(n, 512, 5));
    const auto c = roundTrip(single, x, evenBlocks(n, 1));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST(BusOversamplingBlocks, ResetClearsEveryHistory)
{
    BusOversampling os(2, 128);
    std::vector<float> noise(1024);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto& v : noise)
        v = u(rng);
    // The output is dropped; the call is there to fill the histories. Anything left after the
    // reset would show up in the silent run that follows.
    roundTrip(os, noise, evenBlocks(1024, 128));
    os.reset();
    const auto y = roundTrip(os, std::vector<float>(1024, 0.0f), evenBlocks(1024, 128));
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}
} // namespace
