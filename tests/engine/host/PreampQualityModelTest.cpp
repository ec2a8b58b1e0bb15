/*
 * Checks how a set of three model slots is prepared, time-aligned and reset. Slot 2 runs the 96
 * kHz HIGH text, slot 1 the 48 kHz NORMAL text, and slot 0 (ECO) the NORMAL text again at width 0.
 * The tests prepare a set through prepareSet and then read or overwrite its fields directly, while
 * runSlot sends a signal through one slot and its delay to measure when it arrives. The model log
 * outlives a single prepare, so it is cleared before resets are counted.
 */
#include "TestModels.h"

#include "host/PreampQualityModel.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using rezazu::PreampQualityModel;
using rezazu::test::testModelLog;
using rezazu::test::testModelText;

namespace
{
// Idle offsets differ per rate so that an uncentred slot shows.
const std::string high96 = testModelText(96000, 1.0f, 0.2f);
const std::string normal48 = testModelText(48000, 1.0f, -0.3f);

// Both texts default to valid models, so a test can replace one with a faulty text and know that
// the other is not the cause of a failure.
bool prepareSet(PreampQualityModel& q, double rate, int block, bool eco, const std::string& high = high96,
                const std::string& normal = normal48)
{
    return q.prepare(rate, block, high.data(), high.size(), normal.data(), normal.size(), "Test", eco);
}

// One slot followed by its alignment delay, as the main blocks run it.
std::vector<float> runSlot(PreampQualityModel& q, int slot, const std::vector<float>& input)
{
    std::vector<float> out(input.size());
    juce::AudioBuffer<float> buffer(2, q.maxBlock);
    auto& delay = q.alignDelays[(std::size_t) slot];
    for (std::size_t pos = 0; pos < input.size(); pos += (std::size_t) q.maxBlock)
    {
        const int n = (int) std::min<std::size_t>((std::size_t) q.maxBlock, input.size() - pos);
        // The view refers to the storage of buffer, so a shorter last block is processed at its
        // true length without another allocation.
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            view.copyFrom(c, 0, input.data() + pos, n);
        // ASSERT_TRUE returns void and would not compile in a function with a result, so a failed
        // block is recorded and the run goes on.
        EXPECT_TRUE(q.slots[(std::size_t) slot].processInPlace(view, 2));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                // Pushing before popping matters: with a delay of 0 the pop then returns the
                // sample just pushed, not an older one.
                delay.pushSample(c, view.getSample(c, i));
                view.setSample(c, i, delay.popSample(c));
            }
        std::copy(view.getReadPointer(1), view.getReadPointer(1) + n, out.begin() + (long) pos);
    }
    return out;
}
} // namespace

TEST(PreampQualityModel, EverySlotIsAlignedToTheCommonLatency)
{
    struct Case
    {
        double rate;
        int latency, normalLatency, highLatency, history, fade;
    };
    // The common latency is the larger of the two slot latencies, and a slot adds none when the
    // host runs at its model's rate. History is 0.2 s and the fade 0.02 s of host samples: at
    // 48000 that gives max(0, 53) = 53, 9600 and 960.
    const Case cases[] = {
        {44100, 80, 80, 80, 8820, 882},         {48000, 53, 0, 53, 9600, 960},        {96000, 105, 105, 0, 19200, 1920},
        {88200, 97, 97, 53, 17640, 1764},       {192000, 209, 209, 105, 38400, 3840}, {8000, 79, 79, 79, 1600, 160},
        {768000, 833, 833, 417, 153600, 15360},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate));
        PreampQualityModel q;
        ASSERT_TRUE(prepareSet(q, c.rate, 256, true)) << q.lastError();
        EXPECT_TRUE(q.ready);
        EXPECT_TRUE(q.ecoAvailable);
        EXPECT_EQ(q.latency, c.latency);
        EXPECT_EQ(q.slots[1].getLatency(), c.normalLatency);
        EXPECT_EQ(q.slots[0].getLatency(), c.normalLatency);
        EXPECT_EQ(q.slots[2].getLatency(), c.highLatency);
        // Each delay makes up what the slot lacks: at 192000 HIGH waits 209 - 105 = 104 samples
        // and NORMAL waits 0.
        EXPECT_EQ(q.alignDelays[2].getDelay(), (float) (c.latency - c.highLatency));
        EXPECT_EQ(q.alignDelays[1].getDelay(), (float) (c.latency - c.normalLatency));
        EXPECT_EQ(q.history.getNumChannels(), 2);
        EXPECT_EQ(q.history.getNumSamples(), c.history);
        EXPECT_EQ(q.fadeLength, c.fade);
        EXPECT_EQ(q.pendingBuffer.getNumSamples(), 256);
        EXPECT_EQ(q.primeBuffer.getNumSamples(), 256);
        EXPECT_EQ(q.pendingBuffer.getNumChannels(), 2);
        EXPECT_EQ(q.activeSlot, -1);
        EXPECT_EQ(q.pendingSlot, -1);
        EXPECT_EQ(q.historyWritePos, 0);

        // Measured: an impulse through each slot and its delay arrives at the common latency,
        // and silence comes out as silence (idle output centred).
        for (int slot = 0; slot < 3; ++slot)
        {
            std::vector<float> input((std::size_t) c.latency + 1500, 0.0f);
            const auto silent = runSlot(q, slot, input);
            for (float y : silent)
                ASSERT_EQ(y, 0.0f) << "slot " << slot;
            // The slot keeps its state from the silent run. At 48000 the peak must land on 253 in
            // all three slots, whether the 53 samples come from the converters or from the delay.
            input[200] = 1.0f;
            const auto out = runSlot(q, slot, input);
            const auto peak =
                std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_EQ(peak - out.begin(), 200 + c.latency) << "slot " << slot;
        }
    }
}

TEST(PreampQualityModel, PreparesHighThenNormalThenEcoAtTheirWidths)
{
    auto& log = testModelLog();
    log.resets.clear();
    PreampQualityModel q;
    ASSERT_TRUE(prepareSet(q, 44100, 128, true));
    ASSERT_EQ(log.resets.size(), 6u);
    // Two resets are logged for each slot, in the order HIGH, NORMAL, ECO. ECO shares the 48000
    // rate with NORMAL, so the width is what tells their entries apart.
    const double rates[] = {96000, 96000, 48000, 48000, 48000, 48000};
    const double widths[] = {1, 1, 1, 1, 0, 0};
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(log.resets[i].rate, rates[i]) << i;
        EXPECT_EQ(log.resets[i].width, widths[i]) << i;
    }
    EXPECT_NE(q.slots[0].getModel(0), q.slots[1].getModel(0)) << "ECO and NORMAL run their own models";

    // Without ECO, slot 0 stays empty and the set is ready.
    PreampQualityModel pre;
    // Clearing again keeps the six resets of the first set out of the count of four.
    log.resets.clear();
    ASSERT_TRUE(prepareSet(pre, 48000, 128, false));
    EXPECT_EQ(log.resets.size(), 4u);
    EXPECT_FALSE(pre.ecoAvailable);
    EXPECT_FALSE(pre.slots[0].isReady());
    EXPECT_EQ(pre.slots[0].getModel(0), nullptr);
    EXPECT_TRUE(pre.ready);
}

TEST(PreampQualityModel, AFailingHighModelStopsBeforeNormal)
{
    // The JSON stops after a key, so the text cannot be parsed and no model may be reset.
    const std::string broken = "{\"version\": \"0.7.0\", \"architecture\": ";
    PreampQualityModel q;
    auto& log = testModelLog();
    log.resets.clear();
    EXPECT_FALSE(prepareSet(q, 48000, 128, true, broken));
    EXPECT_FALSE(q.ready);
    EXPECT_TRUE(log.resets.empty());
    EXPECT_FALSE(q.slots[1].isReady());
    EXPECT_EQ(q.slots[1].getModel(0), nullptr);
    EXPECT_TRUE(q.lastError().isNotEmpty());

    // A NORMAL model declaring the wrong rate fails with its reason.
    EXPECT_FALSE(prepareSet(q, 48000, 128, true, high96, high96));
    EXPECT_FALSE(q.ready);
    EXPECT_EQ(q.lastError(), "Test A2 model rate does not match its prepared rate.");

    // Non-finite idle output fails in the centring step.
    const std::string nanIdle = testModelText(48000, 1.0f, 0.0f, 1, true);
    EXPECT_FALSE(prepareSet(q, 48000, 128, false, high96, nanIdle));
    EXPECT_EQ(q.lastError(), "NAM zero-input output is not finite.");

    // Bad host rates fail cleanly.
    for (const double rate : {0.0, 7999.0, 1e9, std::nan("")})
    {
        EXPECT_FALSE(prepareSet(q, rate, 128, true));
        EXPECT_EQ(q.lastError(), "Invalid NAM preparation rate or width.");
    }

    // And the set recovers with good input.
    EXPECT_TRUE(prepareSet(q, 48000, 128, true));
    EXPECT_TRUE(q.lastError().isEmpty());
}

TEST(PreampQualityModel, ReprepareResetsTheSwitchingStateAndKeepsTheModels)
{
    PreampQualityModel q;
    ASSERT_TRUE(prepareSet(q, 48000, 256, true));
    auto* high = q.slots[2].getModel(0);
    // These values differ from what prepare must leave behind, so a field it forgets to reset
    // shows up below.
    q.activeSlot = 2;
    q.pendingSlot = 1;
    q.pendingCountdown = 17;
    q.fadePos = 3;
    q.historyWritePos = 99;
    // Index 5 exists in both the 9600 samples of history at 48000 and the 8820 at 44100, so the
    // check after the second prepare stays in range.
    q.history.setSample(0, 5, 1.0f);
    ASSERT_TRUE(prepareSet(q, 44100, 512, true));
    EXPECT_EQ(q.slots[2].getModel(0), high);
    EXPECT_EQ(q.activeSlot, -1);
    EXPECT_EQ(q.pendingSlot, -1);
    EXPECT_EQ(q.pendingCountdown, 0);
    EXPECT_EQ(q.fadePos, 0);
    EXPECT_EQ(q.historyWritePos, 0);
    EXPECT_EQ(q.history.getSample(0, 5), 0.0f);
    EXPECT_EQ(q.maxBlock, 512);
    EXPECT_EQ(q.pendingBuffer.getNumSamples(), 512);

    PreampQualityModel fresh;
    EXPECT_EQ(fresh.maxBlock, 512);
    EXPECT_EQ(fresh.fadeLength, 1);
    EXPECT_FALSE(fresh.ready);
    // The capacity of 1024 exists before any prepare and exceeds 833, the largest common latency
    // in the table above.
    EXPECT_EQ(fresh.alignDelays[0].getMaximumDelayInSamples(), 1024);
}
