#pragma once

#include "console/OwnerToken.h"

#include <atomic>
#include <cstdint>

namespace rezazu
{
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
