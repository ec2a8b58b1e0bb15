// Returning prepared models to their idle state when processing resumes
// after a pause: after restoreIdleState a model (and a quality set) answers
// exactly as a freshly prepared one, with and without rate conversion, and
// the restore neither allocates nor locks.

#include "ModelResources.h"
#include "host/PreampNamModel.h"
#include "host/PreampQualityModel.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using rezazu::PreampNamModel;
using rezazu::PreampQualityModel;

namespace
{
constexpr const char* normalName = "TransformerNormal48.nam";
constexpr const char* highName = "RozuraZurTransformerAtomic96A2.nam";

// A model that cannot be found is reported here without ending the test, and the empty span still
// goes back to the caller. The ASSERT on prepare is what stops a test.
std::span<const char> text(const char* name)
{
    auto t = rezazu::resources::findModel(name);
    EXPECT_FALSE(t.empty()) << name;
    return t;
}

using Stereo = std::array<std::vector<float>, 2>;

/** Loud, different noise on each channel: the audio before the pause. */
Stereo loudNoise(std::size_t length, std::uint32_t seed)
{
    // One generator fills channel 0 and then channel 1, so the channels differ while the same seed
    // gives the same signal again. With a deviation of 0.5, about one sample in twenty lies beyond
    // plus or minus 1.
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    Stereo x;
    for (auto& channel : x)
    {
        channel.resize(length);
        for (auto& v : channel)
            v = noise(random);
    }
    return x;
}

/** The audio after the pause: silence, programme, silence, programme. */
Stereo resumeSignal(std::uint32_t seed)
{
    Stereo x;
    // Each channel gets 700 zeros, 3000 samples of noise, 9000 zeros and 1500 samples of noise,
    // 14200 in all. State left over from before the pause shows up in the leading zeros, where no
    // programme masks it.
    const auto a = loudNoise(3000, seed);
    const auto b = loudNoise(1500, seed + 1);
    for (std::size_t c = 0; c < 2; ++c)
    {
        x[c].assign(700, 0.0f);
        x[c].insert(x[c].end(), a[c].begin(), a[c].end());
        x[c].insert(x[c].end(), 9000, 0.0f);
        x[c].insert(x[c].end(), b[c].begin(), b[c].end());
    }
    return x;
}

/** Runs both channels through a processing call in host blocks. */
template <typename Process>
Stereo runStereo(const Stereo& input, int block, Process&& process)
{
    // The length of channel 0 drives the loop, so both channels must be equally long. The last
    // block may be short: 12000 samples in blocks of 61 make 196 full blocks and one of 44.
    Stereo out{std::vector<float>(input[0].size()), std::vector<float>(input[1].size())};
    juce::AudioBuffer<float> buffer(2, block);
    for (std::size_t pos = 0; pos < input[0].size(); pos += (std::size_t) block)
    {
        const int n = (int) std::min<std::size_t>((std::size_t) block, input[0].size() - pos);
        // The view refers to the memory of buffer and owns none, so process sees exactly n samples
        // and its in-place result is read back through the same view.
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            view.copyFrom(c, 0, input[(std::size_t) c].data() + pos, n);
        process(view);
        for (int c = 0; c < 2; ++c)
            std::copy(view.getReadPointer(c), view.getReadPointer(c) + n, out[(std::size_t) c].begin() + (long) pos);
    }
    return out;
}

// A block the model refuses is reported, but the run goes on and still returns a signal of full
// length.
Stereo run(PreampNamModel& m, const Stereo& input, int block)
{
    return runStereo(input, block, [&](juce::AudioBuffer<float>& view) { EXPECT_TRUE(m.processInPlace(view, 2)); });
}

/** First sample index (over both channels) whose bits differ, or -1. */
long firstDifference(const Stereo& a, const Stereo& b)
{
    // Channel 0 is searched to its end before channel 1, so the index alone does not tell the
    // channel. The test is a float comparison: a NaN counts as a difference, while 0 and -0 count
    // as equal.
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            if (a[c][i] != b[c][i])
                return (long) i;
    return -1;
}

// A NaN does not raise this figure, because std::max keeps worst when the comparison is false.
// Equality is therefore judged by firstDifference, and this serves for messages and for the stale
// model's lower bound.
float largestDifference(const Stereo& a, const Stereo& b)
{
    float worst = 0.0f;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            worst = std::max(worst, std::abs(a[c][i] - b[c][i]));
    return worst;
}

// Compares the counters of both converters, which the audio alone might not tell apart. A failing
// ASSERT leaves only this helper, and the calling test carries on.
void expectSameConverterState(const PreampNamModel& a, const PreampNamModel& b)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* ra = a.getResampler(channel);
        const auto* rb = b.getResampler(channel);
        ASSERT_EQ(ra == nullptr, rb == nullptr);
        if (ra == nullptr)
            continue;
        EXPECT_EQ(ra->getUp()->getInputCount(), rb->getUp()->getInputCount());
        EXPECT_EQ(ra->getUp()->getPosition(), rb->getUp()->getPosition());
        EXPECT_EQ(ra->getDown()->getInputCount(), rb->getDown()->getInputCount());
        EXPECT_EQ(ra->getDown()->getPosition(), rb->getDown()->getPosition());
        EXPECT_EQ(ra->getLatency(), rb->getLatency());
    }
}
} // namespace

TEST(IdleRestore, ModelAnswersAsFreshlyPreparedWithAndWithoutRateConversion)
{
    struct Case
    {
        const char* name;
        double host, modelRate, width;
        int block;
    };
    const Case cases[] = {
        {normalName, 48000, 48000, 1, 256},                                     // no conversion
        {normalName, 48000, 48000, 0, 61},                                      // the small submodel, odd blocks
        {normalName, 44100, 48000, 1, 256},                                     // up and down converters
        {highName, 48000, 96000, 1, 100},   {normalName, 96000, 48000, 1, 512}, // the model below the host rate
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.host) + ", width " + std::to_string(c.width) +
                     ", block " + std::to_string(c.block));
        const auto t = text(c.name);
        PreampNamModel fresh, restored, stale;
        // All three models go through the same calls in the same order, so any later difference
        // comes from the audio they have heard.
        for (auto* m : {&fresh, &restored, &stale})
        {
            ASSERT_TRUE(m->prepare(c.host, c.block, t.data(), t.size(), "Transformer", c.modelRate, c.width))
                << m->getLastError();
            ASSERT_TRUE(m->centreIdleOutput(0));
        }
        const int latency = fresh.getLatency();
        // Latency comes from rate conversion alone: it must be zero at equal rates and nonzero at
        // 44100 against 48000.
        EXPECT_EQ(latency == 0, c.host == c.modelRate);

        const auto before = loudNoise(12000, 3);
        // The noise goes to restored and stale but not to fresh, which has to stay untouched until
        // it supplies the expected output.
        run(restored, before, c.block);
        run(stale, before, c.block);
        {
            // The braces keep the check to the restore and the reading of its counts. The runs
            // further down allocate vectors and must stay outside.
            rezazu::test::ScopedRealtimeCheck check;
            restored.restoreIdleState();
            EXPECT_TRUE(check.counts().clean())
                << check.counts().allocations << " allocations, " << check.counts().locks << " locks";
        }
        EXPECT_TRUE(restored.isReady());
        EXPECT_EQ(restored.getLatency(), latency);
        expectSameConverterState(restored, fresh);

        const auto after = resumeSignal(5);
        // This run uses up the untouched state of fresh, so the comparison of converter counters
        // has to come before it.
        const auto expected = run(fresh, after, c.block);
        const auto got = run(restored, after, c.block);
        EXPECT_EQ(firstDifference(got, expected), -1) << "largest difference " << largestDifference(got, expected);
        // Without the restore the noise from before the pause is heard.
        EXPECT_GT(largestDifference(run(stale, after, c.block), expected), 1.0e-3f);
    }
}

TEST(IdleRestore, UnpreparedOrFailedModelIsLeftAlone)
{
    PreampNamModel empty;
    empty.restoreIdleState();
    EXPECT_FALSE(empty.isReady());

    const auto t = text(normalName);
    PreampNamModel m;
    ASSERT_TRUE(m.prepare(48000, 128, t.data(), t.size(), "Transformer", 48000, 1));
    // One sample more than the 128 the model was prepared for, the smallest block it has to
    // refuse.
    juce::AudioBuffer<float> tooLong(2, 129);
    tooLong.clear();
    EXPECT_FALSE(m.processInPlace(tooLong, 2)); // refused, still ready
    EXPECT_TRUE(m.isReady());
    // After a reset there is nothing prepared to go back to, so the restore must not make the
    // model ready again.
    m.reset();
    m.restoreIdleState();
    EXPECT_FALSE(m.isReady());
}

TEST(IdleRestore, QualitySetReturnsToItsPreparedState)
{
    const auto high = text(highName);
    const auto normal = text(normalName);
    for (const double host : {48000.0, 44100.0})
    {
        SCOPED_TRACE(host);
        const int block = 256;
        PreampQualityModel fresh, restored;
        for (auto* q : {&fresh, &restored})
            ASSERT_TRUE(
                q->prepare(host, block, high.data(), high.size(), normal.data(), normal.size(), "Transformer", true));

        // A session: every slot and its alignment delay ran, a quality switch
        // is under way and the input history is filled.
        const auto before = loudNoise(6000, 9);
        // The slots are driven directly instead of through the set's own processing, so that all
        // three hold old audio whichever quality would be active.
        for (int slot = 0; slot < 3; ++slot)
            runStereo(before, block,
                      [&](juce::AudioBuffer<float>& view)
                      {
                          EXPECT_TRUE(restored.slots[(std::size_t) slot].processInPlace(view, 2));
                          for (int c = 0; c < 2; ++c)
                              for (int i = 0; i < view.getNumSamples(); ++i)
                              {
                                  // Each push is paired with a pop, which moves the delay's write
                                  // and read positions on together. The popped value is not
                                  // needed, only the filled delay line.
                                  restored.alignDelays[(std::size_t) slot].pushSample(c, view.getSample(c, i));
                                  (void) restored.alignDelays[(std::size_t) slot].popSample(c);
                              }
                      });
        // These values all differ from the ones expected after the restore, so a field that the
        // restore forgot would fail its check below.
        restored.activeSlot = 1;
        restored.pendingSlot = 2;
        restored.pendingCountdown = 100;
        restored.fadePos = 7;
        const auto filled = loudNoise((std::size_t) restored.history.getNumSamples(), 11);
        for (int c = 0; c < 2; ++c)
            restored.history.copyFrom(c, 0, filled[(std::size_t) c].data(), restored.history.getNumSamples());
        restored.historyWritePos = 123;

        {
            rezazu::test::ScopedRealtimeCheck check;
            restored.restoreIdleState();
            EXPECT_TRUE(check.counts().clean())
                << check.counts().allocations << " allocations, " << check.counts().locks << " locks";
        }
        EXPECT_TRUE(restored.ready);
        EXPECT_EQ(restored.latency, fresh.latency);
        EXPECT_EQ(restored.activeSlot, -1); // the next block takes the requested quality at once
        EXPECT_EQ(restored.pendingSlot, -1);
        EXPECT_EQ(restored.pendingCountdown, 0);
        EXPECT_EQ(restored.fadePos, 0);
        EXPECT_EQ(restored.historyWritePos, 0);
        // This overload takes the peak over all channels, so exactly zero means the whole history
        // is silent.
        EXPECT_EQ(restored.history.getMagnitude(0, restored.history.getNumSamples()), 0.0f);

        // Every slot followed by its delay answers as in the fresh set.
        const auto after = resumeSignal(13);
        for (int slot = 0; slot < 3; ++slot)
        {
            SCOPED_TRACE("slot " + std::to_string(slot));
            // Builds the same processing for either set: the set is captured by reference, so its
            // state advances from block to block, and the slot by value.
            const auto through = [slot](PreampQualityModel& q)
            {
                return [&q, slot](juce::AudioBuffer<float>& view)
                {
                    EXPECT_TRUE(q.slots[(std::size_t) slot].processInPlace(view, 2));
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < view.getNumSamples(); ++i)
                        {
                            q.alignDelays[(std::size_t) slot].pushSample(c, view.getSample(c, i));
                            // The delayed sample replaces the model's output in the view, so old
                            // audio left in either the model or its delay reaches the comparison.
                            view.setSample(c, i, q.alignDelays[(std::size_t) slot].popSample(c));
                        }
                };
            };
            const auto expected = runStereo(after, block, through(fresh));
            const auto got = runStereo(after, block, through(restored));
            EXPECT_EQ(firstDifference(got, expected), -1) << "largest difference " << largestDifference(got, expected);
        }
    }
}
