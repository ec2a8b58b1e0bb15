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
    counts as dead. */
bool isProcessAlive(std::int32_t pid) noexcept;

inline bool isOwnerAlive(std::uint64_t word) noexcept
{
    return isProcessAlive(processOf(word));
}
} // namespace token
} // namespace rezazu
