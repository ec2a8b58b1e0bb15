// The console requests between a BUS and its PREs, in one process on the
// region files of a private folder: what the connect panel writes
// (BusRequests) and what a PRE's timer makes of it (PreRequests). Every
// request counts only from the console's sole live BUS; the rest is consumed
// without effect. The process tests of the panels run the same code in
// separate processes.

#include "console/PreRequests.h"
#include "DiscoveryRows.h"
#include "RegionTestSupport.h"
#include "console/BusRequests.h"
#include "console/Connection.h"
#include "console/MixLinkSlot.h"

#include <array>
#include <climits>
#include <gtest/gtest.h>

namespace
{
using namespace rezazu::console;
using rezazu::test::withRows;

constexpr std::uint64_t consoleA = 0xA11CE0001ull;
constexpr std::uint64_t consoleB = 0xB0B00002ull;

struct RequestsFixture : ::testing::Test
{
    rezazu::test::TempRegionFolder folder;

    RequestsFixture() { Discovery::Guard::resetTimeoutForTesting(); }
    ~RequestsFixture() override { Discovery::Guard::resetTimeoutForTesting(); }

    static std::unique_ptr<Connection> makeBus(std::uint64_t console, const char* name = "Mix Bus")
    {
        auto bus = std::make_unique<Connection>(true);
        bus->setName(name);
        bus->select(console);
        return bus;
    }

    static std::unique_ptr<Connection> makePre(std::uint64_t console, const char* name)
    {
        auto pre = std::make_unique<Connection>(false);
        pre->setName(name);
        pre->select(console);
        pre->maintenance(); // publishes the name
        return pre;
    }

    /** Stamps a model command into a PRE's row the way the PRE character
        keys do for the console's BUS. */
    static void stampModelCommand(Connection& pre, std::uint64_t bus, std::uint64_t console, int model)
    {
        withRows(pre, pre.discovery.instanceId(),
                 [&](auto&, auto&, Discovery::ModelRow& row)
                 {
                     row.issuingBus = bus;
                     row.commandConsole = console;
                     row.modelCommand = model;
                 });
    }

    static Discovery::ModelRow modelRow(Connection& pre)
    {
        Discovery::ModelRow copy{};
        withRows(pre, pre.discovery.instanceId(), [&](auto&, auto&, Discovery::ModelRow& row) { copy = row; });
        return copy;
    }
};

TEST_F(RequestsFixture, AJoinRequestFromTheSoleBusConnectsAnUnconnectedPre)
{
    auto bus = makeBus(consoleA);
    auto pre = makePre(0, "Vocal");
    auto other = makePre(0, "Guitar");

    EXPECT_EQ(sendJoinRequests(bus->discovery, consoleA, {pre->discovery.instanceId()}), 1);
    const auto join = takeJoinRequest(*pre);
    EXPECT_TRUE(join.joined);
    EXPECT_TRUE(join.available);
    EXPECT_EQ(pre->consoleId.load(), consoleA);

    EXPECT_FALSE(takeJoinRequest(*other).joined) << "only listed PREs are asked";
    EXPECT_EQ(other->consoleId.load(), 0u);

    // A PRE on a console is not asked, and a join request put into its entry
    // anyway never takes effect; leaving the console clears it.
    EXPECT_EQ(sendJoinRequests(bus->discovery, consoleA, {pre->discovery.instanceId()}), 0);
    withRows(*bus, pre->discovery.instanceId(), [](Discovery::Entry& e, auto&, auto&) { e.joinRequest = consoleB; });
    EXPECT_FALSE(takeJoinRequest(*pre).joined);
    EXPECT_EQ(pre->consoleId.load(), consoleA);
    pre->select(0);
    withRows(*bus, pre->discovery.instanceId(),
             [](Discovery::Entry& e, auto&, auto&) { EXPECT_EQ(e.joinRequest, 0u); });
    EXPECT_FALSE(takeJoinRequest(*pre).joined);
}

TEST_F(RequestsFixture, AJoinToAConsoleWithoutExactlyOneLiveBusIsDropped)
{
    auto pre = makePre(0, "Vocal");
    struct Case
    {
        const char* what;
        int buses;
    };
    for (const auto& c : {Case{"no BUS", 0}, Case{"two BUSes", 2}})
    {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<Connection>> buses;
        for (int i = 0; i < c.buses; ++i)
            buses.push_back(makeBus(consoleB));
        withRows(*pre, pre->discovery.instanceId(),
                 [](Discovery::Entry& e, auto&, auto&) { e.joinRequest = consoleB; });

        EXPECT_FALSE(takeJoinRequest(*pre).joined);
        EXPECT_EQ(pre->consoleId.load(), 0u);
        withRows(*pre, pre->discovery.instanceId(),
                 [](Discovery::Entry& e, auto&, auto&) { EXPECT_EQ(e.joinRequest, 0u) << "consumed"; });
    }
}

TEST_F(RequestsFixture, DisconnectRequestsCountOnlyFromTheConsolesSoleBus)
{
    auto bus = makeBus(consoleA);
    auto pre = makePre(consoleA, "Vocal");
    const auto preId = pre->discovery.instanceId();

    struct Case
    {
        const char* what;
        std::uint64_t console; // console the row asks to leave
        bool fromOwnBus;       // requester is the console's BUS (else a made-up id)
        bool secondBus;        // a second live BUS shares the console
        bool leaves;
    };
    const Case cases[] = {
        {"another console", consoleB, true, false, false},
        {"a requester that is no BUS of the console", consoleA, false, false, false},
        {"a BUS that shares the console", consoleA, true, true, false},
        {"the sole BUS", consoleA, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Connection> second = c.secondBus ? makeBus(consoleA) : nullptr;
        withRows(*bus, preId,
                 [&](auto&, Discovery::DisconnectRow& row, auto&)
                 {
                     row.requestingBus = c.fromOwnBus ? bus->discovery.instanceId() : 0x1234ull;
                     row.leaveConsole = c.console;
                 });

        EXPECT_EQ(takeDisconnectRequest(*pre), c.leaves);
        EXPECT_EQ(pre->consoleId.load(), c.leaves ? 0u : consoleA);
        withRows(*bus, preId,
                 [](auto&, Discovery::DisconnectRow& row, auto&)
                 {
                     EXPECT_EQ(row.requestingBus, 0u) << "consumed";
                     EXPECT_EQ(row.leaveConsole, 0u);
                 });
    }

    // The panel's writer itself refuses while a second BUS shares the console.
    pre->select(consoleA);
    auto second = makeBus(consoleA);
    EXPECT_EQ(sendDisconnectRequests(bus->discovery, consoleA, {preId}), 0);
    second.reset();
    EXPECT_EQ(sendDisconnectRequests(bus->discovery, consoleA, {preId}), 1);
    EXPECT_TRUE(takeDisconnectRequest(*pre));
}

TEST_F(RequestsFixture, ProtectAndModelCommandsFollowTheTimersRules)
{
    auto bus = makeBus(consoleA);
    auto pre = makePre(consoleA, "Vocal");
    const auto busId = bus->discovery.instanceId();
    publishOwnCharacter(*pre, 2);

    // MODEL LINK off: a model command is consumed without effect.
    stampModelCommand(*pre, busId, consoleA, 5);
    auto r = takeModelLinkCommands(*pre);
    EXPECT_EQ(r.model, -1);
    EXPECT_EQ(modelRow(*pre).modelCommand, -1);
    EXPECT_EQ(modelRow(*pre).currentModel, 2);

    // MODEL LINK on: the PRE takes it.
    ASSERT_TRUE(sendModelLink(bus->discovery, true));
    stampModelCommand(*pre, busId, consoleA, 5);
    r = takeModelLinkCommands(*pre);
    EXPECT_EQ(r.model, 5);
    EXPECT_EQ(pre->discovery.modelLinkIndex.load(), 5);
    EXPECT_EQ(modelRow(*pre).currentModel, 5);

    // A protect command and a model command together: protection applies,
    // the model command is dropped, both read -1 afterwards.
    EXPECT_EQ(sendProtectCommands(bus->discovery, consoleA, {{pre->discovery.instanceId(), true}}), 1);
    withRows(*pre, pre->discovery.instanceId(), [](auto&, auto&, Discovery::ModelRow& row) { row.modelCommand = 6; });
    r = takeModelLinkCommands(*pre);
    EXPECT_TRUE(r.protectChanged);
    EXPECT_EQ(r.model, -1);
    EXPECT_EQ(pre->discovery.modelHold.load(), 1);
    EXPECT_EQ(modelRow(*pre).protect, 1);
    EXPECT_EQ(modelRow(*pre).modelCommand, -1);
    EXPECT_EQ(modelRow(*pre).protectCommand, -1);

    // Protected: model commands pass it by.
    stampModelCommand(*pre, busId, consoleA, 7);
    EXPECT_EQ(takeModelLinkCommands(*pre).model, -1);
    EXPECT_EQ(pre->discovery.modelLinkIndex.load(), 5);

    // The same protect state again is no change; unprotect is.
    EXPECT_EQ(sendProtectCommands(bus->discovery, consoleA, {{pre->discovery.instanceId(), true}}), 1);
    EXPECT_FALSE(takeModelLinkCommands(*pre).protectChanged);
    EXPECT_EQ(sendProtectCommands(bus->discovery, consoleA, {{pre->discovery.instanceId(), false}}), 1);
    EXPECT_TRUE(takeModelLinkCommands(*pre).protectChanged);
    EXPECT_EQ(pre->discovery.modelHold.load(), 0);

    // Commands for another console, from a foreign issuer, or out of range
    // are consumed without effect.
    struct Case
    {
        const char* what;
        std::uint64_t issuer, console;
        int model, protect;
    };
    const Case ignored[] = {
        {"another console", busId, consoleB, 3, -1},
        {"an issuer that is no BUS of the console", 0x77ull, consoleA, 3, -1},
        {"a model outside 0..7", busId, consoleA, 8, -1},
        {"a protect command outside 0..1", busId, consoleA, -1, 9},
    };
    for (const auto& c : ignored)
    {
        SCOPED_TRACE(c.what);
        withRows(*pre, pre->discovery.instanceId(),
                 [&](auto&, auto&, Discovery::ModelRow& row)
                 {
                     row.issuingBus = c.issuer;
                     row.commandConsole = c.console;
                     row.modelCommand = c.model;
                     row.protectCommand = c.protect;
                 });
        const auto result = takeModelLinkCommands(*pre);
        EXPECT_EQ(result.model, -1);
        EXPECT_FALSE(result.protectChanged);
        EXPECT_EQ(modelRow(*pre).modelCommand, -1);
        EXPECT_EQ(modelRow(*pre).protectCommand, -1);
    }
    EXPECT_EQ(pre->discovery.modelLinkIndex.load(), 5);
    EXPECT_EQ(pre->discovery.modelHold.load(), 0);
}

TEST_F(RequestsFixture, ModelLinkSwitchClearsPendingCommandsOnlyWhenTheRowChanges)
{
    auto bus = makeBus(consoleA);
    auto pre = makePre(consoleA, "Vocal");
    auto elsewhere = makePre(consoleB, "Elsewhere");
    const auto busId = bus->discovery.instanceId();

    stampModelCommand(*pre, busId, consoleA, 4);
    stampModelCommand(*elsewhere, busId, consoleB, 4);
    EXPECT_FALSE(sendModelLink(bus->discovery, false)) << "equal to the published flag: nothing to send";
    EXPECT_EQ(modelRow(*pre).modelCommand, 4);

    EXPECT_TRUE(sendModelLink(bus->discovery, true));
    EXPECT_EQ(bus->discovery.modelLinkEnabled.load(), 1);
    EXPECT_EQ(modelRow(*pre).modelCommand, -1) << "no model change survives the switch";
    EXPECT_EQ(modelRow(*elsewhere).modelCommand, 4) << "other consoles stay unchanged";

    // Published flag off but row still on (a restore in between): stored and
    // counted, yet the row did not change, so nothing is cleared.
    bus->discovery.modelLinkEnabled.store(0);
    stampModelCommand(*pre, busId, consoleA, 3);
    EXPECT_TRUE(sendModelLink(bus->discovery, true));
    EXPECT_EQ(modelRow(*pre).modelCommand, 3);

    // A BUS that is not alone on its console stores nothing.
    auto second = makeBus(consoleA);
    EXPECT_FALSE(sendModelLink(bus->discovery, false));
    EXPECT_EQ(bus->discovery.modelLinkEnabled.load(), 1);
}

// A user's character choice on one PRE reaches the console's other
// unprotected PREs only through the console's sole live BUS with MODEL LINK
// on, and each carries it out at its own timer tick.
TEST_F(RequestsFixture, ACharacterChoiceReachesTheOtherUnprotectedPresOfTheConsole)
{
    auto bus = makeBus(consoleA);
    auto chooser = makePre(consoleA, "Vocal");
    auto follower = makePre(consoleA, "Guitar");
    auto protectedPre = makePre(consoleA, "Bass");
    auto waiting = makePre(consoleA, "Keys");
    auto elsewhere = makePre(consoleB, "Elsewhere");
    const auto busId = bus->discovery.instanceId();

    // MODEL LINK off: the chooser only publishes its own character.
    EXPECT_EQ(sendCharacterChange(*chooser, 4), 0);
    EXPECT_EQ(chooser->discovery.modelLinkIndex.load(), 4);
    EXPECT_EQ(modelRow(*chooser).currentModel, 4);
    EXPECT_EQ(modelRow(*follower).modelCommand, -1);

    ASSERT_TRUE(sendModelLink(bus->discovery, true));
    ASSERT_EQ(sendProtectCommands(bus->discovery, consoleA, {{protectedPre->discovery.instanceId(), true}}), 1);
    EXPECT_TRUE(takeModelLinkCommands(*protectedPre).protectChanged);
    // Keys has a PROTECT command waiting: no model command is stamped over it.
    ASSERT_EQ(sendProtectCommands(bus->discovery, consoleA, {{waiting->discovery.instanceId(), true}}), 1);

    EXPECT_EQ(sendCharacterChange(*chooser, 6), 1);
    EXPECT_EQ(modelRow(*chooser).modelCommand, -1);
    const auto asked = modelRow(*follower);
    EXPECT_EQ(asked.modelCommand, 6);
    EXPECT_EQ(asked.issuingBus, busId);
    EXPECT_EQ(asked.commandConsole, consoleA);
    EXPECT_EQ(modelRow(*protectedPre).modelCommand, -1);
    EXPECT_EQ(modelRow(*waiting).modelCommand, -1);
    EXPECT_EQ(modelRow(*elsewhere).modelCommand, -1);
    EXPECT_EQ(takeModelLinkCommands(*follower).model, 6);
    EXPECT_EQ(modelRow(*follower).currentModel, 6);

    // A protected PRE changes its own character but asks nobody; so does a
    // PRE whose console has two live BUSes; values are clamped to 0..7.
    EXPECT_EQ(sendCharacterChange(*protectedPre, 1), 0);
    EXPECT_EQ(modelRow(*protectedPre).currentModel, 1);
    EXPECT_EQ(sendCharacterChange(*chooser, 99), 1);
    EXPECT_EQ(modelRow(*follower).modelCommand, 7);
    EXPECT_EQ(takeModelLinkCommands(*follower).model, 7);
    {
        auto second = makeBus(consoleA);
        EXPECT_EQ(sendCharacterChange(*chooser, 2), 0);
        EXPECT_EQ(modelRow(*follower).modelCommand, -1);
    }
    EXPECT_EQ(sendCharacterChange(*chooser, 3), 1);
}

TEST_F(RequestsFixture, EveryStepWritesNothingWithoutTheLock)
{
    auto bus = makeBus(consoleA);
    auto pre = makePre(0, "Vocal");
    auto member = makePre(consoleA, "Member");

    Discovery::Guard held(bus->discovery.tableRegion(), bus->discovery.retirementRegion());
    ASSERT_TRUE(held.acquired());
    EXPECT_EQ(sendJoinRequests(bus->discovery, consoleA, {pre->discovery.instanceId()}), 0);
    EXPECT_EQ(sendDisconnectRequests(bus->discovery, consoleA, {member->discovery.instanceId()}), 0);
    EXPECT_FALSE(sendModelLink(bus->discovery, true));
    EXPECT_EQ(sendProtectCommands(bus->discovery, consoleA, {{member->discovery.instanceId(), true}}), 0);
    EXPECT_FALSE(takeJoinRequest(*pre).joined);
    EXPECT_FALSE(takeDisconnectRequest(*member));
    EXPECT_EQ(takeModelLinkCommands(*member).model, -1);
    EXPECT_EQ(sendCharacterChange(*member, 5), 0);
    EXPECT_EQ(member->discovery.modelLinkIndex.load(), 5); // published at the next publish
    EXPECT_EQ(bus->discovery.modelLinkEnabled.load(), 0);
}

/** A registry slot as the PRE's mix-link registry keeps them. */
struct RegistrySlot
{
    std::atomic<std::int32_t> token{0};
    std::atomic<std::uint64_t> consoleId{0};
};

TEST(MixLinkSlot, AnIndexOutsideTheRegistryNamesNoSlot)
{
    // The table sits between two guard tables: a write through an index
    // outside it would land in one of them.
    struct Guarded
    {
        std::array<RegistrySlot, 4> before;
        std::array<RegistrySlot, 128> slots;
        std::array<RegistrySlot, 4> after;
    } registry;
    for (auto& slot : registry.slots)
        slot.token.store(7);
    for (auto* side : {&registry.before, &registry.after})
        for (auto& slot : *side)
            slot.token.store(7);

    struct Case
    {
        int index;
        std::int32_t token;
        bool stored;
    };
    const Case cases[] = {
        {-1, 7, false},      {-2, 7, false}, {INT_MIN, 7, false}, {128, 7, false}, {129, 7, false},
        {INT_MAX, 7, false}, {0, 7, true},   {127, 7, true},      {5, 8, false},   {5, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(rezazu::mixlink::registrySlot(registry.slots, c.index) != nullptr, c.index >= 0 && c.index < 128);
        EXPECT_EQ(rezazu::mixlink::storeRegistryConsole(registry.slots, c.index, c.token, consoleA), c.stored);
    }
    for (auto* side : {&registry.before, &registry.after})
        for (auto& slot : *side)
            EXPECT_EQ(slot.consoleId.load(), 0u);
    EXPECT_EQ(registry.slots[0].consoleId.load(), consoleA);
    EXPECT_EQ(registry.slots[127].consoleId.load(), consoleA);
    EXPECT_EQ(registry.slots[5].consoleId.load(), 0u);
}
} // namespace
