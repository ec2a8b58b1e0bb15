// The console connection inside one process: selecting consoles, the life of
// superseded contexts under the audio handshake, labels, and the audio
// block's real-time behaviour.

#include "console/Connection.h"
#include "ConnectionStress.h"
#include "LinkProcess.h"
#include "RegionTestSupport.h"
#include "console/MillisecondClock.h"
#include "console/OwnerToken.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

namespace
{
using namespace rezazu::console;

struct ConnectionFixture : ::testing::Test
{
    rezazu::test::TempRegionFolder folder{rezazu::test::TempRegionFolder::folderMadeNow};

    void SetUp() override { Discovery::Guard::resetTimeoutForTesting(); }

    static std::size_t contexts(Connection& c)
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        return c.contextCount();
    }
};

TEST(ConnectionLabels, LabelsUseTheLastFourHexDigits)
{
    EXPECT_EQ(Connection::label(0), "Not connected");
    EXPECT_EQ(Connection::label(0x1234ABCD5678EF90ull), "Console EF90");
    EXPECT_EQ(Connection::label(0xA), "Console A");
    EXPECT_EQ(Connection::label(0xABC), "Console ABC");
    EXPECT_EQ(Connection::label(0x1000), "Console 1000");
    EXPECT_EQ(Connection::label(0x10000), "Console 0000");
    EXPECT_EQ(Connection::label(~0ull), "Console FFFF");
}

TEST_F(ConnectionFixture, FriendlyLabelNamesTheLiveBus)
{
    constexpr std::uint64_t console = 0x1234ABCD5678EF90ull;
    Connection bus(true);
    bus.setName("Mix Bus");
    EXPECT_TRUE(bus.select(console));

    Connection pre(false);
    EXPECT_EQ(pre.friendlyLabel(console), "Mix Bus / Console EF90");
    EXPECT_EQ(pre.friendlyLabel(0x77), "Console 77");
    EXPECT_EQ(pre.friendlyLabel(0), "Not connected");
}

TEST_F(ConnectionFixture, ConstructionLeavesTheInstanceUnconnectedAndABusWithAToneSlot)
{
    Connection bus(true);
    Connection pre(false);
    EXPECT_EQ(bus.consoleId.load(), 0u);
    ASSERT_NE(bus.current.load(), nullptr);
    EXPECT_EQ(bus.current.load()->available, 1);
    EXPECT_EQ(bus.current.load()->directory.ownSlot(), nullptr);
    EXPECT_NE(bus.toneSlot(), nullptr);
    EXPECT_EQ(pre.toneSlot(), nullptr);
    EXPECT_TRUE(bus.discovery.isPublished()) << "select(0) publishes";
}

TEST_F(ConnectionFixture, SelectingTheCurrentAvailableConsoleChangesNothing)
{
    Connection bus(true);
    ASSERT_TRUE(bus.select(0x55));
    auto* context = bus.current.load();
    EXPECT_TRUE(bus.select(0x55));
    EXPECT_EQ(bus.current.load(), context);
    EXPECT_EQ(bus.consoleId.load(), 0x55u);
    EXPECT_EQ(bus.toneSlot()->consoleId.load(), 0x55u);
    EXPECT_NE(context->directory.ownSlot(), nullptr);
    EXPECT_NE(context->maintenance, nullptr);

    Connection pre(false);
    ASSERT_TRUE(pre.select(0x55));
    EXPECT_GE(pre.current.load()->telemetry.ownSlotIndex(), 0);
    EXPECT_EQ(pre.current.load()->directory.countLiveBuses().count, 1);
}

TEST_F(ConnectionFixture, WithoutAudioReapKeepsTheCurrentAndTheAcknowledgedContext)
{
    Connection pre(false);
    {
        Connection::AudioBlock block(pre); // acknowledges console 0's context
        ASSERT_EQ(block.context(), pre.current.load());
    }
    const auto acknowledged = pre.acknowledgedGeneration.load();
    auto* first = pre.current.load();

    pre.select(0x10);
    const auto& firstDirectory = pre.current.load()->directory;
    ASSERT_NE(firstDirectory.ownSlot(), nullptr);
    const auto slotIndex = firstDirectory.ownSlot() - firstDirectory.region()->preSlots;
    Directory view(false, 0); // a mapping of our own: the context's goes with it
    pre.select(0x11);
    EXPECT_EQ(view.region()->preSlots[slotIndex].ownerToken.load(), 0u) << "never seen by audio: freed at once";
    pre.select(0x12);

    // Current plus the acknowledged one; the two never seen by audio are freed.
    EXPECT_EQ(contexts(pre), 2u);
    EXPECT_EQ(pre.acknowledgedGeneration.load(), acknowledged);
    {
        std::lock_guard<std::mutex> lock(pre.mutex);
        EXPECT_EQ(pre.contexts.front().get(), first);
        EXPECT_EQ(pre.contexts.back().get(), pre.current.load());
    }

    // Once the audio thread has run a block with the new context, the old
    // one goes at the next reap.
    {
        Connection::AudioBlock block(pre);
        EXPECT_EQ(block.context()->consoleId, 0x12u);
    }
    pre.maintenance();
    EXPECT_EQ(contexts(pre), 1u);
}

TEST_F(ConnectionFixture, LeavingAConsoleKeepsTheOldContextUntilTheAudioThreadLetsGo)
{
    Connection pre(false);
    {
        Connection::AudioBlock block(pre); // acknowledges console 0
    }
    ASSERT_TRUE(pre.select(0x21));

    // The block below loads a context newer than the acknowledged one, so
    // only the in-block rule keeps it alive.
    Connection::Context* held = nullptr;
    {
        Connection::AudioBlock block(pre); // a block in progress on console 0x21
        held = block.context();
        ASSERT_EQ(held->consoleId, 0x21u);

        pre.select(0);
        EXPECT_EQ(held->directory.ownSlot()->active.load(), 0u) << "a superseded context stops counting at once";
        EXPECT_EQ(held->directory.countLiveBuses().count, 0);
        pre.maintenance();
        {
            std::lock_guard<std::mutex> lock(pre.mutex);
            bool stillThere = false;
            for (auto& c : pre.contexts)
                stillThere = stillThere || c.get() == held;
            EXPECT_TRUE(stillThere) << "freed under a running block";
        }
        EXPECT_EQ(held->canary, Connection::Context::liveCanary);
    }
    // The block ended on 0x21; the next one picks up console 0.
    {
        Connection::AudioBlock block(pre);
        EXPECT_EQ(block.context()->consoleId, 0u);
    }
    pre.maintenance();
    EXPECT_EQ(contexts(pre), 1u);
}

TEST_F(ConnectionFixture, MovingToAnotherContextWithdrawsTheOldTelemetrySlot)
{
    Connection bus(true);
    ASSERT_TRUE(bus.select(0x31));
    Connection pre(false);
    ASSERT_TRUE(pre.select(0x31));

    rezazu::mixlink::TelemetrySlot* slot = nullptr;
    {
        Connection::AudioBlock block(pre);
        block.context()->telemetry.write(0.5f, true);
        slot = &block.context()->telemetry.region()->slots[block.context()->telemetry.ownSlotIndex()];
        EXPECT_EQ(slot->active.load(), 1u);
    }
    // Keep the old telemetry mapped through a reader of our own.
    rezazu::mixlink::SharedTelemetry reader(false, 0x31);
    pre.select(0);
    {
        Connection::AudioBlock block(pre);
        EXPECT_EQ(block.context()->consoleId, 0u);
    }
    const auto sum = rezazu::mixlink::SharedTelemetry::read(reader.region(), rezazu::millisecondCounter(), -1);
    EXPECT_EQ(sum.liveSlots, 0) << "the PRE still counts in the console it left";
}

TEST_F(ConnectionFixture, AudioBlocksNeitherAllocateNorLock)
{
    Connection bus(true);
    ASSERT_TRUE(bus.select(0x41));
    Connection pre(false);
    ASSERT_TRUE(pre.select(0x41));
    {
        Connection::AudioBlock warm(pre);
    }
    pre.select(0x42); // the next block switches contexts, withdrawing telemetry

    rezazu::test::ScopedRealtimeCheck check;
    for (int i = 0; i < 100; ++i)
    {
        Connection::AudioBlock block(pre);
        auto* context = block.context();
        ASSERT_NE(context, nullptr);
        context->directory.heartbeat();
        (void) context->directory.countLiveBuses();
    }
    EXPECT_TRUE(check.counts().clean()) << check.counts().allocations << " allocations, " << check.counts().locks
                                        << " locks";
}

TEST_F(ConnectionFixture, WhenAllBusSlotsAreTakenTheContextIsUnavailable)
{
    // 32 BUS directory slots and 32 tone slots: the 33rd BUS gets neither.
    std::vector<std::unique_ptr<Connection>> buses;
    for (int i = 0; i < 32; ++i)
    {
        buses.push_back(std::make_unique<Connection>(true));
        ASSERT_TRUE(buses.back()->select(0x1000 + static_cast<std::uint64_t>(i)));
        ASSERT_NE(buses.back()->toneSlot(), nullptr);
    }
    Connection extra(true);
    EXPECT_EQ(extra.toneSlot(), nullptr);
    EXPECT_FALSE(extra.select(0x2000));
    auto* context = extra.current.load();
    EXPECT_EQ(context->consoleId, 0x2000u);
    EXPECT_EQ(context->available, 0);
    EXPECT_EQ(context->maintenance, nullptr);
    EXPECT_EQ(extra.consoleId.load(), 0x2000u);

    // An unavailable context is rebuilt on the next select of the same id.
    buses.pop_back();
    EXPECT_TRUE(extra.select(0x2000));
    EXPECT_NE(extra.current.load(), context);
}
TEST_F(ConnectionFixture, AudioBlocksNeverSeeAFreedContextWhileTheMessageThreadSwitches)
{
    // Runs until enough has happened, however slowly the machine lets the
    // two threads go: many blocks, many of them on a context replaced while
    // they ran (the case the retirement rule protects), and many selects.
    const rezazu::test::StressTargets targets;
    const auto result = rezazu::test::runConnectionStress(targets, 7);
    EXPECT_GE(result.blocks, targets.blocks) << "targets not met within " << targets.deadline.count() << " ms";
    EXPECT_GE(result.superseded, targets.superseded);
    EXPECT_GE(result.selects, targets.selects);
    EXPECT_EQ(result.badContexts, 0);
    EXPECT_LE(result.contextsLeft, 2u);
}
TEST_F(ConnectionFixture, DestructionGivesBackEverySlotAndTheEntry)
{
    constexpr std::uint64_t console = 0x5150;
    Directory directoryView(false, 0);
    rezazu::SharedRegion<ToneRegion> toneView;
    ASSERT_TRUE(toneView.open(""));
    rezazu::SharedRegion<rezazu::mixlink::TelemetryRegion> telemetryView;

    const auto usedSlots = [&]
    {
        int used = 0;
        for (const auto& slot : directoryView.region()->busSlots)
            used += slot.ownerToken.load() != 0 ? 1 : 0;
        for (const auto& slot : directoryView.region()->preSlots)
            used += slot.ownerToken.load() != 0 ? 1 : 0;
        for (const auto& slot : toneView.map->slots)
            used += slot.ownerToken.load() != 0 ? 1 : 0;
        if (telemetryView.map != nullptr)
            for (const auto& slot : telemetryView.map->slots)
                used += slot.ownerToken.load() != 0 ? 1 : 0;
        return used;
    };

    std::uint64_t busId = 0;
    std::uint64_t preId = 0;
    {
        Connection bus(true);
        ASSERT_TRUE(bus.select(console));
        Connection pre(false);
        ASSERT_TRUE(pre.select(console));
        {
            Connection::AudioBlock block(pre);
        }
        pre.select(console + 1); // one superseded context still held
        ASSERT_TRUE(telemetryView.open(rezazu::region::telemetrySuffix(console)));
        busId = bus.discovery.instanceId();
        preId = pre.discovery.instanceId();
        EXPECT_GE(usedSlots(), 5); // BUS directory + tone, PRE directory x2 + telemetry
    }
    EXPECT_EQ(usedSlots(), 0);

    rezazu::SharedRegion<Discovery::Region> table;
    ASSERT_TRUE(table.open(""));
    for (const auto& entry : table.map->entries)
    {
        EXPECT_NE(entry.instanceId, busId);
        EXPECT_NE(entry.instanceId, preId);
    }
}
} // namespace
