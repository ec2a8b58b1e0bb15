#pragma once

#include "console/OwnerToken.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace rezazu
{
/** Records the calling process's start word beside a slot it has just
    claimed with `ownToken` (the slot's `ownerStart`). Until it is stored,
    reclaimers judge the slot by its process id alone.

    Thread contract: any thread; lock-free.
*/
template <typename Slot>
void recordOwnerStart(Slot& slot, std::uint64_t ownToken) noexcept
{
    slot.ownerStart.store(token::startWord(ownToken, token::ownStartStamp()));
}

/** Claims the first free slot of `slots[0..count)`: one compare-and-swap of
    its token word from 0 to `ownToken`, then the owner's start word beside
    it. Returns the slot's index, -1 when every slot is taken. The caller then
    sets the slot's other words.

    Thread contract: any thread but the audio thread (the first call of a
    process reads its start time); lock-free.
*/
template <typename Slot>
int claimFreeSlot(Slot* slots, int count, std::uint64_t ownToken) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto expected = token::free;
        if (slots[i].ownerToken.compare_exchange_strong(expected, ownToken))
        {
            recordOwnerStart(slots[i], ownToken);
            return i;
        }
    }
    return -1;
}

/** The stamp a slot records for the owner named by `word`; 0 when none. */
template <typename Slot>
std::uint32_t recordedStartOf(const Slot& slot, std::uint64_t word) noexcept
{
    return token::recordedStart(word, slot.ownerStart.load());
}

/** Leaves a slot claimed with `ownToken`: while the token word still holds
    it, `clearFields` runs, the start word is cleared and the token word goes
    back to 0 by compare-and-swap. A slot that was reclaimed in the meantime
    (and maybe claimed again) is left alone.

    Thread contract: any thread; lock-free.
*/
template <typename Slot, typename ClearFields>
void releaseOwnSlot(Slot& slot, std::uint64_t ownToken, ClearFields&& clearFields) noexcept
{
    if (slot.ownerToken.load() != ownToken)
        return;

    clearFields();
    slot.ownerStart.store(0);
    auto expected = ownToken;
    slot.ownerToken.compare_exchange_strong(expected, token::free);
}

/** Frees a slot whose owner has died: the one reclaim rule of every slot
    region.

    The owner is judged by `liveness` with the stamp the slot records for it
    (OwnerToken.h): a dead process, or a process id that now belongs to a
    later process (this one included), frees the slot; a running owner, or
    one that cannot be judged, never does.

    The token word is swapped from the dead owner's token to a marker that
    names the reclaiming process (with the reclaimer's own start word beside
    it), the slot's ownership fields are cleared by `clearFields`, the start
    word is cleared and the marker is swapped back to 0. A reclaimer that dies
    half-way leaves its marker; the marker names a dead process, so the next
    reclaim takes it over and finishes the job (the same holds for a bare
    all-ones word, whose process half is -1). A slot being reclaimed by a
    running process is left alone.

    Thread contract: any thread but the audio thread (the liveness test makes
    system calls); lock-free; returns true when this call freed the slot.
*/
template <typename Slot, typename ClearFields>
bool reclaimIfDead(Slot& slot, token::Liveness& liveness, ClearFields&& clearFields) noexcept
{
    auto word = slot.ownerToken.load();
    if (word == token::free)
        return false;

    if (liveness.isOwnerAlive(word, recordedStartOf(slot, word)))
        return false;

    const auto marker = token::reclaimMarker(token::currentProcess());
    if (!slot.ownerToken.compare_exchange_strong(word, marker))
        return false; // another reclaimer got there first

    recordOwnerStart(slot, marker);
    clearFields();
    slot.ownerStart.store(0);

    auto expected = marker;
    slot.ownerToken.compare_exchange_strong(expected, token::free);
    return true;
}

/** reclaimIfDead with a liveness of its own. */
template <typename Slot, typename ClearFields>
bool reclaimIfDead(Slot& slot, ClearFields&& clearFields) noexcept
{
    token::Liveness liveness;
    return reclaimIfDead(slot, liveness, std::forward<ClearFields>(clearFields));
}
} // namespace rezazu
