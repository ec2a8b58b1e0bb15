#include "console/OwnerToken.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/random.h>
#include <unistd.h>

namespace rezazu::token
{
namespace
{
std::uint64_t mix(std::uint64_t z) noexcept
{
    // splitmix64 finaliser: every distinct counter value gives a
    // distinct, well-spread output.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::uint64_t seed() noexcept
{
    std::uint64_t s = 0;
    if (getrandom(&s, sizeof(s), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(s)))
        s = 0;

    const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return s ^ mix(clock) ^ (static_cast<std::uint64_t>(getpid()) << 40);
}

std::atomic<std::uint64_t>& counter() noexcept
{
    static std::atomic<std::uint64_t> state{seed()};
    return state;
}

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
} // namespace

std::uint64_t random64() noexcept
{
    // One lock-free fetch_add per draw: concurrent callers always get
    // different counter values and so different outputs.
    return mix(counter().fetch_add(0x9e3779b97f4a7c15ull, std::memory_order_relaxed));
}

std::int32_t currentProcess() noexcept
{
    return static_cast<std::int32_t>(getpid());
}

std::uint64_t draw() noexcept
{
    return make(currentProcess(), static_cast<std::uint32_t>(random64() >> 32));
}

std::uint64_t drawConsoleId() noexcept
{
    const auto id = random64();
    return id <= 1u ? 1u : id;
}

bool isProcessAlive(std::int32_t pid) noexcept
{
    if (pid <= 0)
        return false;

    if (kill(static_cast<pid_t>(pid), 0) == 0)
        return true;

    return errno != ESRCH;
}
} // namespace rezazu::token
