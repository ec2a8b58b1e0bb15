// The shared console scans: what a block entry reads from its console, the
// console BUS state of the compare strip and the PRE acknowledgement counts.

#include "console/ConsoleStatus.h"
#include "LinkProcess.h"
#include "RegionTestSupport.h"
#include "console/MillisecondClock.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

namespace
{
using namespace rezazu::console;

// Each test gets its own fixture, so the regions start without slots left by another test.
struct ConsoleStatusFixture : ::testing::Test
{
    // As a fixture member it outlives the connections, which are locals of the test bodies.
    rezazu::test::TempRegionFolder folder{rezazu::test::TempRegionFolder::folderMadeNow};
    // Must not be 0, which stands for no console; console + 1 serves as a second, separate
    // console.
    static constexpr std::uint64_t console = 0xc0c0;
};

TEST_F(ConsoleStatusFixture, APreReadsItsSoleBusAndFallsBackWhenTheBusIsNotAlone)
{
    Connection bus(true);
    // Published before the select, yet the PRE reads both: the drive arrives unchanged as 9 dB,
    // the alive amount as a factor, 250 / 100 = 2.5.
    bus.tone.publishPreDrive(9.0f);
    bus.tone.publishAliveAmount(250.0f);
    ASSERT_TRUE(bus.select(console));
    Connection pre(false);
    ASSERT_TRUE(pre.select(console));

    {
        Connection::AudioBlock block(pre);
        const auto state = readBlockConsole(*block.context(), pre.tone, false);
        EXPECT_EQ(state.busCount, 1);
        EXPECT_TRUE(state.linkOk);
        EXPECT_FALSE(state.original);
        EXPECT_FLOAT_EQ(state.tone.preDriveDb, 9.0f);
        EXPECT_FLOAT_EQ(state.tone.preAlive, 2.5f);
    }

    {
        // The directory is changed from outside an audio block here, so the connection's mutex is
        // held around it.
        std::lock_guard<std::mutex> lock(bus.mutex);
        bus.current.load()->directory.setOriginal(true);
    }
    {
        Connection::AudioBlock block(pre);
        EXPECT_TRUE(readBlockConsole(*block.context(), pre.tone, false).original);
    }

    // A second BUS joins the console: neither is alone, the PRE goes neutral
    // and each BUS forces its own A/B word back to PROCESSED.
    Connection second(true);
    ASSERT_TRUE(second.select(console));
    {
        Connection::AudioBlock block(pre);
        const auto state = readBlockConsole(*block.context(), pre.tone, false);
        EXPECT_EQ(state.busCount, 2);
        EXPECT_FALSE(state.linkOk);
        EXPECT_FALSE(state.original);
        // Neutral values are 0 dB of drive and a factor of 1, although the first BUS still
        // publishes 9 and 250.
        EXPECT_FLOAT_EQ(state.tone.preDriveDb, 0.0f);
        EXPECT_FLOAT_EQ(state.tone.preAlive, 1.0f);
    }
    {
        // The write to the A/B word happens inside readBlockConsole when it is called for a BUS,
        // so this block has to run before the slot is checked.
        Connection::AudioBlock block(bus);
        const auto state = readBlockConsole(*block.context(), bus.tone, true);
        EXPECT_EQ(state.busCount, 2);
        EXPECT_EQ(block.context()->directory.ownSlot()->abState.load(), 1u);
    }
    const auto strip = consoleBusState(second);
    EXPECT_EQ(strip.count, 2);
    EXPECT_FALSE(strip.original);
}

TEST_F(ConsoleStatusFixture, AcknowledgementsCountFreshPresEchoingTheConsoleState)
{
    Connection bus(true);
    ASSERT_TRUE(bus.select(console));
    std::vector<std::unique_ptr<Connection>> pres;
    for (int i = 0; i < 3; ++i)
    {
        pres.push_back(std::make_unique<Connection>(false));
        ASSERT_TRUE(pres.back()->select(console));
    }
    // Its slot lies in the same region as the others; the count of 3 below shows that slots are
    // filtered by console id.
    Connection elsewhere(false);
    ASSERT_TRUE(elsewhere.select(console + 1));

    // Read once and used for both the heartbeats and the counts, so the ages are exactly 0 or 751
    // ms however slowly the test runs.
    const auto now = rezazu::millisecondCounter();
    // Stands in for the PRE's audio block, and no PRE block runs in this test to overwrite the
    // stored values.
    const auto setPre = [&](int i, std::uint32_t ab, std::uint32_t heartbeat)
    {
        auto* slot = pres[static_cast<std::size_t>(i)]->current.load()->directory.ownSlot();
        slot->abState.store(ab);
        slot->heartbeat.store(heartbeat);
    };
    auto* region = bus.current.load()->directory.region();

    for (int i = 0; i < 3; ++i)
        setPre(i, 1, now);
    auto counts = countPreAcknowledgements(region, console, false, now);
    EXPECT_EQ(counts.connected, 3);
    EXPECT_EQ(counts.fresh, 3);
    EXPECT_EQ(counts.acked, 3);

    // ORIGINAL requested: one PRE still fading (0), one done (2), one stale.
    setPre(0, 0, now);
    setPre(1, 2, now);
    // Echoes the requested state, but at an age of 751 ms it is neither fresh nor acknowledged; it
    // still counts as connected.
    setPre(2, 2, now - 751);
    counts = countPreAcknowledgements(region, console, true, now);
    EXPECT_EQ(counts.connected, 3);
    EXPECT_EQ(counts.fresh, 2);
    EXPECT_EQ(counts.acked, 1);

    // A PRE that left the console (inactive slot) is not connected.
    pres[0]->select(0);
    // The stale PRE remains among the two, since connected does not depend on the heartbeat.
    counts = countPreAcknowledgements(region, console, true, now);
    EXPECT_EQ(counts.connected, 2);

    EXPECT_EQ(countPreAcknowledgements(nullptr, console, false, now).connected, 0);
    // Console 0 gives zero even though pres[0] has just moved there.
    EXPECT_EQ(countPreAcknowledgements(region, 0, false, now).connected, 0);
}

TEST_F(ConsoleStatusFixture, BlockEntryReadsNeitherAllocateNorLock)
{
    Connection bus(true);
    bus.tone.publishPreDrive(6.0f);
    ASSERT_TRUE(bus.select(console));
    Connection pre(false);
    ASSERT_TRUE(pre.select(console + 1));
    {
        // Makes the audio side hold the console + 1 context, so the measured loop includes a real
        // switch away from it.
        Connection::AudioBlock warm(pre);
    }
    ASSERT_TRUE(pre.select(console)); // the first block below switches contexts

    int linked = 0;
    // Starts after every select, because building contexts may allocate and lock.
    rezazu::test::ScopedRealtimeCheck check;
    for (int i = 0; i < 100; ++i)
    {
        Connection::AudioBlock preBlock(pre);
        const auto preState = readBlockConsole(*preBlock.context(), pre.tone, false);
        preBlock.context()->telemetry.write(0.25f, preState.linkOk);

        Connection::AudioBlock busBlock(bus);
        const auto busState = readBlockConsole(*busBlock.context(), bus.tone, true);
        // Adds 1 only if the PRE is linked with values taken from the BUS and the BUS counts
        // itself alone.
        linked += preState.linkOk && preState.tone.fromBus && busState.busCount == 1 ? 1 : 0;
    }
    EXPECT_TRUE(check.counts().clean()) << check.counts().allocations << " allocations, " << check.counts().locks
                                        << " locks";
    // Without this, a clean check could come from blocks that only took the neutral fallback.
    EXPECT_EQ(linked, 100);
}

TEST_F(ConsoleStatusFixture, TheBusStateOfAnUnconnectedInstanceIsEmpty)
{
    // The constructor has already selected console 0, so there is a current context to scan, but
    // it belongs to no console.
    Connection pre(false);
    const auto state = consoleBusState(pre);
    EXPECT_EQ(state.count, 0);
    EXPECT_FALSE(state.original);
}
} // namespace
