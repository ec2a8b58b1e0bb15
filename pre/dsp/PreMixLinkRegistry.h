#pragma once

#include "console/MixLinkSlot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace rezazu::pre
{
/** The process-wide table through which the PRE instances of one host process
    share their MIX LINK switch per console.

    Each PRE holds one of 128 slots {token, enabled, console}; a PRE counts as
    linked when any PRE of its console in this process has its enabled flag
    set. Switching MIX LINK from the interface writes every slot of the
    console and leaves a pending value with every participant of that
    console, which each PRE copies into its "mixlink" parameter at its next
    timer tick.

    A slot index is valid only as 0 <= index < 128: -1 means the registry was
    full when the PRE entered; every function here checks the range and the
    token before it touches a slot, so a PRE without a slot (or with a stale
    membership) never writes one.

    Thread contract: enter(), exit(), updateConsole(), setMixLinkEnabled()
    and takePendingMixLink() run on the message thread (the participant list
    is guarded by the registry's mutex, which is never held while a parameter
    is set or the host notified); blockStep() and isLinked() run on audio
    threads and touch only the slots' atomics and the linked count.
*/
class PreMixLinkRegistry
{
public:
    static constexpr int slotCount = 128;

    struct Slot
    {
        std::atomic<std::int32_t> token{0}; ///< 0 = free
        std::atomic<std::uint8_t> enabled{0};
        std::atomic<std::uint64_t> consoleId{0};
    };

    struct Participant
    {
        const void* processor = nullptr;
        std::uint64_t consoleId = 0;
        std::int32_t pendingMixLink = -1; ///< -1 none, 0 off, 1 on
    };

    /** A PRE's claim: its slot index (-1 when the registry was full) and its
        token. */
    struct Membership
    {
        int index = -1;
        std::int32_t token = 0;
    };

    /** The process's registry, created on first use, destroyed at exit. */
    static PreMixLinkRegistry& instance();

    /** A registry of its own (tests; the product uses instance()). */
    PreMixLinkRegistry();

    PreMixLinkRegistry(const PreMixLinkRegistry&) = delete;
    PreMixLinkRegistry& operator=(const PreMixLinkRegistry&) = delete;

    static constexpr bool isValidIndex(int index) noexcept { return index >= 0 && index < slotCount; }

    /** Entry of a new PRE: draws the next token (1, 2, 3, ...), claims the
        first free slot (console 0), and appends the participant {processor,
        console 0, pending -1}. With all slots taken the index is -1. */
    Membership enter(const void* processor);

    /** Exit of a PRE: removes its participants, then, if its slot still
        carries its token, clears the enabled flag (taking it off the linked
        count) and frees the slot. */
    void exit(const void* processor, Membership membership);

    /** After the PRE changed console: the slot's console (own slot only). */
    void updateConsole(Membership membership, std::uint64_t consoleId) noexcept;

    /** MIX LINK switched from the interface of a PRE of console c (non-zero):
        every slot of console c takes the new state, and every participant
        whose processor's current console is c (consoleOf(processor)) gets it
        as its pending value. */
    template <typename ConsoleOf>
    void setMixLinkEnabled(std::uint64_t c, bool on, ConsoleOf&& consoleOf)
    {
        if (c == 0)
            return;
        for (auto& s : slots)
            if (s.token.load() != 0 && s.consoleId.load() == c)
                exchangeEnabled(s, on);
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& p : participants)
            if (consoleOf(p.processor) == c)
            {
                p.consoleId = c;
                p.pendingMixLink = on ? 1 : 0;
            }
    }

    /** The timer's pick-up: takes and clears the processor's pending value;
        returns it (0 or 1) when it was left for its current console, else
        -1. */
    int takePendingMixLink(const void* processor, std::uint64_t currentConsole);

    /** The main block's step: when the slot is the PRE's own, it takes the
        block's console and enabled state (adjusting the linked count); then
        returns whether the PRE counts as linked (isLinked). Audio thread. */
    bool blockStep(Membership membership, std::uint64_t consoleId, bool enabled) noexcept;

    /** Console c is non-zero, the linked count is above 0 and some claimed
        slot carries c with its enabled flag set. */
    bool isLinked(std::uint64_t consoleId) const noexcept;

    int linkedCount() const noexcept { return linked.load(); }
    /** Slot `index` for reading (the editor, tests); null for every index
        outside 0..127, the -1 of a PRE that found the registry full
        included. */
    const Slot* slot(int index) const noexcept { return rezazu::mixlink::registrySlot(slots, index); }
    std::size_t participantCount() const;

private:
    bool ownsSlot(Membership membership) const noexcept;
    void exchangeEnabled(Slot& s, bool on) noexcept;

    std::array<Slot, slotCount> slots;
    mutable std::mutex mutex;
    std::vector<Participant> participants; // guarded by mutex
    std::atomic<std::int32_t> tokenCounter{0};
    std::atomic<std::int32_t> linked{0};
};
} // namespace rezazu::pre
