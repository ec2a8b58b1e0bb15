// Many worker processes select, publish, list and run blocks at random while
// the test kills and replaces them. An auditor checks that no slot or entry
// ever has two live owners, and that after everyone is gone one reap leaves
// every slot, the lock word and the table clean.

#include "LinkProcess.h"
#include "RegionTestSupport.h"
#include "console/Directory.h"
#include "console/Discovery.h"
#include "console/OwnerToken.h"
#include "console/SharedTelemetry.h"
#include "console/ToneControl.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>

namespace
{
using namespace rezazu::console;
using rezazu::test::LinkProcess;

constexpr int consoleCount = 4; // the hammer workers use consoles 1..4

/** Milliseconds the hammer runs: REZAZU_HAMMER_MS, or a short default that
    suits CI. */
int hammerMilliseconds()
{
    if (const char* value = std::getenv("REZAZU_HAMMER_MS"))
        return std::max(100, std::atoi(value));
    return 2500;
}

/** Opens a region for a look at it. The workers open and close the same
    files all the time, and on a loaded machine one of them can hold a file's
    lock, descheduled, past an opening's 50 ms: the auditor then simply tries
    again. A region that stays unopenable for this long is a fault. */
template <typename Region>
bool openForAudit(rezazu::SharedRegion<Region>& region, const std::string& suffix)
{
    return rezazu::test::eventually([&] { return region.open(suffix); }, 30000);
}

template <typename Slots>
void expectDistinctLiveOwners(const Slots& slots, const char* what)
{
    std::set<std::uint64_t> owners;
    for (const auto& slot : slots)
    {
        const auto owner = slot.ownerToken.load();
        if (!rezazu::token::isOwner(owner) || !rezazu::token::isOwnerAlive(owner))
            continue;
        EXPECT_TRUE(owners.insert(owner).second) << what << ": token " << owner << " owns two slots";
    }
}

struct HammerFixture : ::testing::Test
{
    rezazu::test::TempRegionFolder folder{rezazu::test::TempRegionFolder::folderMadeNow};
    std::mt19937 random{2024};
    int started = 0;

    std::unique_ptr<LinkProcess> startWorker()
    {
        auto worker = std::make_unique<LinkProcess>(
            std::vector<std::string>{"hammer", folder.path(), std::to_string(random()), std::to_string(consoleCount)});
        ++started;
        return worker;
    }

    /** One look at every region while the workers run. */
    void audit()
    {
        rezazu::SharedRegion<DirectoryRegion> directory;
        ASSERT_TRUE(openForAudit(directory, ""));
        expectDistinctLiveOwners(directory.map->busSlots, "BUS directory slots");
        expectDistinctLiveOwners(directory.map->preSlots, "PRE directory slots");

        for (std::uint64_t c = 1; c <= consoleCount; ++c)
        {
            rezazu::SharedRegion<rezazu::mixlink::TelemetryRegion> telemetry;
            ASSERT_TRUE(openForAudit(telemetry, rezazu::region::telemetrySuffix(c)));
            expectDistinctLiveOwners(telemetry.map->slots, "telemetry slots");
        }

        rezazu::SharedRegion<ToneRegion> tone;
        ASSERT_TRUE(openForAudit(tone, ""));
        expectDistinctLiveOwners(tone.map->slots, "tone slots");

        rezazu::SharedRegion<Discovery::Region> table;
        rezazu::SharedRegion<Discovery::RetirementRegion> retirement;
        ASSERT_TRUE(openForAudit(table, ""));
        ASSERT_TRUE(openForAudit(retirement, ""));
        Discovery::Guard guard(table.map, retirement.map, std::chrono::milliseconds(50));
        if (!guard.acquired())
        {
            Discovery::Guard::resetTimeoutForTesting();
            return;
        }
        std::set<std::uint64_t> ids;
        for (const auto& entry : table.map->entries)
        {
            if (entry.instanceId != 0 && rezazu::token::isOwnerAlive(entry.instanceId))
            {
                EXPECT_TRUE(ids.insert(entry.instanceId).second) << "instance listed twice";
            }
        }
    }
};

TEST_F(HammerFixture, RandomWorkersAndKillsLeaveNoDoubleOwnersAndACleanTable)
{
    constexpr int workers = 12;
    std::vector<std::unique_ptr<LinkProcess>> pool;
    for (int i = 0; i < workers; ++i)
        pool.push_back(startWorker());
    for (auto& w : pool)
        ASSERT_FALSE(w->waitFor("started", std::chrono::seconds(10)).empty());

    // At least the hammer's time and at least this many audits, however
    // slowly a loaded machine starts workers; a generous cap ends a run that
    // cannot get there.
    constexpr int minimumAudits = 20;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(hammerMilliseconds());
    const auto cap = end + std::chrono::seconds(120);
    int audits = 0;
    int kills = 0;
    while ((std::chrono::steady_clock::now() < end || audits < minimumAudits) && std::chrono::steady_clock::now() < cap)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 30));
        auto& victim = pool[random() % workers];
        victim->wait(std::chrono::milliseconds(0));
        EXPECT_TRUE(victim->running()) << "a worker ended by itself (crash or exit)";
        victim->kill();
        ++kills;
        victim = startWorker();
        audit();
        ++audits;
        if (HasFailure())
            break;
    }

    for (auto& w : pool)
        w->kill();

    // Everyone is dead and reaped. One round of reclaim by a newcomer.
    Discovery::Guard::resetTimeoutForTesting();
    {
        Directory directory(false, 0);
        directory.reapDeadProcesses();
        for (std::uint64_t c = 1; c <= consoleCount; ++c)
            rezazu::mixlink::SharedTelemetry telemetry(false, c); // reclaims on opening
        ToneControl tone("", false);                              // reclaims on opening
        Discovery discovery(false, "");
        EXPECT_TRUE(discovery.candidates().empty());
    }

    rezazu::SharedRegion<DirectoryRegion> directory;
    ASSERT_TRUE(openForAudit(directory, ""));
    for (const auto& slot : directory.map->busSlots)
    {
        EXPECT_EQ(slot.ownerToken.load(), 0u);
        EXPECT_EQ(slot.active.load(), 0u);
    }
    for (const auto& slot : directory.map->preSlots)
    {
        EXPECT_EQ(slot.ownerToken.load(), 0u);
        EXPECT_EQ(slot.active.load(), 0u);
    }
    for (std::uint64_t c = 1; c <= consoleCount; ++c)
    {
        rezazu::SharedRegion<rezazu::mixlink::TelemetryRegion> telemetry;
        ASSERT_TRUE(openForAudit(telemetry, rezazu::region::telemetrySuffix(c)));
        for (const auto& slot : telemetry.map->slots)
        {
            EXPECT_EQ(slot.ownerToken.load(), 0u);
            EXPECT_EQ(slot.active.load(), 0u);
        }
    }
    rezazu::SharedRegion<ToneRegion> tone;
    ASSERT_TRUE(openForAudit(tone, ""));
    for (const auto& slot : tone.map->slots)
    {
        EXPECT_EQ(slot.ownerToken.load(), 0u);
        EXPECT_EQ(slot.consoleId.load(), 0u);
    }

    rezazu::SharedRegion<Discovery::Region> table;
    ASSERT_TRUE(openForAudit(table, ""));
    EXPECT_EQ(table.map->lockWord.load(), 0u);
    for (const auto& entry : table.map->entries)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&entry);
        bool clean = true;
        for (std::size_t i = 0; i < Discovery::entryWipeBytes; ++i)
            clean = clean && bytes[i] == 0;
        EXPECT_TRUE(clean) << "an entry of a dead instance is left";
    }

    EXPECT_GE(audits, minimumAudits);
    std::printf("hammer: %d workers started, %d killed, %d audits\n", started, kills, audits);
}
} // namespace
