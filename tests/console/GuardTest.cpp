// The discovery table's cross-process lock: mutual exclusion between real
// processes, take-over from dead holders and garbage, the one-attempt window
// after a time-out, release that never unlocks someone else, and the
// retirement sweep.

#include "LinkProcess.h"
#include "RegionTestSupport.h"
#include "console/Discovery.h"
#include "console/OwnerToken.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace rezazu::console;
using rezazu::test::LinkProcess;
using Guard = Discovery::Guard;

constexpr auto lineTimeout = std::chrono::seconds(10);

struct GuardFixture : ::testing::Test
{
    rezazu::test::TempRegionFolder folder{rezazu::test::TempRegionFolder::folderMadeNow};
    rezazu::SharedRegion<Discovery::Region> table;
    rezazu::SharedRegion<Discovery::RetirementRegion> retirement;

    void SetUp() override
    {
        Guard::resetTimeoutForTesting();
        ASSERT_TRUE(table.open(""));
        ASSERT_TRUE(retirement.open(""));
    }

    void TearDown() override
    {
        Guard::setClockForTesting(nullptr);
        Guard::resetTimeoutForTesting();
    }

    std::uint64_t lockWord() const { return table.map->lockWord.load(); }
};

TEST_F(GuardFixture, TakesAndReleasesTheLockWord)
{
    {
        Guard guard(table.map, retirement.map);
        ASSERT_TRUE(guard.acquired());
        EXPECT_EQ(lockWord(), Guard::lockValueOfThisProcess());
        EXPECT_EQ(lockWord() >> 32, static_cast<std::uint64_t>(::getpid()));
        // The low half is this process's start stamp, which tells it from a
        // later process that gets the same id.
        ASSERT_NE(rezazu::token::ownStartStamp(), 0u);
        EXPECT_EQ(lockWord() & 0xffffffffu, rezazu::token::ownStartStamp());
    }
    EXPECT_EQ(lockWord(), 0u);

    Guard absent(nullptr, retirement.map);
    EXPECT_FALSE(absent.acquired());
}

TEST_F(GuardFixture, ReleaseNeverClearsAnotherHoldersValue)
{
    const auto other = rezazu::token::make(::getppid(), 77);
    {
        Guard guard(table.map, retirement.map);
        ASSERT_TRUE(guard.acquired());
        // Someone took the word over while we held it (believing us dead).
        table.map->lockWord.store(other);
    }
    EXPECT_EQ(lockWord(), other) << "release must not unlock the new holder";
    table.map->lockWord.store(0);
}

TEST_F(GuardFixture, ExcludesOtherThreadsOfTheSameProcess)
{
    Guard held(table.map, retirement.map);
    ASSERT_TRUE(held.acquired());
    std::atomic<bool> otherAcquired{true};
    std::thread(
        [&]
        {
            Guard second(table.map, retirement.map);
            otherAcquired = second.acquired();
        })
        .join();
    EXPECT_FALSE(otherAcquired.load());
}

struct GarbageCase
{
    const char* label;
    std::uint64_t word;
};

TEST_F(GuardFixture, GarbageAndDeadHoldersAreTakenOverAtOnce)
{
    const auto dead = rezazu::test::deadProcess(folder);
    ASSERT_GT(dead, 0);

    const GarbageCase cases[] = {
        {"holder process gone", (static_cast<std::uint64_t>(dead) << 32) | 1u},
        {"process id 0", 0x00000000'00000001ull},
        {"negative process id", 0xfffffff0'00000001ull},
        {"all ones", ~0ull},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Guard::resetTimeoutForTesting();
        table.map->lockWord.store(c.word);
        {
            Guard guard(table.map, retirement.map);
            EXPECT_TRUE(guard.acquired());
            EXPECT_EQ(Guard::attemptsOfLastAcquisition(), 1);
            EXPECT_EQ(lockWord(), Guard::lockValueOfThisProcess());
        }
        EXPECT_EQ(lockWord(), 0u);
    }
}

TEST_F(GuardFixture, AKilledHolderIsStolenOnTheNextAttempt)
{
    LinkProcess holder({"guard-hold", folder.path()});
    ASSERT_TRUE(holder.started());
    const auto held = holder.waitFor("held", lineTimeout);
    ASSERT_FALSE(held.empty());
    const auto holderStart = rezazu::token::processStart(holder.processId());
    ASSERT_EQ(holderStart.lookup, rezazu::token::StartLookup::known);
    const auto holderValue = (static_cast<std::uint64_t>(holder.processId()) << 32) | holderStart.stamp;
    EXPECT_EQ(lockWord(), holderValue);
    EXPECT_EQ(held, "held " + std::to_string(holderValue));

    {
        Guard blocked(table.map, retirement.map);
        EXPECT_FALSE(blocked.acquired()) << "a live holder keeps the lock";
    }
    Guard::resetTimeoutForTesting();

    holder.kill(); // SIGKILL and reap: no destructor ran, the word stays
    EXPECT_EQ(lockWord(), holderValue);

    Guard guard(table.map, retirement.map);
    EXPECT_TRUE(guard.acquired());
    EXPECT_EQ(Guard::attemptsOfLastAcquisition(), 1);
}

std::atomic<std::int64_t> fakeNow{0};

std::int64_t fakeClock()
{
    // Each reading moves on by 1 ms, so a waiting Guard reaches its deadline
    // after a handful of attempts without real time passing.
    return fakeNow.fetch_add(1'000'000) + 1'000'000;
}

TEST_F(GuardFixture, AfterATimeOutEveryGuardMakesOneAttemptForASecond)
{
    fakeNow = 100'000'000'000;
    Guard::setClockForTesting(&fakeClock);

    Guard held(table.map, retirement.map);
    ASSERT_TRUE(held.acquired());

    std::atomic<int> attempts{0};
    std::atomic<bool> acquired{false};
    const auto tryOnce = [&]
    {
        std::thread(
            [&]
            {
                Guard g(table.map, retirement.map);
                acquired = g.acquired();
                attempts = Guard::attemptsOfLastAcquisition();
            })
            .join();
    };

    tryOnce();
    EXPECT_FALSE(acquired.load());
    EXPECT_GT(attempts.load(), 1) << "the first time-out waits the full 5 ms";

    tryOnce();
    EXPECT_FALSE(acquired.load());
    EXPECT_EQ(attempts.load(), 1) << "inside the second after a time-out: a single attempt";

    fakeNow += 400'000'000;
    tryOnce();
    EXPECT_EQ(attempts.load(), 1) << "still inside the second";

    fakeNow += 700'000'000; // more than a second after the time-out stamp
    tryOnce();
    EXPECT_GT(attempts.load(), 1) << "the window has closed: a full 5 ms again";
}

TEST_F(GuardFixture, TheRetirementListIsEmptiedAndItsEntriesWiped)
{
    auto& entries = table.map->entries;
    entries[3].instanceId = 0x1234;
    entries[3].consoleId = 9;
    entries[3].isBus = 1;
    std::strcpy(entries[3].name, "Gone");
    entries[7].instanceId = 0x5678;
    entries[9].instanceId = 0x1234;
    entries[3].ownerStart[0] = 0xab; // not part of a wipe

    retirement.map->retired[5].store(0x1234);
    retirement.map->pending.store(1);
    {
        Guard guard(table.map, retirement.map);
        ASSERT_TRUE(guard.acquired());
    }
    EXPECT_EQ(retirement.map->pending.load(), 0);
    for (const auto& cell : retirement.map->retired)
        EXPECT_EQ(cell.load(), 0u);
    EXPECT_EQ(entries[3].instanceId, 0u);
    EXPECT_EQ(entries[3].consoleId, 0u);
    EXPECT_EQ(entries[3].isBus, 0);
    EXPECT_EQ(entries[3].name[0], 0);
    EXPECT_EQ(entries[3].ownerStart[0], 0xab);
    EXPECT_EQ(entries[9].instanceId, 0u);
    EXPECT_EQ(entries[7].instanceId, 0x5678u) << "entries not listed stay";

    // Without the pending flag nothing is swept.
    retirement.map->retired[0].store(0x5678);
    {
        Guard guard(table.map, retirement.map);
    }
    EXPECT_EQ(entries[7].instanceId, 0x5678u);
    EXPECT_EQ(retirement.map->retired[0].load(), 0x5678u);
}

//==============================================================================
struct CounterFile
{
    std::uint64_t counter;
    std::uint64_t committed[64];
};

TEST_F(GuardFixture, ProcessesIncrementingUnderTheGuardLoseNothingWhileHoldersAreKilled)
{
    const auto counterPath = folder.path() + "/counter.bin";
    const int fd = ::open(counterPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, sizeof(CounterFile)), 0);
    auto* shared =
        static_cast<CounterFile*>(::mmap(nullptr, sizeof(CounterFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
    ASSERT_NE(shared, MAP_FAILED);

    constexpr int workers = 10;
    constexpr int iterations = 50000;
    std::vector<std::unique_ptr<LinkProcess>> processes;
    for (int i = 0; i < workers; ++i)
    {
        processes.push_back(std::make_unique<LinkProcess>(std::vector<std::string>{
            "guard-count", folder.path(), counterPath, std::to_string(i), std::to_string(iterations)}));
        ASSERT_TRUE(processes.back()->started());
    }
    for (auto& p : processes)
        ASSERT_FALSE(p->waitFor("ready", lineTimeout).empty());

    // Kill a few workers at random moments; some of them will be holding the
    // lock, which the others must then steal.
    std::mt19937 random(12345);
    int kills = 0;
    for (int round = 0; round < 6; ++round)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 6));
        auto& victim = processes[random() % workers];
        if (victim->running())
        {
            victim->kill();
            ++kills;
        }
    }

    // The workers run to their counts, however long a busy machine makes
    // that; only a counter that stops moving (a lock nobody takes over) ends
    // the wait early.
    const auto finishes = [&](LinkProcess& p)
    {
        std::uint64_t seen = ~std::uint64_t{0};
        for (;;)
        {
            if (!p.waitFor("done", std::chrono::seconds(30)).empty())
                return true;
            const auto now = __atomic_load_n(&shared->counter, __ATOMIC_RELAXED);
            if (now == seen)
                return false;
            seen = now;
        }
    };
    for (auto& p : processes)
    {
        if (!p->running())
            continue;
        EXPECT_TRUE(finishes(*p)) << "the shared counter stopped moving";
        EXPECT_EQ(p->wait(lineTimeout), 0);
    }

    std::uint64_t committed = 0;
    for (int i = 0; i < workers; ++i)
        committed += shared->committed[i];

    // A worker killed between its counter store and its own tally adds one
    // uncommitted increment; a lost update (two holders) would make the
    // counter fall below the committed total.
    EXPECT_GE(shared->counter, committed);
    EXPECT_LE(shared->counter, committed + static_cast<std::uint64_t>(kills));
    EXPECT_GT(committed, static_cast<std::uint64_t>(iterations)) << "the workers made progress";
    EXPECT_GT(kills, 0);
    std::printf("guard counter: %llu committed, %llu counted, %d workers killed\n",
                static_cast<unsigned long long>(committed), static_cast<unsigned long long>(shared->counter), kills);
    ::munmap(shared, sizeof(CounterFile));
}
} // namespace
