// Removal of the telemetry files of consoles nobody uses: the names it
// accepts, a folder of stale files shrinking to the live ones while every
// kind of evidence keeps its file and hostile files stay untouched, the
// shared lock of a mapping, removal when a connection leaves a console, and
// the maintenance thread's sweep.

#include "EvidenceMaps.h"
#include "RegionFiles.h"
#include "RegionTestSupport.h"

#include "console/Connection.h"
#include "console/DirectoryMaintenance.h"
#include "console/OwnerToken.h"
#include "console/TelemetryCleanup.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <set>
#include <sys/file.h>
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

const std::string uid = std::to_string(::getuid());

std::string telemetryFile(std::uint64_t console)
{
    return SharedRegion<TelemetryRegion>::fileName(region::telemetrySuffix(console));
}

/** The telemetry files of the folder, by console id. */
std::set<std::uint64_t> telemetryConsoles(const TempRegionFolder& temp)
{
    std::set<std::uint64_t> consoles;
    if (DIR* d = ::opendir(temp.folder.c_str()))
    {
        while (const auto* e = ::readdir(d))
            if (const auto id = TelemetryCleanup::consoleOfFileName(e->d_name); id != 0)
                consoles.insert(id);
        ::closedir(d);
    }
    return consoles;
}

/** A closed telemetry file, as a context that has gone leaves it; with a
    token, one of its slots names that owner. */
void makeStale(std::uint64_t console, std::uint64_t slotToken = 0)
{
    SharedTelemetry left(false, console);
    ASSERT_NE(left.region(), nullptr);
    if (slotToken != 0)
        left.region()->slots[5].ownerToken.store(slotToken);
}

bool exists(const TempRegionFolder& temp, std::uint64_t console)
{
    struct stat st
    {
    };
    return ::lstat(temp.file(telemetryFile(console)).c_str(), &st) == 0;
}

//==============================================================================
TEST(TelemetryCleanup, OnlyTelemetryFileNamesOfThisUserWrittenExactlyAreTaken)
{
    const auto prefix = "rezazu-psu-test-v3-" + uid + "-g";
    const std::string suffix = "-1447906353-3-8256.map";
    const std::vector<std::pair<std::string, std::uint64_t>> cases{
        {prefix + "abc01" + suffix, 0xabc01},
        {prefix + "1" + suffix, 1},
        {prefix + "ffffffffffffffff" + suffix, 0xffffffffffffffffull},
        {prefix + "0abc01" + suffix, 0},             // leading zero
        {prefix + "0" + suffix, 0},                  // console 0 is "not connected"
        {prefix + "ABC01" + suffix, 0},              // upper case
        {prefix + "1ffffffffffffffff" + suffix, 0},  // 17 digits
        {prefix + suffix, 0},                        // no id
        {prefix + "abc01-1447906353-2-8256.map", 0}, // another version
        {prefix + "abc01-1447906353-3-8257.map", 0}, // another size
        {prefix + "abc01" + suffix + ".tmp", 0},
        {prefix + "ab c01" + suffix, 0},
        {prefix + "+abc01" + suffix, 0},
        {"rezazu-psu-test-v3-" + std::to_string(::getuid() + 1) + "-gabc01" + suffix, 0}, // another user
        {"rezazu-psu-test-v2-" + uid + "-gabc01" + suffix, 0},
        {SharedRegion<DirectoryRegion>::fileName(""), 0},
        {"", 0},
    };
    for (const auto& [name, console] : cases)
        EXPECT_EQ(TelemetryCleanup::consoleOfFileName(name), console) << name;
}

//==============================================================================
/** A file with a telemetry name that is not ours to open or remove. */
struct Hostile
{
    const char* what;
    std::function<void(const TempRegionFolder&, const std::string& path)> make;
};

std::vector<Hostile> hostileFiles()
{
    const auto bytes = [](std::vector<unsigned char> content, mode_t mode = 0600)
    { return [=](const TempRegionFolder&, const std::string& path) { test::writeFile(path, content, mode); }; };
    const auto valid = test::formattedBytes<TelemetryRegion>();
    const auto size = sizeof(TelemetryRegion);

    return {
        {"mode 0644", bytes(valid, 0644)},
        {"mode 0400", bytes(valid, 0400)},
        {"smaller file", bytes(test::headerBytes(100, TelemetryRegion::magic, 3))},
        {"larger file", bytes(test::headerBytes(size + 4096, TelemetryRegion::magic, 3))},
        {"foreign magic", bytes(test::headerBytes(size, 0x41424344, 3))},
        {"other version", bytes(test::headerBytes(size, TelemetryRegion::magic, 2))},
        {"magic 0 with a version", bytes(test::headerBytes(size, 0, 3))},
        {"symbolic link",
         [=](const TempRegionFolder& t, const std::string& path)
         {
             test::writeFile(t.root + "/real.map", valid);
             ASSERT_EQ(::symlink((t.root + "/real.map").c_str(), path.c_str()), 0);
         }},
        {"FIFO", [](const TempRegionFolder&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"hard link",
         [=](const TempRegionFolder& t, const std::string& path)
         {
             test::writeFile(path, valid);
             ASSERT_EQ(::link(path.c_str(), (t.root + "/second-name").c_str()), 0);
         }},
        {"directory",
         [](const TempRegionFolder&, const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
        {"file of another user",
         [=](const TempRegionFolder&, const std::string& path)
         {
             test::writeFile(path, valid);
             if (::chown(path.c_str(), ::getuid() + 4242, static_cast<gid_t>(-1)) != 0)
                 test::writeFile(path, valid, 0640); // not root here: another wrong file instead
         }},
    };
}

TEST(TelemetryCleanup, AStaleFolderShrinksToTheLiveFilesAndLeavesEverythingElseAlone)
{
    TempRegionFolder temp(TempRegionFolder::folderMadeNow);
    EvidenceMaps maps;
    ASSERT_NE(maps.table.map, nullptr);
    const auto dead = test::deadProcess(temp);
    temp.go(); // the claim worker below waits for it

    // Stale: closed files, a slot of a dead process, an opener that died
    // before growing or before formatting its file.
    constexpr int staleCount = 200;
    for (int i = 0; i < staleCount; ++i)
        makeStale(0x1000u + static_cast<unsigned>(i));
    makeStale(0x2000, token::make(dead, 7));
    test::writeFile(temp.file(telemetryFile(0x2001)), {});
    test::writeFile(temp.file(telemetryFile(0x2002)), std::vector<unsigned char>(sizeof(TelemetryRegion), 0));
    const int removable = staleCount + 3;

    // Live, each by one kind of evidence.
    WorkerProcess pre(test::workerCommand(temp, {"hold", "pre", "0xa1"})); // lock and slot
    WorkerProcess bus(test::workerCommand(temp, {"hold", "bus", "0xa2"})); // lock only
    ASSERT_EQ(pre.readLine().rfind("holding", 0), 0u);
    ASSERT_EQ(bus.readLine().rfind("holding", 0), 0u);
    auto own = std::make_unique<SharedTelemetry>(true, 0xa3); // this process's own mapping
    WorkerProcess member(test::workerCommand(temp, {"claim", "bus", "0xa4", "1"}));
    ASSERT_EQ(member.readLine(), "waiting");
    ASSERT_EQ(member.readLine(), "claimed 1"); // a directory slot, no mapping
    makeStale(0xa4);
    auto listed = std::make_unique<Discovery>(false, "");
    listed->publish(0xa5, "Listed"); // a discovery entry, no mapping
    makeStale(0xa5);
    makeStale(0xa6, token::make(pre.pid(), 9)); // a slot of a live process, no mapping
    const std::set<std::uint64_t> live{0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6};

    // Not ours: hostile files under telemetry names, other names, other regions.
    std::set<std::uint64_t> hostileIds;
    std::uint64_t id = 0xb0;
    for (const auto& h : hostileFiles())
    {
        SCOPED_TRACE(h.what);
        h.make(temp, temp.file(telemetryFile(id)));
        hostileIds.insert(id++);
    }
    const auto other = [&](const std::string& name)
    { test::writeFile(temp.file(name), test::formattedBytes<TelemetryRegion>()); };
    other("rezazu-psu-test-v3-" + uid + "-g0b9-1447906353-3-8256.map");
    other("rezazu-psu-test-v3-" + uid + "-gB9-1447906353-3-8256.map");
    other("rezazu-psu-test-v3-" + uid + "-gb9-1447906353-2-8256.map");
    other("notes.txt");

    std::vector<std::string> watched{temp.root + "/real.map", temp.root + "/second-name"};
    if (DIR* d = ::opendir(temp.folder.c_str()))
    {
        while (const auto* e = ::readdir(d))
            if (e->d_name[0] == '.')
                continue;
            else if (TelemetryCleanup::consoleOfFileName(e->d_name) == 0 ||
                     hostileIds.count(TelemetryCleanup::consoleOfFileName(e->d_name)) != 0)
                watched.push_back(temp.file(e->d_name));
        ::closedir(d);
    }
    std::vector<std::string> before;
    for (const auto& p : watched)
        before.push_back(test::snapshot(p));

    const auto counts = TelemetryCleanup::sweep(maps.evidence());
    EXPECT_FALSE(counts.noEvidence);
    EXPECT_EQ(counts.removed, removable);
    EXPECT_EQ(counts.inUse, static_cast<int>(live.size()));
    EXPECT_EQ(counts.leftAlone, static_cast<int>(hostileIds.size()));

    std::set<std::uint64_t> expected = live;
    expected.insert(hostileIds.begin(), hostileIds.end());
    EXPECT_EQ(telemetryConsoles(temp), expected);

    // Hostile files are never mapped either, and neither opening nor
    // sweeping changed anything that is not ours.
    for (const auto hostile : hostileIds)
    {
        SharedTelemetry opened(true, hostile);
        EXPECT_EQ(opened.region(), nullptr) << std::hex << hostile;
    }
    for (size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(test::snapshot(watched[i]), before[i]) << watched[i];

    // Once the members have gone, only the hostile files stay.
    pre.closeInput();
    bus.closeInput();
    member.closeInput();
    EXPECT_EQ(pre.wait(), 0);
    EXPECT_EQ(bus.wait(), 0);
    EXPECT_EQ(member.wait(), 0);
    own.reset();
    listed.reset();
    const auto last = TelemetryCleanup::sweep(maps.evidence());
    EXPECT_EQ(last.removed, static_cast<int>(live.size()));
    EXPECT_EQ(telemetryConsoles(temp), hostileIds);
}

TEST(TelemetryCleanup, NothingIsRemovedWithoutItsEvidence)
{
    TempRegionFolder temp;
    EvidenceMaps maps;
    makeStale(0x77);

    auto noTable = maps.evidence();
    noTable.table = nullptr;
    EXPECT_TRUE(TelemetryCleanup::sweep(noTable).noEvidence);
    EXPECT_EQ(TelemetryCleanup::removeIfUnused(0x77, noTable), TelemetryCleanup::Outcome::noEvidence);

    auto noDirectory = maps.evidence();
    noDirectory.directory = nullptr;
    EXPECT_TRUE(TelemetryCleanup::sweep(noDirectory).noEvidence);

    // The discovery Guard held elsewhere: the table cannot be read.
    maps.table.map->lockWord.store(Discovery::Guard::lockValueOfThisProcess());
    Discovery::Guard::resetTimeoutForTesting();
    EXPECT_TRUE(TelemetryCleanup::sweep(maps.evidence()).noEvidence);
    EXPECT_EQ(TelemetryCleanup::removeIfUnused(0x77, maps.evidence()), TelemetryCleanup::Outcome::noEvidence);
    EXPECT_TRUE(exists(temp, 0x77));

    maps.table.map->lockWord.store(0);
    Discovery::Guard::resetTimeoutForTesting();
    EXPECT_EQ(TelemetryCleanup::removeIfUnused(0x77, maps.evidence()), TelemetryCleanup::Outcome::removed);
    EXPECT_EQ(TelemetryCleanup::removeIfUnused(0x77, maps.evidence()), TelemetryCleanup::Outcome::gone);
    EXPECT_FALSE(exists(temp, 0x77));
}

TEST(TelemetryCleanup, ASweepStopsBetweenFilesWhenAsked)
{
    TempRegionFolder temp;
    EvidenceMaps maps;
    for (std::uint64_t console = 1; console <= 30; ++console)
        makeStale(console);

    int asked = 0;
    const auto counts = TelemetryCleanup::sweep(maps.evidence(), [&] { return ++asked <= 10; });
    EXPECT_EQ(counts.examined, 10);
    EXPECT_EQ(counts.removed, 10);
    EXPECT_EQ(telemetryConsoles(temp).size(), 20u);
}

//==============================================================================
TEST(TelemetryLock, AMappingHoldsASharedLockUntilItCloses)
{
    TempRegionFolder temp;
    const auto path = temp.file(telemetryFile(0x31));
    const auto tryLock = [&](int operation)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool got = fd >= 0 && ::flock(fd, operation | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return got;
    };

    {
        SharedTelemetry pre(true, 0x31);
        SharedTelemetry bus(false, 0x31); // a second mapping joins under the shared lock
        ASSERT_NE(pre.region(), nullptr);
        ASSERT_NE(bus.region(), nullptr);
        struct stat a
        {
        };
        struct stat b
        {
        };
        ASSERT_EQ(::fstat(pre.descriptor(), &a), 0);
        ASSERT_EQ(::fstat(bus.descriptor(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino);
        EXPECT_FALSE(tryLock(LOCK_EX));
        EXPECT_TRUE(tryLock(LOCK_SH));
    }
    EXPECT_TRUE(tryLock(LOCK_EX));

    // The per-user regions keep their lock for the opening only.
    SharedRegion<DirectoryRegion> directory("");
    ASSERT_NE(directory.map, nullptr);
    const int fd = ::open(temp.file(SharedRegion<DirectoryRegion>::fileName("")).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

/** Descriptors of this process open on `path` (by /proc/self/fd). */
int descriptorsOpenOn(const std::string& path)
{
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd"))
    {
        while (const auto* e = ::readdir(d))
        {
            char target[4096]{};
            const auto link = std::string("/proc/self/fd/") + e->d_name;
            const auto n = ::readlink(link.c_str(), target, sizeof(target) - 1);
            count += n > 0 && path == std::string(target, static_cast<size_t>(n)) ? 1 : 0;
        }
        ::closedir(d);
    }
    return count;
}

TEST(TelemetryLock, AnOpenerWhoseFileIsRemovedWhileItWaitsOpensTheNewOne)
{
    TempRegionFolder temp;
    const auto path = temp.file(telemetryFile(0x32));

    for (int round = 0; round < 3; ++round)
    {
        // A remover holds the lock; the opener opens the file and waits for
        // the lock; the remover unlinks and lets go. The opener must notice,
        // open the name again and end on the file that the name leads to.
        makeStale(0x32);
        const int remover = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(remover, LOCK_EX), 0);
        const int reopensBefore = region::reopenCount();

        std::unique_ptr<SharedTelemetry> opened;
        std::thread opener([&] { opened = std::make_unique<SharedTelemetry>(true, 0x32); });
        const bool opening = test::eventually([&] { return descriptorsOpenOn(path) >= 2; }, 5000);
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ::close(remover);
        opener.join();
        ASSERT_TRUE(opening) << "the opener never opened the file";

        ASSERT_NE(opened->region(), nullptr);
        EXPECT_TRUE(opened->holdsSlot());
        EXPECT_GT(region::reopenCount(), reopensBefore);
        struct stat mine
        {
        };
        struct stat named
        {
        };
        ASSERT_EQ(::fstat(opened->descriptor(), &mine), 0);
        ASSERT_EQ(::stat(path.c_str(), &named), 0);
        EXPECT_EQ(mine.st_ino, named.st_ino);
        EXPECT_EQ(mine.st_nlink, 1u);
    }
}

//==============================================================================
TEST(TelemetryCleanupOnLeave, AConnectionRemovesTheFileOfAConsoleItLeavesUnlessOthersUseIt)
{
    TempRegionFolder temp(TempRegionFolder::folderMadeNow);
    auto bus = std::make_unique<Connection>(true);
    ASSERT_TRUE(bus->select(0xc1));
    EXPECT_TRUE(exists(temp, 0xc1));

    // No audio is running: the next select frees the old context, and with
    // it goes the file nobody else uses.
    ASSERT_TRUE(bus->select(0xc2));
    EXPECT_FALSE(exists(temp, 0xc1));
    EXPECT_TRUE(exists(temp, 0xc2));

    // A PRE in another process, and one in this process, keep theirs.
    WorkerProcess pre(test::workerCommand(temp, {"hold", "pre", std::to_string(0xc2)}));
    ASSERT_EQ(pre.readLine().rfind("holding", 0), 0u);
    auto local = std::make_unique<Connection>(false);
    ASSERT_TRUE(local->select(0xc3));
    ASSERT_TRUE(bus->select(0xc3));
    EXPECT_TRUE(exists(temp, 0xc2));
    bus.reset();
    EXPECT_TRUE(exists(temp, 0xc3));

    local.reset(); // the last member of 0xc3 goes: so does its file
    EXPECT_FALSE(exists(temp, 0xc3));

    pre.closeInput();
    EXPECT_EQ(pre.wait(), 0);
    EXPECT_TRUE(exists(temp, 0xc2)) << "left for the next sweep";
    EvidenceMaps maps;
    EXPECT_EQ(TelemetryCleanup::sweep(maps.evidence()).removed, 1);
    EXPECT_TRUE(telemetryConsoles(temp).empty());
}

//==============================================================================
TEST(TelemetryCleanupSchedule, FirstAfterFiveSecondsThenOnceAMinute)
{
    const std::vector<std::pair<int, bool>> ticks{{0, false},   {1, false},  {24, false}, {25, true},   {26, false},
                                                  {324, false}, {325, true}, {625, true}, {626, false}, {30025, true}};
    for (const auto& [tick, due] : ticks)
        EXPECT_EQ(DirectoryMaintenance::cleanupDue(tick), due) << tick;
    EXPECT_EQ(DirectoryMaintenance::firstCleanupTick * DirectoryMaintenance::periodMs, 5000);
    EXPECT_EQ(DirectoryMaintenance::cleanupPeriodTicks * DirectoryMaintenance::periodMs, 60000);
}

TEST(TelemetryCleanupSchedule, TheMaintenanceThreadSweepsWhenAsked)
{
    TempRegionFolder temp;
    for (std::uint64_t console = 1; console <= 50; ++console)
        makeStale(console);
    SharedTelemetry kept(false, 0x99);

    auto maintenance = DirectoryMaintenance::obtain();
    const auto before = maintenance->cleanups();
    maintenance->requestCleanup();
    ASSERT_TRUE(test::eventually([&] { return maintenance->cleanups() > before; }, 2000));
    EXPECT_EQ(telemetryConsoles(temp), std::set<std::uint64_t>{0x99});
    EXPECT_GE(maintenance->filesRemoved(), 50);
}
} // namespace
