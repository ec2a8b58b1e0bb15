#pragma once

#include "console/RegionLayouts.h"
#include "console/SharedRegion.h"

#include <chrono>
#include <cstdint>

namespace rezazu::mixlink
{
/** What a reader takes from a console's telemetry. */
struct TelemetrySum
{
    int liveSlots = 0;   ///< live slots counted (the own slot included)
    double energy = 0.0; ///< sum of max(0, energy) over the counted slots (the own slot excluded)
};

/** The supply telemetry of one console: the per-console region and, for a
    PRE, its own slot with its smoothed supply energy and heartbeat.

    A slot is live for readers while its token names an owner, its active word
    is non-zero and its heartbeat is fresh; the token is read again after the
    other words so that a slot freed and re-claimed in between is ignored.

    Thread contract: construction, reclaimDeadSlots() and destruction on the
    message thread; write(), withdraw() and the readers on audio threads
    (lock-free, no allocation). The region stays mapped for the object's
    lifetime.
*/
class SharedTelemetry
{
public:
    using Region = TelemetryRegion;
    using Slot = TelemetrySlot;

    /** With a non-zero console: opens the console's region (waiting at
        most `patience` for its file lock), reclaims dead slots and, for a
        PRE, claims a slot. Console 0 maps nothing. */
    SharedTelemetry(bool isPre, std::uint64_t consoleId, std::chrono::milliseconds patience = region::openPatience);

    /** Withdraws and frees the own slot, then unmaps. */
    ~SharedTelemetry();

    SharedTelemetry(const SharedTelemetry&) = delete;
    SharedTelemetry& operator=(const SharedTelemetry&) = delete;

    bool isPre() const noexcept { return pre; }
    Region* region() const noexcept { return mapping.map; }
    int ownSlotIndex() const noexcept { return slotIndex; }
    std::uint64_t ownToken() const noexcept { return token; }

    /** The region file's descriptor (-1 when none): it holds the shared lock
        that keeps the file from being removed while it is mapped. */
    int descriptor() const noexcept { return mapping.fd; }

    /** True while the own slot still holds the own token. */
    bool holdsSlot() const noexcept;

    /** Frees the slots of dead processes (clears the active word first).
        Returns the number of slots this call freed. */
    int reclaimDeadSlots() noexcept;

    /** PRE audio thread, every block: energy clamped to 0..1.5 (non-finite
        gives 0), then the heartbeat, then the active word. */
    void write(float energy, bool linkActive) noexcept;

    /** Stores 0 into the own active word while the slot is ours. */
    void withdraw() noexcept;

    /** Sum over the live slots at `now`, excluding the own slot's energy. */
    TelemetrySum read(std::uint32_t now) const noexcept { return read(mapping.map, now, slotIndex); }

    /** Sum over the live slots of a region at `now`; the slot at
        `excludedSlot` is counted but adds no energy (a PRE passes its own
        index, a BUS -1). A missing region or a header other than VML1
        version 3 gives nothing. */
    static TelemetrySum read(const Region* region, std::uint32_t now, int excludedSlot) noexcept;

private:
    /** The own slot index is a slot of the mapped region: 0 <= index < 128. */
    bool holdsIndex() const noexcept
    {
        return mapping.map != nullptr && slotIndex >= 0 && slotIndex < telemetrySlotCount;
    }

    bool pre = false;
    SharedRegion<Region> mapping;
    int slotIndex = -1;
    std::uint64_t token = 0;

    void claim() noexcept;
};
} // namespace rezazu::mixlink
