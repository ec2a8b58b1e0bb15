/*
 * Publishes one energy value per PRE in a mapped table shared between processes, and sums the live
 * values for any reader. Construction opens the table, frees dead slots and then claims one; after
 * that, audio threads only load and store atomic words in it. A slot can be lost at any time, so
 * its token is compared again before each use.
 */
#include "console/SharedTelemetry.h"

#include "console/MillisecondClock.h"
#include "console/OwnerToken.h"
#include "console/SlotReclaim.h"

#include <algorithm>
#include <cmath>

namespace rezazu::mixlink
{
SharedTelemetry::SharedTelemetry(bool isPre, std::uint64_t consoleId, std::chrono::milliseconds patience)
    : pre(isPre)
{
    if (consoleId == 0)
        return;

    mapping.open(region::telemetrySuffix(consoleId), patience);
    if (mapping.map == nullptr)
        return;

    // Runs before claim() so that slots left by dead processes can be claimed even when the table
    // was full.
    reclaimDeadSlots();
    if (pre)
        claim();
}

SharedTelemetry::~SharedTelemetry()
{
    if (holdsIndex())
    {
        auto& s = mapping.map->slots[slotIndex];
        releaseOwnSlot(s, token, [&s] { s.active.store(0); });
    }
    slotIndex = -1;
}

void SharedTelemetry::claim() noexcept
{
    token = token::draw();
    slotIndex = claimFreeSlot(mapping.map->slots, telemetrySlotCount, token);
    if (holdsSlot())
    {
        // Reclaiming clears only the active word, so the previous owner's energy and heartbeat may
        // remain here.
        auto& s = mapping.map->slots[slotIndex];
        s.energy.store(0.0f);
        s.heartbeat.store(millisecondCounter());
        s.active.store(0);
    }
}

bool SharedTelemetry::holdsSlot() const noexcept
{
    return holdsIndex() && mapping.map->slots[slotIndex].ownerToken.load(std::memory_order_acquire) == token;
}

int SharedTelemetry::reclaimDeadSlots() noexcept
{
    if (mapping.map == nullptr)
        return 0;

    token::Liveness liveness;
    int freed = 0;
    for (auto& s : mapping.map->slots)
        freed += reclaimIfDead(s, liveness, [&s] { s.active.store(0); }) ? 1 : 0;
    return freed;
}

void SharedTelemetry::write(float energy, bool linkActive) noexcept
{
    if (!holdsSlot())
        return;

    auto& s = mapping.map->slots[slotIndex];
    // Clamping would let NaN through and turn infinity into 1.5; both become 0 here, while 2.0
    // becomes 1.5.
    s.energy.store(std::isfinite(energy) ? std::clamp(energy, 0.0f, 1.5f) : 0.0f, std::memory_order_relaxed);
    s.heartbeat.store(millisecondCounter());
    // Stored last: a reader that sees 1 here also sees this energy and heartbeat, or later ones.
    s.active.store(linkActive ? 1u : 0u);
}

void SharedTelemetry::withdraw() noexcept
{
    if (holdsSlot())
        mapping.map->slots[slotIndex].active.store(0);
}

TelemetrySum SharedTelemetry::read(const Region* region, std::uint32_t now, int excludedSlot) noexcept
{
    TelemetrySum sum;
    if (region == nullptr || !region->header.matches(Region::magic, Region::version))
        return sum;

    for (int i = 0; i < telemetrySlotCount; ++i)
    {
        const auto& s = region->slots[i];
        const auto owner = s.ownerToken.load(std::memory_order_acquire);
        if (!token::isOwner(owner))
            continue;

        const auto active = s.active.load(std::memory_order_acquire);
        const auto beat = s.heartbeat.load(std::memory_order_acquire);
        const auto energy = s.energy.load(std::memory_order_relaxed);
        if (active == 0 || !isHeartbeatFresh(beat, now) || s.ownerToken.load(std::memory_order_acquire) != owner)
            continue;

        ++sum.liveSlots;
        // With live energies 0.5, 0.25 and an excluded 1.0, liveSlots is 3 and energy 0.75.
        if (i != excludedSlot && std::isfinite(energy) && energy > 0.0f)
            sum.energy += static_cast<double>(energy);
    }
    return sum;
}
} // namespace rezazu::mixlink
