// The discovery table's cross-process spin lock.

#include "console/Discovery.h"
#include "console/OwnerToken.h"

#include <sched.h>

namespace rezazu::console
{
namespace
{
std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<Discovery::Guard::Clock> clockSource{&steadyNanoseconds};

/** Steady-clock time of the process's last Guard time-out; 0 = none yet. */
std::atomic<std::int64_t> lastTimeout{0};

thread_local int lastAttempts = 0;

constexpr std::int64_t oneSecond = 1'000'000'000;

std::int64_t now()
{
    return clockSource.load(std::memory_order_relaxed)();
}
} // namespace

std::uint64_t Discovery::Guard::lockValueOfThisProcess() noexcept
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(token::currentProcess())) << 32) |
           token::lockStamp(token::ownStartStamp());
}

void Discovery::Guard::setClockForTesting(Clock clock) noexcept
{
    clockSource.store(clock != nullptr ? clock : &steadyNanoseconds);
}

void Discovery::Guard::resetTimeoutForTesting() noexcept
{
    lastTimeout.store(0);
}

int Discovery::Guard::attemptsOfLastAcquisition() noexcept
{
    return lastAttempts;
}

Discovery::Guard::Guard(Region* table, RetirementRegion* retirement, std::chrono::milliseconds timeout) noexcept
    : region(table)
    , retired(retirement)
    , lockValue(lockValueOfThisProcess())
{
    lastAttempts = 0;
    if (region == nullptr)
        return;

    auto& word = region->lockWord;
    const auto start = now();
    const auto stamp = lastTimeout.load();
    const bool recentTimeout = stamp != 0 && start - stamp < oneSecond;
    const auto deadline =
        recentTimeout ? start : start + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();

    token::Liveness liveness;
    for (;;)
    {
        ++lastAttempts;
        std::uint64_t expected = 0;
        if (word.compare_exchange_strong(expected, lockValue))
        {
            isAcquired = true;
        }
        else if (!liveness.isOwnerAlive(expected, token::recordedLockStamp(expected)))
        {
            // The holder died, or its id now names a later process (or the
            // word is garbage): take its lock over. A failed swap means
            // someone else changed the word; try again.
            if (word.compare_exchange_strong(expected, lockValue))
                isAcquired = true;
        }

        if (isAcquired)
            break;

        const auto t = now();
        if (t >= deadline)
        {
            if (!recentTimeout)
                lastTimeout.store(t != 0 ? t : 1);
            return;
        }
        ::sched_yield();
    }

    sweepRetired();
}

Discovery::Guard::~Guard()
{
    if (!isAcquired || region == nullptr)
        return;
    // Release only our own value: if the word was taken over (by a process
    // that believed us dead), clearing it would unlock someone else.
    auto expected = lockValue;
    region->lockWord.compare_exchange_strong(expected, 0);
}

void Discovery::Guard::sweepRetired() noexcept
{
    if (retired == nullptr)
        return;
    if (retired->pending.exchange(0) == 0)
        return;

    for (auto& cell : retired->retired)
    {
        const auto gone = cell.exchange(0);
        if (gone == 0)
            continue;
        for (auto& entry : region->entries)
            if (entry.instanceId == gone)
                wipeEntry(entry);
    }
}
} // namespace rezazu::console
