#pragma once

#include "console/OwnerToken.h"

#include <atomic>
#include <cstdint>

namespace rezazu
{
/** Claims the first free slot of `slots[0..count)`: one compare-and-swap of
    its token word from 0 to `ownToken`. Returns the slot's index, -1 when
    every slot is taken. The caller then sets the slot's other words.

    Thread contract: any thread; lock-free.
*/
template <typename Slot>
int claimFreeSlot(Slot* slots, int count, std::uint64_t ownToken) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto expected = token::free;
        if (slots[i].ownerToken.compare_exchange_strong(expected, ownToken))
            return i;
    }
    return -1;
}

/** Leaves a slot claimed with `ownToken`: while the token word still holds
    it, `clearFields` runs and the word goes back to 0 by compare-and-swap. A
    slot that was reclaimed in the meantime (and maybe claimed again) is left
    alone.

    Thread contract: any thread; lock-free.
*/
template <typename ClearFields>
void releaseOwnSlot(std::atomic<std::uint64_t>& tokenWord, std::uint64_t ownToken, ClearFields&& clearFields) noexcept
{
    if (tokenWord.load() != ownToken)
        return;

    clearFields();
    auto expected = ownToken;
    tokenWord.compare_exchange_strong(expected, token::free);
}

/** Frees a slot whose owner process has died: the one reclaim rule of every
    slot region.

    The token word is swapped from the dead owner's token to a marker that
    names the reclaiming process, the slot's ownership fields are cleared by
    `clearFields`, and the marker is swapped back to 0. A reclaimer that dies
    half-way leaves its marker; the marker names a dead process, so the next
    reclaim takes it over and finishes the job (the same holds for a bare
    all-ones word, whose process half is -1). A slot of the calling process,
    or one being reclaimed by a live process, is left alone.

    Thread contract: any thread; lock-free; returns true when this call freed
    the slot.
*/
template <typename ClearFields>
bool reclaimIfDead(std::atomic<std::uint64_t>& tokenWord, ClearFields&& clearFields) noexcept
{
    auto word = tokenWord.load();
    if (word == token::free)
        return false;

    const auto self = token::currentProcess();
    const auto pid = token::processOf(word);
    if (pid == self || token::isProcessAlive(pid))
        return false;

    const auto marker = token::reclaimMarker(self);
    if (!tokenWord.compare_exchange_strong(word, marker))
        return false; // another reclaimer got there first

    clearFields();

    auto expected = marker;
    tokenWord.compare_exchange_strong(expected, token::free);
    return true;
}
} // namespace rezazu
