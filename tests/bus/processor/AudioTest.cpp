#include "ProcessorTestSupport.h"

#include "support/RealtimeCheck.h"
#include "tools/common/CorrelationLag.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rezazu::test;

namespace
{
float maxDifferenceFromDelayed(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int latency,
                               int from, int to)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
            worst = std::max(worst, std::abs(out.getSample(ch, i) - in.getSample(ch, i - latency)));
    return worst;
}

bool allFinite(const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(ch, i)))
                return false;
    return true;
}
} // namespace

TEST(BusAudio, ReportedLatencyEqualsMeasuredLatencyAtEveryRateAndBlockSize)
{
    struct Rate
    {
        double rate;
        int latency;
    };
    const Rate rates[] = {{44100.0, 206}, {48000.0, 178}, {96000.0, 166}};
    for (const auto& r : rates)
        for (int block : {1, 37, 441, 512, 1000, 4096})
        {
            SCOPED_TRACE(juce::String(r.rate) + " Hz, block " + juce::String(block));
            auto p = makeProcessor();
            setNeutral(*p);
            p->prepareToPlay(r.rate, block);
            ASSERT_TRUE(p->getTransformer().ready);
            EXPECT_EQ(p->getLatencySamples(), r.latency);

            const int length = (int) (0.25 * r.rate);
            const auto input = testSignal(r.rate, length);
            const auto output = render(*p, input, {block});
            ASSERT_TRUE(allFinite(output));
            const int latency = p->getLatencySamples();
            EXPECT_LT(maxDifferenceFromDelayed(input, output, latency, latency + 2048, length), 1.0e-4f);
            EXPECT_EQ(rezazu::tools::correlationLag(input, output, 2048, 4096, 400), latency);
        }
}

TEST(BusAudio, SilenceInSilenceOutAndNonFiniteInputIsContained)
{
    auto p = makeProcessor();
    p->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> silence(2, 48000);
    silence.clear();
    const auto out = render(*p, silence, {512});
    EXPECT_LT(out.getMagnitude(0, out.getNumSamples()), 1.0e-3f);

    auto hostile = testSignal(48000.0, 24000);
    for (int i = 100; i < 24000; i += 997)
    {
        hostile.setSample(0, i, std::nanf(""));
        hostile.setSample(1, i + 1, INFINITY);
        hostile.setSample(0, i + 2, 1.0e30f);
    }
    setParameter(*p, "drive", 100.0f);
    setParameter(*p, "iron", 150.0f);
    const auto wild = render(*p, hostile, {333});
    EXPECT_TRUE(allFinite(wild));
    EXPECT_LE(wild.getMagnitude(0, wild.getNumSamples()), 8.0f * 4.0f); // guarded chain, +12 dB output at most
    const auto after = render(*p, testSignal(48000.0, 24000), {333});
    EXPECT_GT(after.getMagnitude(12000, 12000), 0.01f); // nothing latched
}

TEST(BusAudio, DigitalSilenceComesOutAsDigitalSilenceAtEveryRateAndQuality)
{
    // The transformer's idle output is cancelled exactly, with and without
    // rate conversion, so silence through the chain stays exactly 0 once the
    // first 100 ms (model priming, smoothers) have passed.
    for (const bool defaults : {false, true})
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const float quality : {0.0f, 1.0f, 2.0f})
            {
                SCOPED_TRACE(juce::String(defaults ? "defaults" : "iron 100, rest neutral") + ", " +
                             juce::String(rate) + " Hz, quality " + juce::String(quality));
                auto p = makeProcessor();
                if (!defaults)
                {
                    setNeutral(*p);
                    setParameter(*p, "iron", 100.0f);
                }
                setParameter(*p, "realtimeQuality", quality);
                p->prepareToPlay(rate, 441);
                juce::AudioBuffer<float> silence(2, (int) (0.5 * rate));
                silence.clear();
                const auto out = render(*p, silence, {441, 128, 37});
                const int settled = (int) (0.1 * rate);
                EXPECT_EQ(out.getMagnitude(settled, out.getNumSamples() - settled), 0.0f);
            }
}

TEST(BusAudio, IdenticalChannelsStayBalancedAtEveryDrive)
{
    // The master-chain response is near-identical on both channels: identical
    // sines on both inputs come out within 0.5 dB of each other, from 50 Hz to
    // 16 kHz, whatever the drive (which blends the response in).
    constexpr double rate = 48000.0;
    const double frequencies[] = {50, 100, 200, 397, 500, 700, 1000, 2000, 3000, 5000, 8000, 12000, 16000};
    constexpr int segment = 9600; // 200 ms per frequency; the last 100 ms are measured
    const int count = (int) std::size(frequencies);
    juce::AudioBuffer<float> input(2, segment * count);
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < segment; ++i)
        {
            const float v = 0.25f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * frequencies[k] * i / rate);
            input.setSample(0, k * segment + i, v);
            input.setSample(1, k * segment + i, v);
        }
    for (const float drive : {0.0f, 10.0f, 40.0f, 80.0f, 100.0f})
    {
        auto p = makeProcessor();
        setParameter(*p, "drive", drive);
        p->prepareToPlay(rate, 512);
        const auto out = render(*p, input, {512});
        const int latency = p->getLatencySamples();
        for (int k = 0; k < count; ++k)
        {
            const int from = k * segment + segment / 2 + latency;
            const int length = juce::jmin(segment / 2, out.getNumSamples() - from);
            const double left = out.getRMSLevel(0, from, length), right = out.getRMSLevel(1, from, length);
            ASSERT_GT(left, 1.0e-3);
            EXPECT_LT(std::abs(20.0 * std::log10(left / right)), 0.5)
                << "drive " << drive << ", " << frequencies[k] << " Hz: L " << left << " R " << right;
        }
    }
}

TEST(BusAudio, SameOutputWhateverTheHostBlockSize)
{
    const auto input = testSignal(48000.0, 24000);
    juce::AudioBuffer<float> reference;
    for (auto blocks :
         {std::initializer_list<int>{512}, std::initializer_list<int>{64}, std::initializer_list<int>{1000, 7, 333, 1}})
    {
        auto p = makeProcessor();
        setParameter(*p, "drive", 60.0f);
        p->prepareToPlay(48000.0, 1000);
        const auto out = render(*p, input, blocks);
        if (reference.getNumSamples() == 0)
            reference = out;
        else
            EXPECT_LT(maxDifferenceFromDelayed(reference, out, 0, 0, out.getNumSamples()), 2.0e-4f);
    }
}

// The prepared maximum block size sizes buffers only: a host that prepares for
// large blocks (as hosts do while mixing) hears what a small-block host hears.
TEST(BusAudio, SameOutputWhateverThePreparedBlockSize)
{
    const auto input = testSignal(48000.0, 24000);
    juce::AudioBuffer<float> reference;
    for (int prepared : {64, 512, 4096})
    {
        SCOPED_TRACE(prepared);
        auto p = makeProcessor();
        setParameter(*p, "drive", 100.0f); // the impulse response fully in
        p->prepareToPlay(48000.0, prepared);
        const auto out = render(*p, input, {prepared});
        if (reference.getNumSamples() == 0)
            reference = out;
        else
            EXPECT_LT(maxDifferenceFromDelayed(reference, out, 0, 0, out.getNumSamples()), 2.0e-4f);
    }
}

TEST(BusAudio, HostBypassFadesToTheAlignedDrySignalInTwentyMilliseconds)
{
    auto p = makeProcessor();
    setParameter(*p, "drive", 50.0f);
    p->prepareToPlay(48000.0, 480);
    const auto input = testSignal(48000.0, 48000);
    auto output = render(*p, juce::AudioBuffer<float>(input), {480});

    // Continue: the next blocks bypassed.
    juce::AudioBuffer<float> tail(input);
    const auto bypassed = render(*p, tail, {480}, true);
    const int latency = p->getLatencySamples();
    // After the 960-sample fade the output is exactly the input, delayed.
    EXPECT_EQ(maxDifferenceFromDelayed(input, bypassed, latency, 960 + latency, input.getNumSamples()), 0.0f);
    // The fade is gradual: no sample-to-sample step bigger than those of the
    // processed and the dry signal themselves.
    float worstStep = std::abs(bypassed.getSample(0, 0) - output.getSample(0, output.getNumSamples() - 1));
    float signalStep = 0.0f;
    for (int i = 1; i < 2000; ++i)
    {
        worstStep = std::max(worstStep, std::abs(bypassed.getSample(0, i) - bypassed.getSample(0, i - 1)));
        signalStep = std::max(signalStep, std::abs(input.getSample(0, i) - input.getSample(0, i - 1)));
        signalStep = std::max(signalStep, std::abs(output.getSample(0, output.getNumSamples() - i) -
                                                   output.getSample(0, output.getNumSamples() - i - 1)));
    }
    EXPECT_LT(worstStep, 1.2f * signalStep);
}

TEST(BusAudio, ResumingFromBypassDoesNotReplayAudioFromBeforeTheBypass)
{
    // IRON 0: the transformer model is not heard, every other history of the
    // chain (alignment delays, convolution, oversampler) must start empty.
    auto p = makeProcessor();
    setNeutral(*p);
    setParameter(*p, "drive", 100.0f); // the impulse response fully in
    p->prepareToPlay(48000.0, 256);
    render(*p, testSignal(48000.0, 24000), {256});

    juce::AudioBuffer<float> silence(2, 24000);
    silence.clear();
    render(*p, silence, {256}, true); // fades to dry, the chain rests
    const auto resumed = render(*p, silence, {256});
    EXPECT_LT(resumed.getMagnitude(0, resumed.getNumSamples()), 1.0e-5f);
}

TEST(BusAudio, ResumingFromBypassSoundsLikeAFreshInstanceOnceFadedIn)
{
    // IRON 100: the transformer model is heard in full. After a host bypass
    // the models' histories (and their rate converters') must hold nothing
    // from before the bypass: once the 20 ms fade-in is over, the output is
    // what a freshly prepared instance makes of the same input.
    struct Case
    {
        double rate;
        float quality; // 0 ECO, 1 NORMAL, 2 HIGH
    };
    for (const auto& c : {Case{48000.0, 1.0f}, Case{48000.0, 2.0f}, Case{44100.0, 0.0f}})
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz, quality " + juce::String(c.quality));
        const int block = 256;
        const auto setUp = [&](DuzavuRevAudioProcessor& p)
        {
            setNeutral(p);
            setParameter(p, "iron", 100.0f);
            setParameter(p, "realtimeQuality", c.quality);
            p.prepareToPlay(c.rate, block);
            ASSERT_TRUE(p.getTransformer().ready);
        };
        const auto after = testSignal(c.rate, (int) (0.4 * c.rate));

        juce::AudioBuffer<float> expected;
        {
            auto fresh = makeProcessor(); // alone on its console, like the resumed one below
            setUp(*fresh);
            expected = render(*fresh, after, {block});
        }

        auto p = makeProcessor();
        setUp(*p);
        auto loud = testSignal(c.rate, (int) (0.5 * c.rate));
        loud.applyGain(12.0f); // drives the model hard: its history is far from idle
        render(*p, loud, {block});
        render(*p, loud, {block}, true); // fades to dry, then the chain rests

        // The first block after the bypass, where every history is reset,
        // neither allocates nor locks.
        juce::AudioBuffer<float> resumed(after);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < resumed.getNumSamples(); pos += block)
        {
            float* channels[2] = {resumed.getWritePointer(0, pos), resumed.getWritePointer(1, pos)};
            juce::AudioBuffer<float> view(channels, 2, juce::jmin(block, resumed.getNumSamples() - pos));
            rezazu::test::ScopedRealtimeCheck check;
            p->processBlock(view, midi);
            if (pos == 0)
            {
                EXPECT_TRUE(check.counts().clean())
                    << check.counts().allocations << " allocations, " << check.counts().locks << " locks";
            }
        }
        EXPECT_EQ(p->getActiveQualitySlot(), (int) c.quality);

        // From the end of the fade-in on (the model's receptive field is 6346
        // samples at 48 kHz, so a stale history would be heard well after it).
        const int fadeEnd = (int) std::floor(0.02 * c.rate);
        float worst = 0.0f, peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = fadeEnd; i < resumed.getNumSamples(); ++i)
            {
                worst = std::max(worst, std::abs(resumed.getSample(ch, i) - expected.getSample(ch, i)));
                peak = std::max(peak, std::abs(expected.getSample(ch, i)));
            }
        EXPECT_GT(peak, 0.01f);
        EXPECT_LT(worst, 1.0e-5f * peak) << "largest difference " << worst << " at peak " << peak;
    }
}

TEST(BusAudio, ConsoleOriginalFadesToDry)
{
    auto p = makeProcessor();
    setParameter(*p, "drive", 50.0f);
    p->prepareToPlay(48000.0, 480);
    const auto input = testSignal(48000.0, 24000);
    render(*p, input, {480});
    {
        const std::lock_guard<std::mutex> lock(p->connection.mutex);
        p->connection.current.load()->directory.setOriginal(true);
    }
    const auto out = render(*p, input, {480});
    EXPECT_TRUE(p->isConsoleLinkOk());
    const int latency = p->getLatencySamples();
    EXPECT_EQ(maxDifferenceFromDelayed(input, out, latency, 960 + latency, input.getNumSamples()), 0.0f);

    // A restored state returns the console to PROCESSED.
    juce::MemoryBlock blob;
    p->getStateInformation(blob);
    p->setStateInformation(blob.getData(), (int) blob.getSize());
    const auto again = render(*p, input, {480});
    EXPECT_GT(maxDifferenceFromDelayed(input, again, latency, 4800, input.getNumSamples()), 1.0e-3f);
}

TEST(BusAudio, RealtimeQualitySwitchRunsBesideThenCrossfades)
{
    auto p = makeProcessor();
    p->prepareToPlay(48000.0, 480);
    const auto input = testSignal(48000.0, 48000);
    render(*p, input, {480});
    EXPECT_EQ(p->getActiveQualitySlot(), 1); // NORMAL by default in real time

    setParameter(*p, "realtimeQuality", 2.0f);
    juce::AudioBuffer<float> part(2, 9600);
    for (int ch = 0; ch < 2; ++ch)
        part.copyFrom(ch, 0, input, ch, 0, 9600);
    render(*p, part, {480});
    EXPECT_EQ(p->getActiveQualitySlot(), 1); // 200 ms beside
    juce::AudioBuffer<float> fade(2, 960);
    for (int ch = 0; ch < 2; ++ch)
        fade.copyFrom(ch, 0, input, ch, 9600, 960);
    render(*p, fade, {480});
    EXPECT_EQ(p->getActiveQualitySlot(), 2); // then 20 ms of crossfade
}

TEST(BusAudio, QualityChangeDuringACrossfadeLetsItFinish)
{
    auto p = makeProcessor();
    p->prepareToPlay(48000.0, 480);
    const auto input = testSignal(48000.0, 48000);
    render(*p, input, {480});
    setParameter(*p, "realtimeQuality", 2.0f);
    juce::AudioBuffer<float> part(2, 9600 + 480);
    for (int ch = 0; ch < 2; ++ch)
        part.copyFrom(ch, 0, input, ch, 0, part.getNumSamples());
    const auto first = render(*p, part, {480}); // half-way through the crossfade
    setParameter(*p, "realtimeQuality", 0.0f);
    juce::AudioBuffer<float> next(2, 480);
    for (int ch = 0; ch < 2; ++ch)
        next.copyFrom(ch, 0, input, ch, part.getNumSamples(), 480);
    const auto second = render(*p, next, {480});
    EXPECT_EQ(p->getActiveQualitySlot(), 2); // the running fade finished
    // No jump at the boundary back towards the old model.
    const float step = std::abs(second.getSample(0, 0) - first.getSample(0, first.getNumSamples() - 1));
    float typical = 0.0f;
    for (int i = 1; i < first.getNumSamples(); ++i)
        typical = std::max(typical, std::abs(first.getSample(0, i) - first.getSample(0, i - 1)));
    EXPECT_LE(step, typical);

    render(*p, input, {480});
    EXPECT_EQ(p->getActiveQualitySlot(), 0); // and then ECO after its own 200 ms + 20 ms
}

TEST(BusAudio, OfflineQualitySwitchTakesOverAtOnce)
{
    auto p = makeProcessor();
    p->setNonRealtime(true);
    p->prepareToPlay(48000.0, 480);
    const auto input = testSignal(48000.0, 24000);
    render(*p, input, {480});
    EXPECT_EQ(p->getActiveQualitySlot(), 2); // bounce quality HIGH
    setParameter(*p, "bounceQuality", 0.0f);
    juce::AudioBuffer<float> one(2, 480);
    for (int ch = 0; ch < 2; ++ch)
        one.copyFrom(ch, 0, input, ch, 0, 480);
    const auto out = render(*p, one, {480});
    EXPECT_EQ(p->getActiveQualitySlot(), 0);
    EXPECT_TRUE(allFinite(out));
}

TEST(BusAudio, PreparationEdgeCases)
{
    auto p = makeProcessor();
    juce::AudioBuffer<float> before = testSignal(48000.0, 256);
    const auto untouched = render(*p, before, {256}); // before prepareToPlay: passes through
    EXPECT_EQ(maxDifferenceFromDelayed(before, untouched, 0, 0, 256), 0.0f);

    p->prepareToPlay(4000.0, 0);
    EXPECT_EQ(p->getPreparedSampleRate(), 8000.0);
    p->prepareToPlay(1.0e6, 64);
    EXPECT_EQ(p->getPreparedSampleRate(), 768000.0);
    p->prepareToPlay(48000.0, 512);
    const int first = p->getLatencySamples();
    p->prepareToPlay(48000.0, 512);
    EXPECT_EQ(p->getLatencySamples(), first);
    EXPECT_EQ(p->loudnessIntegrated.load(), -100.0f);
    EXPECT_FLOAT_EQ(p->getImpulseLatency(), 64.0f);
    EXPECT_FLOAT_EQ(p->getOversamplingLatency(), 61.0f);
}

// Hosts prepare again on a new rate or block size and when a render starts.
// A gain match running at that moment starts afresh with the switch still
// on, finishes and releases the switch, as it does without the re-prepare.
TEST(BusAudio, AGainMatchRunningWhenTheHostPreparesAgainStillFinishes)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    for (const bool again : {false, true})
    {
        SCOPED_TRACE(again ? "prepared again during the measurement" : "prepared once");
        auto p = makeProcessor();
        p->prepareToPlay(rate, block);
        setParameter(*p, "gainmatch", 1.0f);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        std::int64_t position = 0;
        const auto play = [&]
        {
            for (int i = 0; i < block; ++i)
            {
                const auto v = (float) (0.3 * std::sin(juce::MathConstants<double>::twoPi * 440.0 * (double) position++ / rate));
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            p->processBlock(buffer, midi);
        };
        for (int k = 0; k < 20; ++k)
            play();
        if (again)
            p->prepareToPlay(rate, block);
        for (int k = 0; k < 600; ++k)
        {
            if (k % 3 == 0)
                p->timerTick();
            play();
        }
        EXPECT_EQ(getParameter(*p, "gainmatch"), 0.0f);
        EXPECT_EQ(p->gainMatchCompletions.load(), 1);
        EXPECT_TRUE(p->gainMatchSucceeded.load());
        EXPECT_NEAR(getParameter(*p, "output"), p->gainMatchResult.load(), 0.051f);
    }
}

TEST(BusAudio, GainMatchMeasuresThenTheTimerAppliesAndReleases)
{
    auto p = makeProcessor();
    setParameter(*p, "drive", 40.0f);
    p->prepareToPlay(48000.0, 512);
    const auto input = testSignal(48000.0, 48000);
    render(*p, input, {512});
    setParameter(*p, "gainmatch", 1.0f);
    render(*p, input, {512});
    EXPECT_EQ(p->gainMatchCompletions.load(), 1);
    ASSERT_TRUE(p->gainMatchSucceeded.load());
    const float result = p->gainMatchResult.load();
    EXPECT_TRUE(std::isfinite(result));
    EXPECT_LE(std::abs(result), 12.0f);

    p->timerTick();
    EXPECT_NEAR(getParameter(*p, "output"), result, 0.051f);
    EXPECT_EQ(getParameter(*p, "gainmatch"), 0.0f);

    // With the match applied the output sits at the dry level.
    const auto matched = render(*p, input, {512});
    const auto rmsIn = input.getRMSLevel(0, 24000, 24000);
    const auto rmsOut = matched.getRMSLevel(0, 24000, 24000);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(rmsOut / rmsIn), 0.0f, 1.0f);
}

TEST(BusAudio, MetersFollowTheDrySignalWhileBypassed)
{
    auto p = makeProcessor();
    p->prepareToPlay(48000.0, 480);
    const auto input = testSignal(48000.0, 48000);
    render(*p, input, {480}, true);
    // The listener hears the input, delayed: the slow meters agree.
    EXPECT_NEAR(p->outputRms.load(), p->inputRms.load(), 0.05f * p->inputRms.load());
    EXPECT_GT(p->outputPeak.load(), 0.05f);
    EXPECT_EQ(p->consoleLoadMeter.load(), 0.0f);
    EXPECT_EQ(p->gainReductionDb.load(), 0.0f);
    EXPECT_EQ(p->preLinkCount.load(), 0);
    EXPECT_GT(p->loudnessMomentary.load(), -100.0f);
}
