// Console directory: claims across processes, the A/B word, choices,
// freshness, reclaim of dead processes and the maintenance thread.

#include "RegionTestSupport.h"

#include "console/Directory.h"
#include "console/DirectoryMaintenance.h"
#include "console/MillisecondClock.h"
#include "console/OwnerToken.h"

#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using rezazu::test::FakeClock;
using rezazu::test::TempRegionFolder;
using rezazu::test::WorkerProcess;

// Builds an owner word that names any process id without a claim having been made, so a test can
// plant dead, live or impossible owners. Callers use process 1 as the live foreign owner, because
// it exists as long as the system runs. The second part is the same on each call, so two words for
// one pid are equal.
std::uint64_t fakeToken(std::int32_t pid)
{
    return token::make(pid, 0x1234);
}

// Lines up the processes so that their claims overlap. Each is started first, then each must
// report "waiting", and only then does go() let them run. Releasing a worker as soon as it started
// would let it finish its claims before the last one exists. ASSERT_EQ returns from the function
// it stands in, which is why this helper returns void.
void startWorkers(const TempRegionFolder& temp, std::vector<std::unique_ptr<WorkerProcess>>& workers, int count,
                  const std::vector<std::string>& command)
{
    for (int i = 0; i < count; ++i)
        workers.push_back(std::make_unique<WorkerProcess>(test::workerCommand(temp, command)));
    for (auto& w : workers)
        ASSERT_EQ(w->readLine(), "waiting");
    temp.go();
}

//==============================================================================
void claimRace(bool bus, int capacity)
{
    // Declared before the workers, so it is destroyed after them and the folder outlives the
    // processes that use it.
    TempRegionFolder temp;
    constexpr std::uint64_t console = 0x5eed;
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    // The last argument is 11 for 32 slots and 35 for 128. Times five workers that makes 55 and
    // 175, more than there are slots, so the claims have to run out of room.
    startWorkers(temp, workers, 5,
                 {"claim", bus ? "bus" : "pre", std::to_string(console), std::to_string(capacity / 4 + 3)});

    std::map<pid_t, int> reported;
    int total = 0;
    for (auto& w : workers)
    {
        const auto line = w->readLine();
        // rfind with position 0 tests for a prefix. The prefix is 8 characters long, so "claimed
        // 11" gives 11 in the next step.
        ASSERT_EQ(line.rfind("claimed ", 0), 0u) << line;
        const int claimed = std::stoi(line.substr(8));
        // A worker that got nothing is left out of the map. The map found below gets a key only
        // for a process that owns a slot, and the two are compared whole, so an entry with 0 would
        // make them differ.
        if (claimed > 0)
            reported[w->pid()] = claimed;
        total += claimed;
    }
    // A smaller sum means a slot was passed over, a larger one that two workers believe they own
    // the same slot.
    EXPECT_EQ(total, capacity);

    // Opens the region directly instead of through a Directory, so the test itself takes no slot
    // and the counts are those of the workers alone.
    SharedRegion<DirectoryRegion> view("");
    ASSERT_NE(view.map, nullptr);
    auto* slots = bus ? view.map->busSlots : view.map->preSlots;
    auto* others = bus ? view.map->preSlots : view.map->busSlots;

    // A set drops repeated values, so its size falls below capacity as soon as two slots carry the
    // same token.
    std::set<std::uint64_t> tokens;
    std::map<pid_t, int> found;
    for (int i = 0; i < capacity; ++i)
    {
        // The slots can be read without a lock here: every worker has reported its result and is
        // not released until releaseAll below.
        const auto t = slots[i].ownerToken.load();
        tokens.insert(t);
        ++found[token::processOf(t)];
        EXPECT_EQ(slots[i].active.load(), 1u);
        EXPECT_EQ(slots[i].consoleId.load(), console);
    }
    EXPECT_EQ(tokens.size(), static_cast<size_t>(capacity)) << "two claims share a token";
    EXPECT_EQ(found, reported) << "a slot is owned by someone who did not claim it";
    // One slot is enough to look at, because claims fill the array from its first free slot, so a
    // stray claim would land at index 0.
    EXPECT_EQ(others[0].ownerToken.load(), 0u) << "a claim crossed into the other kind of slot";

    // Has to come before the last loop, which expects the slots to be empty again once the workers
    // have exited.
    EXPECT_TRUE(releaseAll(workers)) << "a worker exited with an error";
    for (int i = 0; i < capacity; ++i)
    {
        EXPECT_EQ(slots[i].ownerToken.load(), 0u);
        EXPECT_EQ(slots[i].active.load(), 0u);
    }
}

TEST(DirectoryClaims, BusSlotsAreClaimedUpToCapacityWithOneOwnerEach)
{
    // The number must be the real length of busSlots. With a smaller one the workers would claim
    // more than the expected sum, with a larger one they could not reach it.
    claimRace(true, 32);
}
TEST(DirectoryClaims, PreSlotsAreClaimedUpToCapacityWithOneOwnerEach)
{
    claimRace(false, 128);
}

TEST(DirectoryClaims, ClaimWritesTheSlotAndDestructionLeavesIt)
{
    TempRegionFolder temp;
    // Set up before the first claim, because a claim stamps the slot's heartbeat from this clock.
    FakeClock clock(123456);
    {
        // Console id 0 maps the region without claiming, so the bus below still finds slot 0 free.
        Directory mapOnly(true, 0);
        EXPECT_NE(mapOnly.region(), nullptr);
        EXPECT_EQ(mapOnly.ownSlot(), nullptr);
    }

    Directory bus(true, 42);
    ASSERT_NE(bus.ownSlot(), nullptr);
    EXPECT_EQ(bus.ownSlot(), &bus.region()->busSlots[0]);
    // The token in shared memory must match the one the Directory keeps for itself: comparing the
    // two is how it can tell later whether the slot is still its own.
    EXPECT_EQ(bus.ownSlot()->ownerToken.load(), bus.ownToken());
    EXPECT_EQ(token::processOf(bus.ownToken()), ::getpid());
    EXPECT_EQ(bus.ownSlot()->consoleId.load(), 42u);
    EXPECT_EQ(bus.ownSlot()->active.load(), 1u);
    EXPECT_EQ(bus.ownSlot()->abState.load(), 0u);
    EXPECT_EQ(bus.ownSlot()->heartbeat.load(), 123456u);

    auto pre = std::make_unique<Directory>(false, 42);
    ASSERT_EQ(pre->ownSlot(), &pre->region()->preSlots[0]);
    // Taken through bus because pre is about to be destroyed, and the slot has to be read after
    // that.
    auto* preSlot = &bus.region()->preSlots[0]; // every Directory has its own mapping
    pre.reset();
    EXPECT_EQ(preSlot->ownerToken.load(), 0u);
    EXPECT_EQ(preSlot->active.load(), 0u);

    // A slot that is no longer ours is left to whoever holds it now.
    auto second = std::make_unique<Directory>(false, 42);
    // Slot 0 again, which shows that the slot freed by the first PRE can be claimed anew.
    ASSERT_EQ(second->ownSlot(), &second->region()->preSlots[0]);
    auto* slot = &bus.region()->preSlots[0];
    const auto intruder = fakeToken(1);
    // Overwrites the owner behind second's back. From here on each of its writes has to notice
    // that the token differs and leave the slot alone, the destructor's included.
    slot->ownerToken.store(intruder);
    second->heartbeat();
    second->setAbState(2);
    second->deactivate();
    EXPECT_FALSE(second->holdsSlot());
    second.reset();
    EXPECT_EQ(slot->ownerToken.load(), intruder);
    // These values are the ones from the claim. A 0 here would mean that deactivate() or the
    // destructor wrote to a foreign slot, and a 2 in abState that setAbState(2) did.
    EXPECT_EQ(slot->active.load(), 1u);
    EXPECT_EQ(slot->abState.load(), 0u);
    // No Directory owns the planted token, so the test clears it by hand.
    slot->ownerToken.store(0);
}

TEST(DirectoryClaims, AbsentRegionMeansNoSlotAndNoChoices)
{
    // A region folder that others can enter is refused: no region opens.
    TempRegionFolder temp;
    // Made before the Directory is constructed, so that the Directory meets an existing folder
    // with the wrong mode instead of creating its own.
    ASSERT_EQ(::mkdir(temp.folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(temp.folder.c_str(), 0755), 0); // whatever the umask
    Directory d(true, 9);
    EXPECT_EQ(d.region(), nullptr);
    EXPECT_EQ(d.ownSlot(), nullptr);
    EXPECT_TRUE(d.choices().empty());
    // These calls return nothing to compare. The check is that they get through without a region
    // or a slot to work on.
    d.setOriginal(true);
    d.heartbeat();
    d.reapDeadProcesses();
    EXPECT_EQ(d.countLiveBuses().count, 0);
}

//==============================================================================
TEST(DirectoryAB, OnlyASoleBusCanPutItsConsoleIntoOriginal)
{
    TempRegionFolder temp;
    FakeClock clock(1000);
    Directory a(true, 7);
    Directory pre(false, 7);
    // A BUS on another console, which must not enter the count for console 7.
    Directory elsewhere(true, 8);

    FakeClock::now = 2000;
    a.setOriginal(true);
    // The state word is 2 for original and 1 for not original. A slot keeps 0 from its claim until
    // one of them is written.
    EXPECT_EQ(a.ownSlot()->abState.load(), 2u);
    EXPECT_EQ(a.ownSlot()->heartbeat.load(), 2000u) << "a successful setOriginal refreshes the heartbeat";
    // The static form works on any mapping of the region, here that of the PRE, which sees the
    // word a wrote through its own mapping.
    EXPECT_TRUE(Directory::countLiveBuses(pre.region(), 7).soleBusIsOriginal());
    EXPECT_FALSE(Directory::countLiveBuses(pre.region(), 8).soleBusIsOriginal());

    auto b = std::make_unique<Directory>(true, 7);
    EXPECT_EQ(pre.countLiveBuses().count, 2);
    // a still holds 2 from before b arrived. Asking for original again with two buses present does
    // not just fail, it puts the word back to 1.
    a.setOriginal(true);
    EXPECT_EQ(a.ownSlot()->abState.load(), 1u);
    b->setOriginal(true);
    EXPECT_EQ(b->ownSlot()->abState.load(), 1u);

    // b stays constructed and merely goes inactive, which is enough for a to be the sole BUS
    // again.
    b->deactivate();
    EXPECT_EQ(pre.countLiveBuses().count, 1) << "an inactive slot counts nowhere";
    // The word was 1, and b's leaving does not change it. a gets back to 2 because it asks again.
    a.setOriginal(true);
    EXPECT_EQ(a.ownSlot()->abState.load(), 2u);
    a.setOriginal(false);
    EXPECT_EQ(a.ownSlot()->abState.load(), 1u);

    pre.setOriginal(true);
    EXPECT_EQ(pre.ownSlot()->abState.load(), 0u) << "a PRE never writes the console state";
    // A missing region and console id 0 both count as no bus, so a caller needs no check of its
    // own before counting.
    EXPECT_EQ(Directory::countLiveBuses(nullptr, 7).count, 0);
    EXPECT_EQ(Directory::countLiveBuses(pre.region(), 0).count, 0);
}

TEST(DirectoryAB, SlotsOfOtherOwnersAndMarkersDoNotCount)
{
    TempRegionFolder temp;
    Directory a(true, 7);
    // A slot nobody has claimed, filled in by hand. Its console and active flag match, so the
    // owner word alone decides whether it counts.
    auto& spare = a.region()->busSlots[5];
    spare.consoleId.store(7);
    spare.active.store(1);
    // None of these words is an owner: two are marks of a reclaim in progress and 0 is a free
    // slot. The count stays at 1, which is a itself.
    for (const auto word : {token::reclaiming, token::reclaimMarker(1), std::uint64_t{0}})
    {
        spare.ownerToken.store(word);
        EXPECT_EQ(a.countLiveBuses().count, 1) << std::hex << word;
    }
    // The same slot with an ordinary token of a live process is counted, so the loop above was not
    // passing for some other reason.
    spare.ownerToken.store(fakeToken(1));
    EXPECT_EQ(a.countLiveBuses().count, 2);
    spare.ownerToken.store(0);
    spare.active.store(0);
}

TEST(DirectoryChoices, ConsolesInOrderOfTheirFirstBusSlotWithDuplicates)
{
    TempRegionFolder temp;
    Directory b1(true, 0xB);   // slot 0
    Directory a1(true, 0xA);   // slot 1
    Directory a2(true, 0xA);   // slot 2
    Directory c1(true, 0xC);   // slot 3
    Directory pre(false, 0xD); // PRE slots never make a choice
    // An inactive BUS offers no choice, so console C drops out although its slot was claimed.
    c1.deactivate();

    const auto choices = pre.choices();
    // Slot 0 gives B, slot 1 gives A, and slot 2 repeats A, which marks that choice as duplicate
    // instead of adding a third. B comes first although its id is the larger one: the order is
    // that of the slots.
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].console, 0xBu);
    EXPECT_FALSE(choices[0].duplicate);
    EXPECT_EQ(choices[1].console, 0xAu);
    EXPECT_TRUE(choices[1].duplicate);
}

//==============================================================================
TEST(DirectoryFreshness, SignedAgeAroundTheLimitsAndTheWrap)
{
    struct Case
    {
        std::uint32_t heartbeat, now;
        bool fresh;
    };
    // The age is now minus heartbeat in 32 bits, read as signed. It is fresh from -999 up to 750.
    // Heartbeat 5999 at 5000 has age -999 and passes, 6000 has -1000 and fails. Across the wrap,
    // 0xfffffffe at 3 gives 5. In the last case the difference is the most negative signed value,
    // so it fails at the lower limit.
    const Case cases[]{
        {5000, 5000, true},
        {5000, 5750, true},
        {5000, 5751, false},
        {5000, 5000 + 800, false},
        {5001, 5000, true}, // written just after the reader took its clock
        {5999, 5000, true},
        {6000, 5000, false},
        {0xffffff00u, 0xffffff00u + 750u, true}, // across the wrap
        {0xffffff00u, 0xffffff00u + 751u, false},
        {0xfffffffeu, 3u, true},
        {3u, 0xfffffffeu, true}, // a reader whose clock is 5 ms behind the writer's, across the wrap
        {0, 0x80000000u, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isHeartbeatFresh(c.heartbeat, c.now), c.fresh) << c.heartbeat << " at " << c.now;
}

TEST(DirectoryFreshness, InjectedClockDrivesClaimAndFreshness)
{
    TempRegionFolder temp;
    // The counter starts 100 below its maximum, so adding 750 wraps it to 649. The age is still
    // 750 and fresh. One more millisecond makes it 751 and stale.
    FakeClock clock(0xffffffffu - 100u);
    Directory bus(true, 3);
    const auto& slot = *bus.ownSlot();

    FakeClock::now = 0xffffffffu - 100u + 750u; // the counter has wrapped
    EXPECT_TRUE(Directory::isLiveAndFresh(slot, millisecondCounter()));
    FakeClock::now = FakeClock::now + 1u;
    EXPECT_FALSE(Directory::isLiveAndFresh(slot, millisecondCounter()));
    EXPECT_TRUE(Directory::isLive(slot)) << "a stale BUS still counts as live for the A/B decision";
    EXPECT_EQ(bus.countLiveBuses().count, 1);

    // Stamps the slot with the present value, 650, which makes it fresh again. The next limit is
    // therefore counted from there.
    bus.heartbeat();
    EXPECT_TRUE(Directory::isLiveAndFresh(slot, millisecondCounter()));
    EXPECT_FALSE(Directory::isLiveAndFresh(slot, millisecondCounter() + 751u));
}

TEST(DirectoryFreshness, RealClockMatchesTheMonotonicMillisecondCounter)
{
    // Each reading is bracketed by readings of the other clock, so a thread
    // taken off the processor between two readings cannot fail the test.
    const auto monotonicMs = []
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        // The cast keeps the low 32 bits, so this value wraps after 2^32 milliseconds, just as the
        // counter under test does.
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.tv_sec) * 1000u +
                                          static_cast<std::uint64_t>(t.tv_nsec) / 1000000u);
    };
    // Accepts values from before - 1 to after + 1. With before 100 and after 103 the right side is
    // 5: 99 gives 0 and 104 gives 5, which pass, while 98 wraps to the largest unsigned value and
    // fails.
    const auto within = [](std::uint32_t before, std::uint32_t value, std::uint32_t after)
    {
        // Unsigned differences, so a wrap of the 32-bit counter is no matter;
        // one millisecond of slack for the two ways of rounding.
        return static_cast<std::uint32_t>(value - before + 1u) <= static_cast<std::uint32_t>(after - before + 2u);
    };

    const auto before = monotonicMs();
    const auto got = millisecondCounter();
    const auto after = monotonicMs();
    EXPECT_TRUE(within(before, got, after)) << before << " <= " << got << " <= " << after;

    // Peers built on the framework's counter write comparable heartbeats.
    const auto frameworkBefore = juce::Time::getMillisecondCounter();
    const auto ours = millisecondCounter();
    const auto frameworkAfter = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(within(frameworkBefore, ours, frameworkAfter))
        << frameworkBefore << " <= " << ours << " <= " << frameworkAfter;
}

//==============================================================================
TEST(DirectoryReclaim, DeadOwnersAndDeadReclaimersAreFreedLiveOnesKept)
{
    TempRegionFolder temp;
    // A PRE, so its own claim is in the other array and leaves the bus slots free for the planted
    // words.
    Directory own(false, 5);
    auto* slots = own.region()->busSlots;
    // The id of a process that has already ended, so a word built from it names an owner that is
    // gone.
    const auto dead = test::deadProcess(temp);

    struct Case
    {
        const char* what;
        std::uint64_t word;
        bool freed;
    };
    // A word is freed when the process it names is dead or its id is not positive, whether it is a
    // token or a marker. The marker of a live process is kept, this one included, because that
    // reclaim may still be running. The order matters: entry i is planted in slot i, and the first
    // entry has to be one that is freed for the claim at the end.
    const Case cases[]{
        {"token of a dead process", fakeToken(dead), true},
        {"marker of a reclaimer that died", token::reclaimMarker(dead), true},
        {"all ones left by an unknown reclaimer", token::reclaiming, true},
        {"process id 0", fakeToken(0), true},
        {"negative process id", fakeToken(-5), true},
        {"live owner", fakeToken(1), false},
        {"marker of a live reclaimer", token::reclaimMarker(1), false},
        {"marker of this process (a reclaim on another thread)", token::reclaimMarker(::getpid()), false},
        {"token of this process", fakeToken(::getpid()), false},
    };

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        slots[i].ownerToken.store(cases[i].word);
        slots[i].consoleId.store(5);
        // Active is set in each slot so that the check below can tell a full clean-up from one
        // that resets the owner word alone.
        slots[i].active.store(1);
    }
    own.reapDeadProcesses();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(slots[i].ownerToken.load(), cases[i].freed ? 0u : cases[i].word);
        EXPECT_EQ(slots[i].active.load(), cases[i].freed ? 0u : 1u);
    }
    EXPECT_EQ(own.ownSlot()->ownerToken.load(), own.ownToken()) << "own slots are never reclaimed";

    // Freed slots are claimable again.
    Directory next(true, 6);
    // Slot 0 held the first case, which was freed, so it is the first free slot for a new claim.
    EXPECT_EQ(next.ownSlot(), &next.region()->busSlots[0]);
    for (size_t i = 0; i < std::size(cases); ++i)
        if (!cases[i].freed)
            slots[i].ownerToken.store(0);
}

TEST(DirectoryReclaim, SlotsOfAKilledProcessAreFreedByTheMaintenanceThread)
{
    TempRegionFolder temp;
    // Console id 0 claims nothing, so the worker's BUS and PRE get slot 0 of each kind.
    Directory view(false, 0);
    auto maintenance = DirectoryMaintenance::obtain();

    WorkerProcess worker(test::workerCommand(temp, {"member", "77"}));
    // The worker reports after it has claimed, so the slots may be read once this line has
    // arrived.
    ASSERT_EQ(worker.readLine(), "ready 1");
    auto& bus = view.region()->busSlots[0];
    auto& pre = view.region()->preSlots[0];
    ASSERT_EQ(token::processOf(bus.ownerToken.load()), worker.pid());
    ASSERT_EQ(token::processOf(pre.ownerToken.load()), worker.pid());

    // Alive: the maintenance thread leaves it alone. (A low-priority thread
    // on a loaded machine may take long to get there: the deadlines are
    // generous, and promptness is counted in the thread's own reaps.)
    const auto sweeps = maintenance->sweeps();
    // Two more, because the reap that was running when the counter was read may already have
    // passed these slots. The second one covers them from start to end.
    ASSERT_TRUE(test::eventually([&] { return maintenance->sweeps() >= sweeps + 2; }, 30000));
    EXPECT_NE(bus.ownerToken.load(), 0u);

    worker.killHard();
    // wait() also collects the child. Until that is done, the kernel keeps the dead process and
    // its id as a zombie, which can still look like a live owner.
    EXPECT_EQ(worker.wait(), -SIGKILL);
    // The reap that was running when the worker died may have passed its
    // slots; the next one starts after the death and frees them.
    const auto sweepsAtDeath = maintenance->sweeps();
    // If the counter reads 7 here, reap 8 may have begun before the death, but reap 9 began after
    // it. Reaching 9 therefore proves one full pass over a dead owner.
    ASSERT_TRUE(test::eventually([&] { return maintenance->sweeps() >= sweepsAtDeath + 2; }, 30000));
    EXPECT_EQ(bus.ownerToken.load(), 0u) << "freed by the first reap that began after the death";
    EXPECT_EQ(pre.ownerToken.load(), 0u);
    EXPECT_EQ(bus.active.load(), 0u);
    EXPECT_EQ(pre.active.load(), 0u);
}

//==============================================================================
std::vector<std::string> threadNames()
{
    // Linux lists each thread of the process as a folder under /proc/self/task, with the thread's
    // name in its comm file. The result is a snapshot: a thread that ends before its file is
    // opened has no name to read and is passed over.
    std::vector<std::string> names;
    if (DIR* d = ::opendir("/proc/self/task"))
    {
        while (const auto* e = ::readdir(d))
        {
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name))
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

TEST(DirectoryMaintenanceThread, OneSharedThreadThatStopsPromptlyWithItsLastHolder)
{
    TempRegionFolder temp;
    auto first = DirectoryMaintenance::obtain();
    auto second = DirectoryMaintenance::obtain();
    EXPECT_EQ(first.get(), second.get());
    // A finished reap proves that the thread is up and running before its name is looked for.
    ASSERT_TRUE(test::eventually([&] { return first->sweeps() >= 1; }, 30000));

    const auto names = threadNames();
    // The kernel keeps at most 15 characters of a thread name. This one has 14, so it can be
    // compared whole; a longer one would come back cut and never match.
    EXPECT_EQ(std::count(names.begin(), names.end(), "VIZEZI console"), 1);

    // Leaves first as the last holder, so the reset in the loop is the one that stops the thread.
    second.reset();
    // Stopping signals the thread and waits for it, without waiting out its
    // 200 ms pause. Each try stops the thread just after a reap, early in a
    // pause; on a loaded machine one try can be slow for other reasons, so
    // the quickest of a few counts.
    auto quickest = std::chrono::steady_clock::duration::max();
    // The limit of 190 ms lies just under the 200 ms pause, so a stop that waits the pause out
    // cannot pass. The loop ends with the first try that is quick enough.
    for (int attempt = 0; attempt < 5 && quickest >= std::chrono::milliseconds(190); ++attempt)
    {
        // The first round stops the thread that is already running. Later rounds find first empty
        // and have to start a new one.
        if (first == nullptr)
        {
            first = DirectoryMaintenance::obtain();
            ASSERT_TRUE(test::eventually([&] { return first->sweeps() >= 1; }, 30000));
        }
        const auto start = std::chrono::steady_clock::now();
        first.reset();
        quickest = std::min(quickest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(quickest, std::chrono::milliseconds(190));

    // The kernel may list a joined thread for a moment longer.
    EXPECT_TRUE(test::eventually(
        []
        {
            const auto after = threadNames();
            return std::count(after.begin(), after.end(), "VIZEZI console") == 0;
        },
        30000));

    // After the last holder has gone, obtain() must start a working thread again and not hand out
    // the stopped one.
    auto again = DirectoryMaintenance::obtain();
    EXPECT_TRUE(test::eventually([&] { return again->sweeps() >= 1; }, 30000));
}

TEST(DirectoryAudioPath, CountingHeartbeatsAndAcknowledgementsNeitherAllocateNorLock)
{
    TempRegionFolder temp;
    Directory bus(true, 11);
    Directory pre(false, 11);
    const auto* region = pre.region();

    // Starts after both directories exist, because mapping the region and claiming slots are not
    // part of the audio path. Inside the loop the results are summed up instead of asserted, which
    // keeps the test framework out of the measured calls.
    test::ScopedRealtimeCheck check;
    int total = 0;
    for (int block = 0; block < 100; ++block)
    {
        bus.heartbeat();
        const auto count = Directory::countLiveBuses(region, 11);
        total += count.count;
        // The BUS never asks for original here, so its word stays 0 and the PRE acknowledges with
        // 1 in each block.
        pre.setAbState(count.soleBusIsOriginal() ? 2u : 1u);
        pre.heartbeat();
        total += Directory::isLiveAndFresh(*bus.ownSlot(), millisecondCounter()) ? 1 : 0;
    }
    EXPECT_TRUE(check.counts().clean());
    // Each of the 100 blocks adds 1 for the one live BUS and 1 for its fresh heartbeat.
    EXPECT_EQ(total, 200);
}
} // namespace
