// Telemetry files and real processes: a live console's file never goes and
// every opener meets its holder on it; a process killed while using a
// console leaves its file to the remaining members, or removable when it was
// the last; processes racing to open, use and remove the files of a few
// consoles never end up on two files of one name.

#include "EvidenceMaps.h"
#include "RegionTestSupport.h"

#include "console/Directory.h"
#include "console/Discovery.h"
#include "console/OwnerToken.h"
#include "console/SharedTelemetry.h"
#include "console/TelemetryCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <thread>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using mixlink::SharedTelemetry;
using mixlink::TelemetryRegion;
using test::EvidenceMaps;
using test::TempRegionFolder;
using test::WorkerProcess;

std::string telemetryPath(const TempRegionFolder& temp, std::uint64_t console)
{
    return temp.file(SharedRegion<TelemetryRegion>::fileName(region::telemetrySuffix(console)));
}

struct FileIdentity
{
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileIdentity& id)
{
    return out << id.dev << ":" << id.ino;
}

/** "holding DEV INO SLOT" → identity and slot. */
std::pair<FileIdentity, int> holding(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    FileIdentity id;
    int slot = -1;
    in >> word >> id.dev >> id.ino >> slot;
    return {word == "holding" ? id : FileIdentity{}, slot};
}

FileIdentity identityOf(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileIdentity identityOf(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

//==============================================================================
TEST(TelemetryCleanupProcesses, ALiveConsolesFileNeverGoesAndEveryOpenerMeetsItsHolder)
{
    TempRegionFolder temp;
    EvidenceMaps maps;
    WorkerProcess holder(test::workerCommand(temp, {"hold", "pre", "0xc1"}));
    const auto [held, slot] = holding(holder.readLine());
    ASSERT_NE(held, FileIdentity{});
    ASSERT_GE(slot, 0);
    const auto path = telemetryPath(temp, 0xc1);

    for (int round = 0; round < 100; ++round)
    {
        EXPECT_EQ(TelemetryCleanup::removeIfUnused(0xc1, maps.evidence()), TelemetryCleanup::Outcome::inUse);
        EXPECT_EQ(TelemetryCleanup::sweep(maps.evidence()).inUse, 1);
    }
    EXPECT_EQ(identityOf(path), held);

    SharedTelemetry bus(false, 0xc1);
    ASSERT_NE(bus.region(), nullptr);
    EXPECT_EQ(identityOf(bus.descriptor()), held);
    EXPECT_EQ(token::processOf(bus.region()->slots[slot].ownerToken.load()), holder.pid());
    EXPECT_EQ(bus.region()->slots[slot].energy.load(), 0.5f);
}

TEST(TelemetryCleanupProcesses, AProcessKilledWhileUsingAConsoleLeavesItsFileToTheOthersOrToRemoval)
{
    TempRegionFolder temp;
    EvidenceMaps maps;

    // Console d1: a full member (directory slots, tone slot, telemetry) and
    // a second PRE. Console d2: one PRE alone.
    WorkerProcess member(test::workerCommand(temp, {"member", "0xd1"}));
    ASSERT_EQ(member.readLine(), "ready 1");
    WorkerProcess other(test::workerCommand(temp, {"hold", "pre", "0xd1"}));
    WorkerProcess alone(test::workerCommand(temp, {"hold", "pre", "0xd2"}));
    const auto otherHeld = holding(other.readLine()).first;
    ASSERT_NE(otherHeld, FileIdentity{});
    ASSERT_NE(holding(alone.readLine()).first, FileIdentity{});
    EXPECT_EQ(TelemetryCleanup::sweep(maps.evidence()).removed, 0);

    // Killed without destructors: its slots stay behind, naming a dead
    // process, and its lock has gone with it.
    member.killHard();
    alone.killHard();
    EXPECT_EQ(member.wait(), -SIGKILL);
    EXPECT_EQ(alone.wait(), -SIGKILL);
    const auto& stale = maps.directory.region()->busSlots[0];
    EXPECT_EQ(token::processOf(stale.ownerToken.load()), member.pid());
    EXPECT_EQ(stale.consoleId.load(), 0xd1u);

    const auto counts = TelemetryCleanup::sweep(maps.evidence());
    EXPECT_EQ(counts.removed, 1);
    EXPECT_EQ(counts.inUse, 1);
    EXPECT_EQ(identityOf(telemetryPath(temp, 0xd1)), otherHeld) << "the survivor keeps its console's file";
    EXPECT_EQ(identityOf(telemetryPath(temp, 0xd2)), FileIdentity{});

    other.closeInput();
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(TelemetryCleanup::removeIfUnused(0xd1, maps.evidence()), TelemetryCleanup::Outcome::removed);
}

//==============================================================================
/** One settled mapping reported by a churn worker. */
struct Hold
{
    int worker = 0;
    std::uint64_t console = 0;
    FileIdentity file;
    std::int64_t from = 0;
    std::int64_t to = 0;
};

TEST(TelemetryCleanupProcesses, ProcessesRacingToOpenUseAndRemoveNeverSplitAConsoleAcrossTwoFiles)
{
    TempRegionFolder temp(TempRegionFolder::folderMadeNow);
    EvidenceMaps maps;
    constexpr int workerCount = 6;
    constexpr int consoles = 3;
    constexpr int runMs = 1200;

    std::vector<std::unique_ptr<WorkerProcess>> workers;
    for (int i = 0; i < workerCount; ++i)
    {
        workers.push_back(std::make_unique<WorkerProcess>(test::workerCommand(
            temp, {"churn", std::to_string(consoles), std::to_string(runMs), std::to_string(1000 + i)})));
        ASSERT_EQ(workers.back()->readLine(), "waiting");
    }

    // This process sweeps all the while, and one worker is killed half-way
    // through, maybe while it maps a console or holds a file's lock.
    temp.go();
    const auto start = std::chrono::steady_clock::now();
    int sweptAway = 0;
    bool killed = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(runMs))
    {
        sweptAway += TelemetryCleanup::sweep(maps.evidence()).removed;
        if (!killed && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(runMs / 2))
        {
            workers[0]->killHard();
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_EQ(workers[0]->wait(), -SIGKILL);

    std::vector<Hold> holds;
    int removedByWorkers = 0;
    int reopens = 0;
    for (int w = 1; w < workerCount; ++w)
    {
        for (;;)
        {
            const auto line = workers[static_cast<size_t>(w)]->readLine(20000);
            ASSERT_FALSE(line.empty()) << "worker " << w << " ended early";
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "hold")
            {
                Hold h;
                h.worker = w;
                in >> h.console >> h.file.dev >> h.file.ino >> h.from >> h.to;
                holds.push_back(h);
                continue;
            }
            ASSERT_EQ(word, "done") << line;
            int held = 0;
            int removed = 0;
            int splits = 0;
            int failed = 0;
            int reopened = 0;
            in >> held >> removed >> splits >> failed >> reopened;
            EXPECT_EQ(splits, 0) << "worker " << w << " found its name leading to another file";
            EXPECT_EQ(failed, 0) << "worker " << w << " could not open a console";
            EXPECT_GT(held, 0);
            removedByWorkers += removed;
            reopens += reopened;
            break;
        }
        EXPECT_EQ(workers[static_cast<size_t>(w)]->wait(), 0);
    }

    // Two mappings of one console that were settled at the same time are on
    // one file.
    std::map<std::uint64_t, std::vector<Hold>> byConsole;
    for (const auto& h : holds)
        byConsole[h.console].push_back(h);
    int overlaps = 0;
    int splitPairs = 0;
    for (auto& [console, list] : byConsole)
    {
        std::sort(list.begin(), list.end(), [](const Hold& a, const Hold& b) { return a.from < b.from; });
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size() && list[j].from < list[i].to; ++j)
            {
                if (list[j].worker == list[i].worker)
                    continue;
                ++overlaps;
                if (!(list[j].file == list[i].file))
                {
                    ++splitPairs;
                    ADD_FAILURE() << "console " << console << ": worker " << list[i].worker << " on " << list[i].file
                                  << ", worker " << list[j].worker << " on " << list[j].file;
                }
            }
    }
    // How much racing happened (in the test's XML report).
    ::testing::Test::RecordProperty("holds", static_cast<int>(holds.size()));
    ::testing::Test::RecordProperty("overlaps", overlaps);
    ::testing::Test::RecordProperty("removals", removedByWorkers + sweptAway);
    ::testing::Test::RecordProperty("reopens", reopens);
    EXPECT_EQ(splitPairs, 0);
    EXPECT_GT(overlaps, 0) << "the workers never shared a console";
    EXPECT_GT(removedByWorkers + sweptAway, 0) << "nothing was ever removed";

    // Everyone has gone, the killed worker too: nothing is in use any more.
    TelemetryCleanup::sweep(maps.evidence());
    for (int c = 0; c < consoles; ++c)
        EXPECT_EQ(identityOf(telemetryPath(temp, 0x5000u + static_cast<unsigned>(c))), FileIdentity{});
}
} // namespace
