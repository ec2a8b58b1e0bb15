#pragma once

#include <cstdint>

namespace rezazu
{
/** Owner tokens: the 64-bit values by which an instance marks what it owns in
    a shared region (a slot, a discovery entry, the discovery lock word).

    High 32 bits: the owner's process id. Low 32 bits: a random value that is
    never 0 (a free slot holds 0) and never 0xffffffff: a word whose low half
    is all ones is a reclaim marker (below), so tokens and markers can never
    be confused.

    Thread contract: every function here may be called from any thread; the
    random generator behind them is lock-free and safe under concurrent use
    (the JUCE system generator is not).
*/
namespace token
{
inline constexpr std::uint64_t free = 0;

/** All ones: the marker of a reclaim whose reclaimer is unknown. Treated
    like a marker of a dead process (its process-id half is -1). */
inline constexpr std::uint64_t reclaiming = ~std::uint64_t{0};

/** A fresh owner token of the calling process. */
std::uint64_t draw() noexcept;

/** A fresh random non-zero 64-bit value (console ids: 0 and 1 both give 1). */
std::uint64_t drawConsoleId() noexcept;

/** A raw 64-bit draw from the shared generator. */
std::uint64_t random64() noexcept;

/** Turns 32 random bits into the low half of a token: 0 and 1 give 1,
    0xffffffff gives 0xfffffffe. */
constexpr std::uint32_t lowHalf(std::uint32_t random) noexcept
{
    if (random <= 1u)
        return 1u;
    return random == 0xffffffffu ? 0xfffffffeu : random;
}

constexpr std::uint64_t make(std::int32_t pid, std::uint32_t random) noexcept
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 32) | lowHalf(random);
}

/** The process id named by a token or marker, as a signed value. */
constexpr std::int32_t processOf(std::uint64_t word) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32));
}

/** A reclaim marker naming the reclaiming process. */
constexpr std::uint64_t reclaimMarker(std::int32_t pid) noexcept
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 32) | 0xffffffffu;
}

constexpr bool isReclaimMarker(std::uint64_t word) noexcept
{
    return (word & 0xffffffffu) == 0xffffffffu;
}

/** True for a word that names an owner: neither free nor a reclaim marker. */
constexpr bool isOwner(std::uint64_t word) noexcept
{
    return word != free && !isReclaimMarker(word);
}

/** The calling process's id. */
std::int32_t currentProcess() noexcept;

/** Liveness of the process named by a token, marker or lock value: alive
    unless kill(pid, 0) fails with ESRCH. A process id of 0 or below is
    garbage, not a process (kill would address a process group), and
    counts as dead. It says nothing about which process carries the id. */
bool isProcessAlive(std::int32_t pid) noexcept;

//==============================================================================
/*  Start stamps. A process id names a process only until it ends; the
    system then hands the id to a later process, which kill(pid, 0) cannot
    tell from the owner. So an owner records, beside what it owns, a 32-bit
    stamp of its process's start time, and an owner counts as running only
    while the process now carrying its id has that same stamp. A later
    process with the id, also the same program restarted (maybe this very
    process), has another stamp.

    The stamp sits in a start word beside the token: the stamp in the high
    half, a 32-bit check of the token in the low half, so a word left by an
    earlier owner of the slot never passes for the current owner's. Owners
    that record no stamp (builds that do not know the word, or a system
    whose process start times cannot be read) are judged by kill alone.
*/

/** What is known of the start of the process carrying an id. */
enum class StartLookup
{
    known,  ///< `stamp` is the stamp of the process carrying the id now
    gone,   ///< no process carries the id
    unknown ///< the system would not say (the owner counts as running)
};

struct ProcessStart
{
    StartLookup lookup = StartLookup::unknown;
    std::uint32_t stamp = 0;
};

/** The start stamp of the process carrying `pid`, read from the system
    (on Linux /proc/<pid>/stat, on macOS the kernel's process table). */
ProcessStart processStart(std::int32_t pid) noexcept;

/** The calling process's stamp; 0 when it cannot be read. */
std::uint32_t ownStartStamp() noexcept;

/** A process start time (any unit, as the system gives it) as a stamp:
    well spread, never 0, 1 or 0xffffffff. */
std::uint32_t stampOf(std::uint64_t startTime) noexcept;

/** The 32-bit check of a token kept in the low half of its start word. */
std::uint32_t tokenCheck(std::uint64_t owner) noexcept;

/** The start word of `owner` with `stamp`; 0 when the stamp is 0. */
std::uint64_t startWord(std::uint64_t owner, std::uint32_t stamp) noexcept;

/** The stamp a start word records for `owner`; 0 when the word belongs to
    another token or records none. */
std::uint32_t recordedStart(std::uint64_t owner, std::uint64_t word) noexcept;

/** The lock value's low half for a stamp: the stamp itself, or 1 (the
    stampless value) when it is 0. */
constexpr std::uint32_t lockStamp(std::uint32_t stamp) noexcept
{
    return stamp == 0 ? 1u : stamp;
}

/** The stamp a lock value records: its low half, unless that is 1. */
constexpr std::uint32_t recordedLockStamp(std::uint64_t lockValue) noexcept
{
    const auto low = static_cast<std::uint32_t>(lockValue);
    return low == 1u ? 0u : low;
}

/** Whether owners are running, for one scan of a table or a region: the
    start time of each process id is read once per object, so a scan over
    many slots of a few processes reads it a few times only (kill(pid, 0),
    which is cheap, is asked every time). Not for the audio thread (it makes
    system calls).

    Thread contract: one thread per object; make one per scan or lock
    attempt (start times are not read again).
*/
class Liveness
{
public:
    /** The owner named by `owner` (a token, marker or lock value) with the
        stamp it recorded (0: none) is running:
        - its process id is this process's: unless the recorded stamp is
          known and differs from this process's (a former process with the
          same id, now dead);
        - another id: kill(pid, 0) does not fail with ESRCH and, when a stamp
          was recorded, the process now carrying the id has that stamp (or
          its stamp cannot be read). */
    bool isOwnerAlive(std::uint64_t owner, std::uint32_t recordedStamp) noexcept;

private:
    struct Seen
    {
        std::int32_t pid = 0;
        ProcessStart start;
    };

    const ProcessStart& startOf(std::int32_t pid) noexcept;

    static constexpr int capacity = 16;
    Seen seen[capacity];
    int used = 0;
    int next = 0;
};

/** One-off form of Liveness::isOwnerAlive. */
bool isOwnerAlive(std::uint64_t owner, std::uint32_t recordedStamp) noexcept;

/** An owner without a recorded stamp: kill alone, this process alive. */
inline bool isOwnerAlive(std::uint64_t word) noexcept
{
    return isProcessAlive(processOf(word));
}
} // namespace token
} // namespace rezazu
