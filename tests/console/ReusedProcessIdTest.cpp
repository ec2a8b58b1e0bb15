// A console whose BUS died and whose process id was handed to another
// process, with real processes on the region files of a private folder. The
// PREs leave the dead BUS's values, a BUS restored onto the console leads it
// alone, also when that BUS is the restarted host and got the dead one's id
// itself, and a live instance whose heartbeat stops (a host that stopped
// calling its blocks) keeps everything it owns.
//
// Handing out an id again takes the right to set the system's last process
// id (root); without it the cases that need it skip, and a case that edits
// the stamps the BUS recorded (what a later process with its id would show)
// runs instead.

#include "LinkProcess.h"
#include "LinkStatus.h"
#include "ProcessIdReuse.h"
#include "RegionTestSupport.h"

#include "console/Directory.h"
#include "console/Discovery.h"
#include "console/OwnerToken.h"
#include "console/ToneControl.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using rezazu::test::field;
using rezazu::test::lineTimeout;
using rezazu::test::LinkProcess;
using rezazu::test::number;
using rezazu::test::waitForStatus;

constexpr auto reapTimeout = std::chrono::seconds(20);

/** Starts the link worker as process `id`, which belonged to a process
    with start stamp `previous` that has ended. Start times count in clock
    ticks, and the system hands an id out again only after going round all
    ids, so the later process always has another stamp; started here at
    once, it may fall into the same tick, and is then started again. */
std::unique_ptr<LinkProcess> startLaterAs(pid_t id, std::uint32_t previous, const std::vector<std::string>& arguments)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;)
    {
        auto process = LinkProcess::withProcessId(id, arguments);
        if (!process->started() || token::processStart(id).stamp != previous ||
            std::chrono::steady_clock::now() > deadline)
            return process;
        process->kill();
    }
}

struct ReusedProcessId : ::testing::Test
{
    rezazu::test::TempRegionFolder folder{rezazu::test::TempRegionFolder::folderMadeNow};

    /** A BUS worker with PRE DRIVE `drive` dB, on `console` (0: its own). */
    std::unique_ptr<LinkProcess> startBus(const std::string& drive, const std::string& name, std::uint64_t console = 0)
    {
        std::vector<std::string> arguments{"bus", folder.path(), drive, "100", "0", name};
        if (console != 0)
            arguments.push_back(std::to_string(console));
        return std::make_unique<LinkProcess>(arguments);
    }

    /** Waits for a BUS worker's "console" line; its console id (0 when none). */
    static std::uint64_t consoleOf(LinkProcess& bus)
    {
        const auto hello = bus.waitFor("console", lineTimeout);
        EXPECT_FALSE(hello.empty()) << "the BUS worker did not start";
        EXPECT_EQ(field(hello, "available"), "1");
        return hello.empty() ? 0 : std::stoull(field(hello, "console"));
    }

    /** A PRE joined to `console`, seen taking PRE DRIVE `drive` from its BUS. */
    std::unique_ptr<LinkProcess> startPre(std::uint64_t console, double drive)
    {
        auto pre = std::make_unique<LinkProcess>(
            std::vector<std::string>{"pre", folder.path(), std::to_string(console), "0.25", "Vocal"});
        EXPECT_EQ(field(pre->waitFor("joined", lineTimeout), "joined"), "1");
        const auto s = waitForStatus(*pre, [drive](auto& m)
                                     { return m["link"] == "1" && std::abs(number(m, "drive") - drive) < 1e-6; });
        EXPECT_EQ(s.at("buses"), "1");
        return pre;
    }

    /** The PRE has left the dead BUS: no BUS, no link, neutral values. */
    static void expectNeutral(LinkProcess& pre)
    {
        const auto s = waitForStatus(
            *&pre, [](auto& m) { return m["buses"] == "0" && m["link"] == "0" && number(m, "drive") == 0.0; },
            reapTimeout);
        EXPECT_EQ(number(s, "drive"), 0.0);
        EXPECT_EQ(number(s, "alive"), 1.0);
    }

    /** A BUS restored onto `console` (as a host restores a session) leads it
        alone: it counts one BUS and the PRE links to it and takes its drive. */
    static void expectLeads(LinkProcess& bus, LinkProcess& pre, double drive)
    {
        const auto busSees = waitForStatus(
            bus, [](auto& m) { return m["buses"] == "1"; }, reapTimeout);
        EXPECT_EQ(busSees.at("buses"), "1");
        const auto s = waitForStatus(
            pre, [drive](auto& m) { return m["link"] == "1" && std::abs(number(m, "drive") - drive) < 1e-6; },
            reapTimeout);
        EXPECT_EQ(s.at("buses"), "1");
        EXPECT_NEAR(number(s, "drive"), drive, 1e-6);
    }
};

TEST_F(ReusedProcessId, PresLeaveABusWhoseIdWasGivenToAnotherProcess)
{
    if (!rezazu::test::canChooseProcessIds())
        GTEST_SKIP() << "this process may not choose process ids";

    auto bus = startBus("12", "Mix Bus");
    const auto console = consoleOf(*bus);
    ASSERT_NE(console, 0u);
    auto pre = startPre(console, 12.0);
    ASSERT_FALSE(HasFailure());

    const auto id = bus->processId();
    const auto stamp = token::processStart(id).stamp;
    bus->kill();
    auto other = startLaterAs(id, stamp, {"idle", folder.path()});
    ASSERT_TRUE(other->started()) << "could not start a process with id " << id;
    ASSERT_FALSE(other->waitFor("idle", lineTimeout).empty());
    ASSERT_EQ(other->processId(), id);

    // The id names a running process, but not the BUS.
    expectNeutral(*pre);
    Discovery viewer(true, "");
    EXPECT_EQ(viewer.busName(console), "");

    auto restored = startBus("6", "Restored Bus", console);
    ASSERT_EQ(consoleOf(*restored), console);
    expectLeads(*restored, *pre, 6.0);
}

TEST_F(ReusedProcessId, ABusRestartedUnderTheDeadBussIdLeadsTheConsole)
{
    if (!rezazu::test::canChooseProcessIds())
        GTEST_SKIP() << "this process may not choose process ids";

    auto bus = startBus("12", "Mix Bus");
    const auto console = consoleOf(*bus);
    ASSERT_NE(console, 0u);
    auto pre = startPre(console, 12.0);
    ASSERT_FALSE(HasFailure());

    // The host is killed and started again, and the system gives the new
    // host the id of the old one: the dead BUS's slots name the restarted
    // process itself.
    const auto id = bus->processId();
    const auto stamp = token::processStart(id).stamp;
    bus->kill();
    auto restarted =
        startLaterAs(id, stamp, {"bus", folder.path(), "6", "100", "0", "Mix Bus", std::to_string(console)});
    ASSERT_TRUE(restarted->started()) << "could not start a process with id " << id;
    ASSERT_EQ(consoleOf(*restarted), console);
    ASSERT_EQ(restarted->processId(), id);

    expectLeads(*restarted, *pre, 6.0);
    Discovery viewer(true, "");
    EXPECT_EQ(viewer.busName(console), "Mix Bus");
}

TEST_F(ReusedProcessId, ABusWhoseRecordedStartNoLongerMatchesItsIdIsReaped)
{
    // What a later process under the BUS's id looks like to the others: the
    // process carrying the id has another start than the one the BUS
    // recorded. The BUS is stopped so that it writes nothing meanwhile.
    auto bus = startBus("12", "Mix Bus");
    const auto console = consoleOf(*bus);
    ASSERT_NE(console, 0u);
    auto pre = startPre(console, 12.0);
    ASSERT_FALSE(HasFailure());
    const auto id = bus->processId();
    ASSERT_EQ(::kill(id, SIGSTOP), 0);

    Directory directory(false, 0);
    ToneControl tone("", false);
    Discovery viewer(true, "");
    ASSERT_NE(directory.region(), nullptr);
    ASSERT_NE(tone.region(), nullptr);
    ASSERT_NE(viewer.tableRegion(), nullptr);
    const auto recorded = token::processStart(id).stamp;
    const auto elsewhere = token::stampOf(static_cast<std::uint64_t>(recorded) + 1);
    int edited = 0;
    const auto restamp = [&](auto& slot)
    {
        const auto owner = slot.ownerToken.load();
        if (token::isOwner(owner) && token::processOf(owner) == id)
        {
            ASSERT_EQ(token::recordedStart(owner, slot.ownerStart.load()), recorded) << "the claim recorded it";
            slot.ownerStart.store(token::startWord(owner, elsewhere));
            ++edited;
        }
    };
    for (auto& slot : directory.region()->busSlots)
        restamp(slot);
    for (auto& slot : tone.region()->slots)
        restamp(slot);
    {
        auto guard = viewer.lock();
        ASSERT_TRUE(guard.acquired());
        for (auto& entry : viewer.tableRegion()->entries)
            if (entry.instanceId != 0 && token::processOf(entry.instanceId) == id)
            {
                ASSERT_EQ(Discovery::recordedStart(entry), recorded);
                for (int i = 0; i < 4; ++i)
                    entry.ownerStart[i] = static_cast<std::uint8_t>(elsewhere >> (8 * i));
                ++edited;
            }
    }
    EXPECT_EQ(edited, 3) << "a directory slot, a tone slot and a discovery entry";

    expectNeutral(*pre);
    EXPECT_EQ(viewer.busName(console), "");
    EXPECT_TRUE(rezazu::test::eventually(
        [&]
        {
            tone.reclaimDeadSlots();
            for (const auto& slot : tone.region()->slots)
                if (token::processOf(slot.ownerToken.load()) == id)
                    return false;
            return true;
        },
        20000));

    auto restored = startBus("6", "Restored Bus", console);
    ASSERT_EQ(consoleOf(*restored), console);
    expectLeads(*restored, *pre, 6.0);
    ::kill(id, SIGCONT);
}

TEST_F(ReusedProcessId, AnInstanceThatStopsProcessingKeepsWhatItOwns)
{
    auto bus = startBus("12", "Mix Bus");
    const auto console = consoleOf(*bus);
    ASSERT_NE(console, 0u);
    auto pre = startPre(console, 12.0);
    ASSERT_FALSE(HasFailure());
    waitForStatus(*bus, [](auto& m) { return m["live"] == "1"; });

    // The PRE's host stops calling it: no heartbeat, no telemetry, no
    // maintenance. Its heartbeats go stale, and it must still keep its slots.
    Directory directory(false, 0);
    ASSERT_NE(directory.region(), nullptr);
    std::uint64_t preToken = 0;
    for (const auto& slot : directory.region()->preSlots)
        if (token::processOf(slot.ownerToken.load()) == pre->processId())
            preToken = slot.ownerToken.load();
    ASSERT_NE(preToken, 0u);
    ASSERT_EQ(::kill(pre->processId(), SIGSTOP), 0);

    waitForStatus(*bus, [](auto& m) { return m["live"] == "0"; }); // its telemetry is no longer fresh
    const auto now = millisecondCounter();
    bool stale = false;
    for (const auto& slot : directory.region()->preSlots)
        if (slot.ownerToken.load() == preToken)
            stale = !isHeartbeatFresh(slot.heartbeat.load(), now);
    EXPECT_TRUE(stale);

    EXPECT_EQ(directory.reapDeadProcesses(), 0);
    bool kept = false;
    for (const auto& slot : directory.region()->preSlots)
        kept = kept || slot.ownerToken.load() == preToken;
    EXPECT_TRUE(kept);

    ASSERT_EQ(::kill(pre->processId(), SIGCONT), 0);
    const auto busSees = waitForStatus(*bus, [](auto& m) { return m["live"] == "1"; });
    EXPECT_EQ(busSees.at("live"), "1");
    const auto s = waitForStatus(*pre, [](auto& m) { return m["link"] == "1"; });
    EXPECT_NEAR(number(s, "drive"), 12.0, 1e-6);
}
} // namespace
