/*
 * Keeps track of which PRE instances have their link switch on for which console. The slots and
 * the linked count are atomics, so blockStep and isLinked work without the mutex that guards the
 * participant list. The membership returned by enter is the key to later calls: exit and blockStep
 * change a slot only while its token still matches. Flag changes go through exchangeEnabled, which
 * keeps the linked count in step.
 */
#include "pre/dsp/PreMixLinkRegistry.h"

#include <algorithm>

namespace rezazu::pre
{
PreMixLinkRegistry& PreMixLinkRegistry::instance()
{
    static PreMixLinkRegistry registry;
    return registry;
}

PreMixLinkRegistry::PreMixLinkRegistry()
{
    participants.reserve(slotCount);
}

PreMixLinkRegistry::Membership PreMixLinkRegistry::enter(const void* processor)
{
    Membership m;
    m.token = tokenCounter.fetch_add(1) + 1;
    for (int i = 0; i < slotCount; ++i)
    {
        // Reset for every slot, because a failed exchange overwrites it with the token found
        // there.
        std::int32_t expected = 0;
        if (slots[(std::size_t) i].token.compare_exchange_strong(expected, m.token))
        {
            slots[(std::size_t) i].consoleId.store(0);
            m.index = i;
            break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Added even when no slot was free, so pending values can still reach this processor.
    participants.push_back({processor, 0, -1});
    return m;
}

void PreMixLinkRegistry::exit(const void* processor, Membership membership)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        participants.erase(std::remove_if(participants.begin(), participants.end(),
                                          [processor](const Participant& p) { return p.processor == processor; }),
                           participants.end());
    }
    if (!ownsSlot(membership))
        return;
    auto& s = slots[(std::size_t) membership.index];
    // Cleared before the token is released: enter does not reset the flag, and a new owner could
    // otherwise claim the slot in between.
    exchangeEnabled(s, false);
    s.token.store(0);
}

bool PreMixLinkRegistry::ownsSlot(Membership membership) const noexcept
{
    const auto* s = rezazu::mixlink::registrySlot(slots, membership.index);
    return s != nullptr && membership.token != 0 && s->token.load() == membership.token;
}

void PreMixLinkRegistry::exchangeEnabled(Slot& s, bool on) noexcept
{
    // The exchange returns the previous state, so switching on twice counts once.
    const bool was = s.enabled.exchange(on ? 1 : 0) != 0;
    if (was != on)
        linked.fetch_add(on ? 1 : -1);
}

void PreMixLinkRegistry::updateConsole(Membership membership, std::uint64_t consoleId) noexcept
{
    rezazu::mixlink::storeRegistryConsole(slots, membership.index, membership.token, consoleId);
}

int PreMixLinkRegistry::takePendingMixLink(const void* processor, std::uint64_t currentConsole)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& p : participants)
        if (p.processor == processor)
        {
            const int pending = p.pendingMixLink;
            // Cleared even if the console no longer matches; a value left for console 5 is dropped
            // once the processor is on 7.
            p.pendingMixLink = -1;
            return p.consoleId == currentConsole && pending >= 0 ? pending : -1;
        }
    return -1;
}

bool PreMixLinkRegistry::blockStep(Membership membership, std::uint64_t consoleId, bool enabled) noexcept
{
    if (ownsSlot(membership))
    {
        auto& s = slots[(std::size_t) membership.index];
        s.consoleId.store(consoleId);
        exchangeEnabled(s, enabled);
    }
    return isLinked(consoleId);
}

bool PreMixLinkRegistry::isLinked(std::uint64_t consoleId) const noexcept
{
    // A zero count skips the scan of the slots.
    if (consoleId == 0 || linked.load() <= 0)
        return false;
    for (const auto& s : slots)
        if (s.token.load() != 0 && s.consoleId.load() == consoleId && s.enabled.load() != 0)
            return true;
    return false;
}

std::size_t PreMixLinkRegistry::participantCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return participants.size();
}
} // namespace rezazu::pre
