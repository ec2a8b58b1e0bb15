// The PRE's 33 ms timer, driven tick by tick (never by waiting): join and
// disconnect requests every sixth tick and only from the console's sole live
// BUS, MIX LINK passed between the PREs of this process, MODEL LINK and
// PROTECT, the own character, the maintenance every thirtieth tick and a
// finished level match as host-visible changes. The BUS side is a console
// connection of this process on the region files of the private folder.
#include "PreTestSupport.h"

#include "console/BusRequests.h"
#include "console/PreRequests.h"
#include "support/HostEar.h"
#include "tests/console/DiscoveryRows.h"

#include <gtest/gtest.h>

using namespace rezazu::test;
using namespace rezazu::console;

namespace
{
std::uint64_t idOf(RozuraZurAudioProcessor& p)
{
    return p.connection.discovery.instanceId();
}

ModelRow modelRow(RozuraZurAudioProcessor& p)
{
    ModelRow copy{};
    withRows(p.connection, idOf(p), [&](auto&, auto&, ModelRow& row) { copy = row; });
    return copy;
}

/** The console the PRE's mix-link registry slot carries. */
std::uint64_t registryConsole(RozuraZurAudioProcessor& p)
{
    const auto* slot = rezazu::pre::PreMixLinkRegistry::instance().slot(p.mixLinkSlot.index);
    return slot != nullptr ? slot->consoleId.load() : ~0ull;
}

/** Ticks until the PRE's next tick is a request tick (every sixth). */
void tickUntilRequestTick(RozuraZurAudioProcessor& p, int& ticks)
{
    while (ticks % 6 != 0)
    {
        p.timerTick();
        ++ticks;
    }
}

struct PreTimer : ::testing::Test
{
    PreTimer() { testHome(); }
};
} // namespace

TEST_F(PreTimer, AJoinIsTakenOnEverySixthTickAndOnlyFromTheSoleLiveBus)
{
    const std::uint64_t console = 0x101e0001;
    ConsoleBus bus(console);
    auto pre = makePre();
    auto bystander = makePre();
    HostEar host(*pre);

    int ticks = 0;
    pre->timerTick();
    ++ticks;
    ASSERT_EQ(sendJoinRequests(bus.connection.discovery, console, {idOf(*pre)}), 1);
    for (; ticks < 6; ++ticks)
    {
        pre->timerTick();
        EXPECT_EQ(pre->connection.consoleId.load(), 0u) << "tick " << ticks;
    }
    pre->timerTick(); // the sixth
    EXPECT_EQ(pre->connection.consoleId.load(), console);
    EXPECT_EQ(registryConsole(*pre), console);
    EXPECT_EQ(getParameter(*pre, "mixlink"), 1.0f); // switched on with the join
    EXPECT_EQ(host.gesturesOn("mixlink"), 1);
    EXPECT_GE(host.stateAnnouncements, 1);
    bystander->timerTick();
    EXPECT_EQ(bystander->connection.consoleId.load(), 0u);
    EXPECT_EQ(getParameter(*bystander, "mixlink"), 0.0f);

    // Already on a console: a join request is cleared and ignored.
    withRows(bus.connection, idOf(*pre), [](DiscoveryEntry& e, auto&, auto&) { e.joinRequest = 0x101e0002; });
    for (int t = 0; t < 6; ++t)
        pre->timerTick();
    EXPECT_EQ(pre->connection.consoleId.load(), console);

    // A console with two live BUSes: the request is consumed and dropped.
    const std::uint64_t shared = 0x101e0003;
    ConsoleBus first(shared), second(shared);
    auto other = makePre();
    withRows(first.connection, idOf(*other), [&](DiscoveryEntry& e, auto&, auto&) { e.joinRequest = shared; });
    other->timerTick();
    EXPECT_EQ(other->connection.consoleId.load(), 0u);
    withRows(first.connection, idOf(*other), [](DiscoveryEntry& e, auto&, auto&) { EXPECT_EQ(e.joinRequest, 0u); });
    EXPECT_EQ(getParameter(*other, "mixlink"), 0.0f);
}

TEST_F(PreTimer, ADisconnectIsTakenOnlyFromTheSoleLiveBusOfTheCurrentConsole)
{
    const std::uint64_t console = 0x101e0011;
    ConsoleBus bus(console);
    auto pre = makePre();
    pre->connection.select(console);
    pre->timerTick(); // a first tick publishes the instance on its console
    int ticks = 1;

    // Requested by the console's BUS while a second BUS shares the console:
    // consumed, ignored, and not carried out later either.
    withRows(bus.connection, idOf(*pre),
             [&](auto&, DisconnectRow& row, auto&)
             {
                 row.requestingBus = bus.instanceId();
                 row.leaveConsole = console;
             });
    {
        ConsoleBus second(console);
        tickUntilRequestTick(*pre, ticks);
        pre->timerTick();
        ++ticks;
        EXPECT_EQ(pre->connection.consoleId.load(), console);
    }
    withRows(bus.connection, idOf(*pre), [](auto&, DisconnectRow& row, auto&) { EXPECT_EQ(row.leaveConsole, 0u); });
    for (int t = 0; t < 12; ++t, ++ticks)
        pre->timerTick();
    EXPECT_EQ(pre->connection.consoleId.load(), console);

    // From the sole live BUS: the PRE leaves at its next request tick.
    HostEar host(*pre);
    ASSERT_EQ(sendDisconnectRequests(bus.connection.discovery, console, {idOf(*pre)}), 1);
    tickUntilRequestTick(*pre, ticks);
    EXPECT_EQ(pre->connection.consoleId.load(), console);
    pre->timerTick();
    EXPECT_EQ(pre->connection.consoleId.load(), 0u);
    EXPECT_EQ(registryConsole(*pre), 0u);
    EXPECT_GE(host.stateAnnouncements, 1);
}

TEST_F(PreTimer, MixLinkSwitchedOnOnePreReachesEveryPreOfItsConsoleInThisProcess)
{
    const std::uint64_t console = 0x101e0021, otherConsole = 0x101e0022;
    ConsoleBus bus(console);
    auto a = makePre(), b = makePre(), elsewhere = makePre(), loose = makePre();
    a->connection.select(console);
    b->connection.select(console);
    elsewhere->connection.select(otherConsole);

    for (const bool on : {true, false})
    {
        SCOPED_TRACE(on);
        a->setMixLinkEnabledFromUi(on);
        for (auto* p : {a.get(), b.get(), elsewhere.get(), loose.get()})
            p->timerTick();
        EXPECT_EQ(getParameter(*a, "mixlink"), on ? 1.0f : 0.0f);
        EXPECT_EQ(getParameter(*b, "mixlink"), on ? 1.0f : 0.0f);
        EXPECT_EQ(getParameter(*elsewhere, "mixlink"), 0.0f);
        EXPECT_EQ(getParameter(*loose, "mixlink"), 0.0f);
    }
    // Without a console the switch does nothing.
    loose->setMixLinkEnabledFromUi(true);
    loose->timerTick();
    EXPECT_EQ(getParameter(*loose, "mixlink"), 0.0f);
}

TEST_F(PreTimer, ModelLinkAndProtect)
{
    const std::uint64_t console = 0x101e0031;
    ConsoleBus bus(console);
    ASSERT_TRUE(sendModelLink(bus.connection.discovery, true));
    auto chooser = makePre(), follower = makePre(), guarded = makePre();
    for (auto* p : {chooser.get(), follower.get(), guarded.get()})
    {
        p->connection.select(console);
        p->timerTick();
    }

    // PROTECT from the BUS: the PRE holds its character and tells the host.
    HostEar guardedHost(*guarded);
    ASSERT_EQ(sendProtectCommands(bus.connection.discovery, console, {{idOf(*guarded), true}}), 1);
    guarded->timerTick();
    EXPECT_EQ(guarded->connection.discovery.modelHold.load(), 1);
    EXPECT_EQ(modelRow(*guarded).protect, 1);
    EXPECT_EQ(guardedHost.stateAnnouncements, 1);

    // A character chosen on one PRE reaches the unprotected one at its next
    // tick, as a host-visible change.
    HostEar followerHost(*follower);
    setParameter(*chooser, "model", 5.0f);
    EXPECT_EQ(sendCharacterChange(chooser->connection, 5), 1);
    follower->timerTick();
    guarded->timerTick();
    EXPECT_EQ(getParameter(*follower, "model"), 5.0f);
    EXPECT_EQ(followerHost.gesturesOn("model"), 1);
    EXPECT_EQ(modelRow(*follower).currentModel, 5);
    EXPECT_EQ(follower->connection.discovery.modelLinkIndex.load(), 5);
    EXPECT_EQ(getParameter(*guarded, "model"), 0.0f);

    // A protect command and a model command together: protection applies,
    // the model command is dropped, both fields read -1.
    withRows(bus.connection, idOf(*follower),
             [&](auto&, auto&, ModelRow& row)
             {
                 row.issuingBus = bus.instanceId();
                 row.commandConsole = console;
                 row.modelCommand = 2;
                 row.protectCommand = 1;
             });
    follower->timerTick();
    EXPECT_EQ(follower->connection.discovery.modelHold.load(), 1);
    EXPECT_EQ(getParameter(*follower, "model"), 5.0f);
    EXPECT_EQ(modelRow(*follower).modelCommand, -1);
    EXPECT_EQ(modelRow(*follower).protectCommand, -1);

    // Every tick publishes the own character from "model".
    setParameter(*guarded, "model", 3.0f);
    guarded->timerTick();
    EXPECT_EQ(modelRow(*guarded).currentModel, 3);
    EXPECT_EQ(guarded->connection.discovery.modelLinkIndex.load(), 3);
}

TEST_F(PreTimer, MaintenanceRunsOnEveryThirtiethTick)
{
    auto pre = makePre();
    pre->connection.select(0x101e0041);
    // Another process's sweep wiped the entry: only the maintenance lists it again.
    withRows(pre->connection, idOf(*pre), [](DiscoveryEntry& e, auto&, auto&) { e.instanceId = 0; });
    auto listed = [&]
    {
        bool found = false;
        withRows(pre->connection, idOf(*pre), [&](auto&, auto&, auto&) { found = true; });
        return found;
    };
    for (int t = 0; t < 29; ++t)
        pre->timerTick();
    EXPECT_FALSE(listed());
    pre->timerTick(); // the thirtieth
    EXPECT_TRUE(listed());
}

TEST_F(PreTimer, AFinishedLevelMatchBecomesHostVisibleChanges)
{
    const struct
    {
        const char* what;
        bool done, succeeded;
        float result;
        float output, levelmatch;
        int outputGestures, levelMatchGestures;
    } cases[] = {
        {"succeeded", true, true, -3.5f, -3.5f, 0.0f, 1, 1},
        {"without signal", true, false, -9.0f, 1.5f, 0.0f, 0, 1},
        {"still measuring", false, true, -9.0f, 1.5f, 1.0f, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto pre = makePre();
        setParameter(*pre, "output", 1.5f);
        setParameter(*pre, "levelmatch", 1.0f);
        pre->levelMatchResultDb.store(c.result);
        pre->levelMatchResultOk.store(c.succeeded);
        pre->levelMatchDone.store(c.done);
        HostEar host(*pre);
        pre->timerTick();
        EXPECT_NEAR(getParameter(*pre, "output"), c.output, 1e-4f);
        EXPECT_EQ(getParameter(*pre, "levelmatch"), c.levelmatch);
        EXPECT_EQ(host.gesturesOn("output"), c.outputGestures);
        EXPECT_EQ(host.gesturesOn("levelmatch"), c.levelMatchGestures);
        EXPECT_FALSE(pre->levelMatchDone.load());
        pre->timerTick(); // taken once
        EXPECT_EQ(host.gesturesOn("levelmatch"), c.levelMatchGestures);
    }
}

// Hosts prepare again on a new rate or block size and when a render starts.
// A level match running at that moment starts afresh with the switch still
// on, finishes and releases the switch, as it does without the re-prepare.
TEST_F(PreTimer, ALevelMatchRunningWhenTheHostPreparesAgainStillFinishes)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    for (const bool again : {false, true})
    {
        SCOPED_TRACE(again ? "prepared again during the measurement" : "prepared once");
        auto pre = makePre();
        pre->prepareToPlay(rate, block);
        setParameter(*pre, "levelmatch", 1.0f);
        HostEar host(*pre);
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
            pre->processBlock(buffer, midi);
        };
        for (int k = 0; k < 20; ++k)
            play();
        if (again)
            pre->prepareToPlay(rate, block);
        for (int k = 0; k < 600; ++k)
        {
            if (k % 3 == 0)
                pre->timerTick();
            play();
        }
        EXPECT_EQ(getParameter(*pre, "levelmatch"), 0.0f);
        EXPECT_EQ(host.gesturesOn("levelmatch"), 1);
        EXPECT_EQ(pre->levelMatchCompletions.load(), 1);
        EXPECT_TRUE(pre->levelMatchSucceeded.load());
        EXPECT_EQ(host.gesturesOn("output"), 1);
        EXPECT_NEAR(getParameter(*pre, "output"), pre->levelMatchResultDb.load(), 0.051f);
    }
}
