// What an instance does when a region could not be opened: another process
// holds the region file's lock past the opening's deadline (as a peer
// descheduled on a busy machine can), and lets go later. The instance stays
// quiet while the region is absent, and its maintenance (the timers' every
// 30th tick) or the maintenance thread opens the region afterwards: the
// instance joins its console, is listed, and carries PRE DRIVE and PRE ALIVE.

#include "RegionTestSupport.h"
#include "console/Connection.h"
#include "console/OwnerToken.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using test::TempRegionFolder;
using test::WorkerProcess;

constexpr int generousMs = 20000;

/** Another process holding the exclusive lock of one region file. The file is
    made first (its region opened and closed), as a peer's would be. */
class HeldLock
{
public:
    HeldLock(const TempRegionFolder& folder, const std::string& fileName)
        : holder(test::workerCommand(folder, {"lock", fileName}))
    {
        locked = holder.readLine() == "locked";
    }

    /** The holder lets go (closes the file) and exits. */
    bool release()
    {
        holder.closeInput();
        return holder.wait() == 0;
    }

    bool locked = false;

private:
    WorkerProcess holder;
};

template <typename Region>
std::string madeFile(const std::string& suffix)
{
    SharedRegion<Region> made(suffix);
    return made.map != nullptr ? SharedRegion<Region>::fileName(suffix) : std::string{};
}

/** Runs the connection's maintenance until `condition` holds (the timers do it
    every 30th tick); false after a generous deadline. */
template <typename Condition>
bool maintainUntil(Connection& connection, Condition&& condition)
{
    return test::eventually(
        [&]
        {
            connection.maintenance();
            std::lock_guard<std::mutex> lock(connection.mutex);
            return condition();
        },
        generousMs);
}

struct OpeningRetry : ::testing::Test
{
    TempRegionFolder folder;
    void SetUp() override { Discovery::Guard::resetTimeoutForTesting(); }
};

TEST_F(OpeningRetry, AConsoleWhoseDirectoryWasLockedIsJoinedOnceTheLockIsReleased)
{
    constexpr std::uint64_t console = 0xd1;
    for (const bool isBus : {true, false})
    {
        SCOPED_TRACE(isBus ? "BUS" : "PRE");
        std::unique_ptr<Connection> bus;
        if (!isBus)
        {
            bus = std::make_unique<Connection>(true);
            ASSERT_TRUE(bus->select(console));
        }
        HeldLock lock(folder, madeFile<DirectoryRegion>(""));
        ASSERT_TRUE(lock.locked);

        Connection instance(isBus);
        EXPECT_FALSE(instance.select(console)) << "no directory while its lock is held";
        auto* absent = instance.current.load();
        const auto absentGeneration = absent->generation;
        EXPECT_EQ(absent->directory.region(), nullptr);
        EXPECT_EQ(absent->available, 0);
        EXPECT_EQ(instance.consoleId.load(), console);

        instance.maintenance();
        EXPECT_EQ(instance.current.load()->available, 0) << "still absent while the lock is held";

        ASSERT_TRUE(lock.release());
        ASSERT_TRUE(maintainUntil(instance, [&] { return instance.current.load()->available != 0; }));
        auto* joined = instance.current.load();
        EXPECT_GT(joined->generation, absentGeneration) << "a context built anew";
        EXPECT_EQ(joined->consoleId, console);
        EXPECT_TRUE(joined->directory.isActive());
        EXPECT_NE(joined->maintenance, nullptr);
        EXPECT_EQ(joined->directory.countLiveBuses().count, 1) << "the console has its BUS";
        if (!isBus)
        {
            EXPECT_GE(joined->telemetry.ownSlotIndex(), 0);
        }

        // The audio thread picks the new context up at its next block.
        {
            Connection::AudioBlock block(instance);
            EXPECT_EQ(block.context(), joined);
        }
    }
}

TEST_F(OpeningRetry, AConsoleWhoseTelemetryWasLockedIsJoinedOnceTheLockIsReleased)
{
    // Mappings keep a shared lock on a console's telemetry file, so the
    // exclusive lock (taken by a peer formatting or removing it) comes first.
    constexpr std::uint64_t console = 0xd2;
    HeldLock lock(folder, madeFile<mixlink::TelemetryRegion>(region::telemetrySuffix(console)));
    ASSERT_TRUE(lock.locked);

    Connection bus(true);
    EXPECT_FALSE(bus.select(console));
    Connection pre(false);
    EXPECT_FALSE(pre.select(console));
    EXPECT_EQ(bus.current.load()->telemetry.region(), nullptr);
    EXPECT_EQ(pre.current.load()->telemetry.region(), nullptr);
    EXPECT_FALSE(pre.current.load()->directory.isActive()) << "an unavailable context does not count";

    ASSERT_TRUE(lock.release());
    ASSERT_TRUE(maintainUntil(bus, [&] { return bus.current.load()->available != 0; }));
    ASSERT_TRUE(maintainUntil(pre, [&] { return pre.current.load()->available != 0; }));
    EXPECT_GE(pre.current.load()->telemetry.ownSlotIndex(), 0);
    EXPECT_TRUE(pre.current.load()->directory.isActive());
    EXPECT_EQ(pre.current.load()->directory.countLiveBuses().count, 1);
}

TEST_F(OpeningRetry, ABusWhoseToneRegionWasLockedClaimsASlotCarryingWhatItPublishedMeanwhile)
{
    constexpr std::uint64_t console = 0xd3;
    HeldLock lock(folder, madeFile<ToneRegion>(""));
    ASSERT_TRUE(lock.locked);

    Connection bus(true);
    EXPECT_EQ(bus.toneSlot(), nullptr);
    EXPECT_EQ(bus.tone.region(), nullptr);
    ASSERT_TRUE(bus.select(console));
    bus.tone.publishPreDrive(12.0f);
    bus.tone.publishAliveAmount(250.0f);

    Connection pre(false);
    ASSERT_TRUE(pre.select(console));
    EXPECT_EQ(pre.tone.region(), nullptr);
    EXPECT_FALSE(pre.tone.read(console).fromBus) << "neutral values while the region is absent";

    ASSERT_TRUE(lock.release());
    ASSERT_TRUE(maintainUntil(bus, [&] { return bus.toneSlot() != nullptr; }));
    EXPECT_EQ(bus.toneSlot()->ownerToken.load(), bus.tone.ownToken());
    EXPECT_EQ(bus.toneSlot()->consoleId.load(), console);

    ASSERT_TRUE(maintainUntil(pre, [&] { return pre.tone.region() != nullptr; }));
    const auto values = pre.tone.read(console);
    EXPECT_TRUE(values.fromBus);
    EXPECT_FLOAT_EQ(values.preDriveDb, 12.0f);
    EXPECT_FLOAT_EQ(values.preAlive, 2.5f);

    // From now on the slot follows the parameters directly.
    bus.tone.publishPreDrive(30.0f);
    EXPECT_FLOAT_EQ(pre.tone.read(console).preDriveDb, 24.0f);
}

TEST_F(OpeningRetry, AnInstanceWhoseDiscoveryRegionsWereLockedIsListedOnceTheLocksAreReleased)
{
    const std::vector<std::pair<const char*, std::string>> files{
        {"table", madeFile<Discovery::Region>("")},
        {"disconnect rows", madeFile<Discovery::DisconnectRegion>("")},
        {"retirement list", madeFile<Discovery::RetirementRegion>("")},
        {"model rows", madeFile<Discovery::ModelRegion>("")},
    };
    const auto regionOf = [](const Discovery& d, int which) -> const void*
    {
        switch (which)
        {
            case 0:
                return d.tableRegion();
            case 1:
                return d.disconnectRegion();
            case 2:
                return d.retirementRegion();
            default:
                return d.modelRegion();
        }
    };

    constexpr std::uint64_t console = 0xd4;
    Connection bus(true);
    bus.setName("Mix");
    ASSERT_TRUE(bus.select(console));

    for (int which = 0; which < static_cast<int>(files.size()); ++which)
    {
        SCOPED_TRACE(files[static_cast<std::size_t>(which)].first);
        HeldLock lock(folder, files[static_cast<std::size_t>(which)].second);
        ASSERT_TRUE(lock.locked);

        Connection pre(false);
        pre.setName("Vocal");
        EXPECT_EQ(regionOf(pre.discovery, which), nullptr);
        pre.maintenance();
        EXPECT_EQ(regionOf(pre.discovery, which), nullptr) << "still absent while the lock is held";

        ASSERT_TRUE(lock.release());
        ASSERT_TRUE(maintainUntil(pre, [&] { return regionOf(pre.discovery, which) != nullptr; }));
        EXPECT_TRUE(pre.discovery.isPublished());

        const auto candidates = bus.discovery.candidates();
        const auto listed = std::find_if(candidates.begin(), candidates.end(),
                                         [&](const auto& c) { return c.instanceId == pre.discovery.instanceId(); });
        ASSERT_NE(listed, candidates.end()) << "the BUS can offer the PRE a place in its console";
        EXPECT_EQ(listed->name, "Vocal");
        EXPECT_TRUE(listed->canDisconnect);
        EXPECT_TRUE(listed->hasModelRow);
    }
}

TEST_F(OpeningRetry, TheMaintenanceThreadMapsTheDirectoryOnceItsLockIsReleasedAndReapsTheDead)
{
    constexpr std::uint64_t console = 0xd5;
    const auto file = madeFile<DirectoryRegion>("");

    // A slot of a process that has died, for the thread to free.
    {
        WorkerProcess claimer(test::workerCommand(folder, {"claim", "pre", "0xd5", "1"}));
        ASSERT_EQ(claimer.readLine(), "waiting");
        folder.go();
        ASSERT_EQ(claimer.readLine(), "claimed 1");
        claimer.killHard();
        claimer.wait();
    }
    Directory view(false, 0);
    ASSERT_NE(view.region(), nullptr);
    const auto deadSlots = [&]
    {
        int n = 0;
        for (const auto& slot : view.region()->preSlots)
            n += slot.ownerToken.load() != 0 && slot.consoleId.load() == console ? 1 : 0;
        return n;
    };
    ASSERT_EQ(deadSlots(), 1);

    HeldLock lock(folder, file);
    ASSERT_TRUE(lock.locked);
    const auto maintenance = DirectoryMaintenance::obtain(); // its own opening gives up
    const auto sweeps = maintenance->sweeps();
    ASSERT_TRUE(test::eventually([&] { return maintenance->sweeps() > sweeps + 2; }, generousMs));
    EXPECT_EQ(deadSlots(), 1) << "nothing is reaped while the region is absent";

    ASSERT_TRUE(lock.release());
    EXPECT_TRUE(test::eventually([&] { return deadSlots() == 0; }, generousMs));
}
} // namespace
