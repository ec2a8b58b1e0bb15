/*
 * Counts allocations, frees and locks while audio is processed and expects none. The first test
 * provokes them on purpose, so that the zeros of the second mean something. The second feeds a
 * long signal through changing block sizes and adds up the counts of each processChecked call.
 */
#include "ProcessorTestSupport.h"

#include "support/ProcessorBlocks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rezazu::test;

TEST(BusRealtime, CheckerCatchesAllocationAndLocks)
{
    ScopedRealtimeCheck check;
    std::vector<float> grow(1000);
    // A compiler may remove an allocation whose memory is never seen, which would leave nothing to
    // count.
    keepObservable(grow.data());
    std::mutex m;
    {
        const std::lock_guard<std::mutex> lock(m);
    }
    EXPECT_GT(check.counts().allocations, 0);
    EXPECT_GT(check.counts().locks, 0);
    auto p = makeProcessor(); // constructing a processor allocates: the check must see it
    EXPECT_FALSE(check.counts().clean());
    grow[0] = 1.0f;
}

TEST(BusRealtime, AudioPathNeitherAllocatesNorLocks)
{
    for (const bool offline : {false, true})
    {
        auto p = makeProcessor();
        p->setNonRealtime(offline);
        p->prepareToPlay(48000.0, 512);
        const auto input = testSignal(48000.0, 96000);
        // Allocated once at the largest block size; each view below only points into it.
        juce::AudioBuffer<float> buffer(2, 512);
        rezazu::test::RealtimeCounts total;
        const int blocks[] = {512, 1, 37, 480, 500};
        int pos = 0;
        // Stopping 512 samples early leaves room for the largest block. The five sizes add up to
        // 1930 samples, so the loop runs 249 blocks and reaches every step below.
        for (int k = 0; pos + 512 < input.getNumSamples(); ++k)
        {
            const int n = blocks[k % 5];
            // Automation, quality switches, host bypass and console A/B, as a
            // session would produce them.
            if (k % 40 == 5)
                setParameter(*p, "drive", (float) (k % 100));
            if (k % 60 == 10)
                setParameter(*p, offline ? "bounceQuality" : "realtimeQuality", (float) ((k / 60) % 3));
            if (k % 50 == 20)
                setParameter(*p, "gainmatch", 1.0f);
            if (k == 100)
            {
                // Taken between blocks, outside the checked call.
                const std::lock_guard<std::mutex> lock(p->connection.mutex);
                p->connection.current.load()->directory.setOriginal(true);
            }
            if (k == 160)
            {
                const std::lock_guard<std::mutex> lock(p->connection.mutex);
                p->connection.current.load()->directory.setOriginal(false);
            }
            if (k == 20)
                p->meterResetRequest.store(true);
            // Bypass covers blocks 70 to 139, so it is both entered and left during the run.
            const bool bypassed = (k / 70) % 3 == 1;

            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                view.copyFrom(ch, 0, input, ch, pos, n);
            processChecked(*p, view, bypassed, total);
            pos += n;
        }
        EXPECT_EQ(total.allocations, 0) << (offline ? "offline" : "real time");
        EXPECT_EQ(total.frees, 0);
        EXPECT_EQ(total.locks, 0);
    }
}
