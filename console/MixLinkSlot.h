#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace rezazu::mixlink
{
/** A PRE's slot in its process's mix-link registry, looked up by the index
    the PRE keeps: null for every index outside the table. A PRE that found
    the registry full keeps -1, and any other value outside 0..size-1 is
    equally no slot; such an index is never used to address memory.

    Works on any table of slots (a C array or std::array) whose slots carry
    the atomics `token` and `consoleId`. Any thread (the slot words are
    atomics). */
template <typename Slots>
auto* registrySlot(Slots& slots, int index) noexcept
{
    using Slot = std::remove_reference_t<decltype(slots[0])>;
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(slots))
        return static_cast<Slot*>(nullptr);
    return &slots[static_cast<std::size_t>(index)];
}

/** The registry update after a console change: stores the console into the
    PRE's slot while that slot still carries the PRE's token. Returns whether
    it stored; an index that names no slot (see registrySlot) stores
    nothing. */
template <typename Slots, typename Token>
bool storeRegistryConsole(Slots& slots, int index, Token token, std::uint64_t consoleId) noexcept
{
    auto* slot = registrySlot(slots, index);
    if (slot == nullptr || token == 0 || slot->token.load() != token)
        return false;
    slot->consoleId.store(consoleId);
    return true;
}
} // namespace rezazu::mixlink
