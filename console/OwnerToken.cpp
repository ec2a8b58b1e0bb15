/*
 * Draws random owner tokens and decides whether the process named by a token still runs. Draws
 * come from one shared counter, seeded on first use and passed through a mixing function. The
 * liveness test first asks kill whether the process id exists, then compares the recorded start
 * stamp with the one read from the system, which catches an id reused by a later process. Where
 * the system gives no clear answer the owner counts as running, so that a live owner does not lose
 * what it holds.
 */
#include "console/OwnerToken.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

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
    // GRND_NONBLOCK makes the call fail rather than wait for the entropy pool; clock and process
    // id then carry the seed alone.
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

#if defined(__APPLE__)
ProcessStart readProcessStart(std::int32_t pid) noexcept
{
    int name[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, static_cast<int>(pid)};
    struct kinfo_proc info
    {
    };
    std::size_t size = sizeof(info);
    if (::sysctl(name, 4, &info, &size, nullptr, 0) != 0)
        return {};
    if (size == 0)
        return {StartLookup::gone, 0};
    const auto& started = info.kp_proc.p_starttime;
    const auto micros =
        static_cast<std::uint64_t>(started.tv_sec) * 1000000u + static_cast<std::uint64_t>(started.tv_usec);
    return {StartLookup::known, stampOf(micros)};
}
#else
/** Field 22 of /proc/<pid>/stat: the start time in clock ticks since boot.
    The command name (field 2) may hold spaces and parentheses, so fields are
    counted from the last ')'. */
ProcessStart readProcessStart(std::int32_t pid) noexcept
{
    char path[48];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    // Only a missing process is reported as gone; another failure, such as running out of
    // descriptors, stays unknown.
    if (fd < 0)
        return errno == ENOENT || errno == ESRCH ? ProcessStart{StartLookup::gone, 0} : ProcessStart{};

    char text[1024];
    ssize_t got = -1;
    do
        got = ::read(fd, text, sizeof(text) - 1);
    while (got < 0 && errno == EINTR);
    // Saved before close, which may overwrite errno. A process that ends between open and read
    // shows up here as ESRCH.
    const int readError = got < 0 ? errno : 0;
    ::close(fd);
    if (got <= 0)
        return readError == ESRCH ? ProcessStart{StartLookup::gone, 0} : ProcessStart{};
    text[got] = '\0';

    const char* p = std::strrchr(text, ')');
    if (p == nullptr)
        return {};
    ++p;
    // After the name: field 3 (state) is the first; field 22 the 20th.
    for (int field = 3; field < 22; ++field)
    {
        // Nineteen rounds, for fields 3 to 21, leave p on the space before field 22; text that
        // ends sooner yields unknown.
        while (*p == ' ')
            ++p;
        while (*p != ' ' && *p != '\0')
            ++p;
        if (*p == '\0')
            return {};
    }
    while (*p == ' ')
        ++p;
    if (*p < '0' || *p > '9')
        return {};
    std::uint64_t ticks = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        ticks = ticks * 10u + static_cast<std::uint64_t>(*p - '0');
    return {StartLookup::known, stampOf(ticks)};
}
#endif

/** This process's stamp, read once per process id (a forked child reads
    its own). 0 when unreadable. */
std::uint32_t readOwnStamp() noexcept
{
    // Id and stamp share one word, so a reader can never pair one process's id with another's
    // stamp.
    static std::atomic<std::uint64_t> cached{0}; // pid << 32 | stamp, 0 = not read yet
    const auto self = static_cast<std::uint32_t>(currentProcess());
    const auto known = cached.load(std::memory_order_acquire);
    if (known != 0 && static_cast<std::uint32_t>(known >> 32) == self)
        return static_cast<std::uint32_t>(known);

    const auto start = readProcessStart(static_cast<std::int32_t>(self));
    const auto stamp = start.lookup == StartLookup::known ? start.stamp : 0u;
    // A failed read is not cached, so the next call tries again.
    if (stamp != 0)
        cached.store((static_cast<std::uint64_t>(self) << 32) | stamp, std::memory_order_release);
    return stamp;
}
} // namespace

// The step is odd, so the counter passes through every 64-bit value before one repeats.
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

    // EPERM, for one, means that the process exists but may not be signalled.
    return errno != ESRCH;
}

std::uint32_t stampOf(std::uint64_t startTime) noexcept
{
    // 0 would read as no stamp, 1 as the stampless lock value, and all ones would make a lock word
    // look like a reclaim marker; hence 0 and 1 become 2, and 0xffffffff becomes 0xfffffffe.
    const auto v = static_cast<std::uint32_t>(mix(startTime ^ 0x5bd1e9955bd1e995ull) >> 32);
    if (v <= 1u)
        return 2u;
    return v == 0xffffffffu ? 0xfffffffeu : v;
}

std::uint32_t tokenCheck(std::uint64_t owner) noexcept
{
    return static_cast<std::uint32_t>(mix(owner));
}

std::uint64_t startWord(std::uint64_t owner, std::uint32_t stamp) noexcept
{
    return stamp == 0 ? 0 : (static_cast<std::uint64_t>(stamp) << 32) | tokenCheck(owner);
}

std::uint32_t recordedStart(std::uint64_t owner, std::uint64_t word) noexcept
{
    if (word == 0 || static_cast<std::uint32_t>(word) != tokenCheck(owner))
        return 0;
    return static_cast<std::uint32_t>(word >> 32);
}

ProcessStart processStart(std::int32_t pid) noexcept
{
    if (pid <= 0)
        return {StartLookup::gone, 0};
    return readProcessStart(pid);
}

std::uint32_t ownStartStamp() noexcept
{
    return readOwnStamp();
}

const ProcessStart& Liveness::startOf(std::int32_t pid) noexcept
{
    for (int i = 0; i < used; ++i)
        if (seen[i].pid == pid)
            return seen[i].start;

    // Once 16 ids are held, the 17th overwrites seen[0], the 18th seen[1], and so on in a ring.
    // The returned reference therefore describes this pid only until a later call reuses the slot.
    auto& slot = used < capacity ? seen[used++] : seen[next++ % capacity];
    slot.pid = pid;
    slot.start = processStart(pid);
    return slot.start;
}

bool Liveness::isOwnerAlive(std::uint64_t owner, std::uint32_t recordedStamp) noexcept
{
    // The all-ones marker gives -1 here and so counts as dead.
    const auto pid = processOf(owner);
    if (pid <= 0)
        return false;

    if (pid == currentProcess())
    {
        // With either stamp unknown, the matching id alone decides: alive.
        const auto own = ownStartStamp();
        return recordedStamp == 0 || own == 0 || recordedStamp == own;
    }

    // kill() every time (cheap, and it sees a death at once); the start
    // time once per process id.
    if (!isProcessAlive(pid))
        return false;
    if (recordedStamp == 0)
        return true;

    // The process may have ended since the kill above; the gone case covers that.
    const auto& start = startOf(pid);
    switch (start.lookup)
    {
        case StartLookup::gone:
            return false;
        case StartLookup::unknown:
            return true;
        case StartLookup::known:
            break;
    }
    return start.stamp == recordedStamp;
}

bool isOwnerAlive(std::uint64_t owner, std::uint32_t recordedStamp) noexcept
{
    Liveness liveness;
    return liveness.isOwnerAlive(owner, recordedStamp);
}
} // namespace rezazu::token
