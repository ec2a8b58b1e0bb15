#include "PreTestSupport.h"

#include "support/ProcessorBlocks.h"

#include <gtest/gtest.h>

using namespace rezazu::test;

// A full session on the audio thread: automation of every parameter,
// character and quality switches, host bypass and console ORIGINAL, in real
// time and offline, with changing block sizes. Nothing allocates or locks.
TEST(PreRealtime, AFullSessionNeitherAllocatesNorLocks)
{
    for (const bool offline : {false, true})
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        auto p = makePre();
        p->setNonRealtime(offline);
        p->connection.select(0x5eed);
        p->prepareToPlay(48000.0, 512);
        const auto input = testSignal(48000.0, 3 * 48000, 2, 0.1f);
        juce::AudioBuffer<float> buffer(2, 512);
        rezazu::test::RealtimeCounts total;
        const int blocks[] = {512, 1, 37, 480, 500};
        auto& params = p->getParameters();
        int pos = 0;
        for (int k = 0; pos + 512 < input.getNumSamples(); ++k)
        {
            const int n = blocks[k % 5];
            // Every parameter moves in turn, as automation does.
            auto* parameter = params[k % params.size()];
            if (k % 3 == 0)
                parameter->setValueNotifyingHost(std::fmod(0.37f * (float) k, 1.0f));
            if (k % 50 == 7)
                setParameter(*p, "model", (float) ((k / 50) % 8));
            if (k % 70 == 11)
                setParameter(*p, offline ? "bounceQuality" : "realtimeQuality", (float) ((k / 70) % 3));
            if (k % 90 == 13)
                setParameter(*p, "eco", (float) ((k / 90) % 2));
            if (k == 150 || k == 260)
            {
                // The console's BUS switches to ORIGINAL and back (a BUS slot
                // of this console written directly).
                const std::lock_guard<std::mutex> lock(p->connection.mutex);
                if (auto* region = p->connection.current.load()->directory.region())
                {
                    auto& slot = region->busSlots[0];
                    slot.ownerToken.store(p->connection.current.load()->directory.ownToken());
                    slot.consoleId.store(0x5eed);
                    slot.active.store(1);
                    slot.abState.store(k == 150 ? 2u : 1u);
                }
            }
            const bool bypassed = (k / 80) % 4 == 1;
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                view.copyFrom(ch, 0, input, ch, pos, n);
            processChecked(*p, view, bypassed, total);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(view.getSample(ch, i)));
            pos += n;
        }
        EXPECT_EQ(total.allocations, 0);
        EXPECT_EQ(total.frees, 0);
        EXPECT_EQ(total.locks, 0);
    }
}
