#pragma once

#include "console/RegionLayouts.h"
#include "console/SharedRegion.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace rezazu::console
{
/** PRE DRIVE and PRE ALIVE as a PRE applies them. */
struct ToneValues
{
    float preDriveDb = 0.0f; ///< 0..24
    float preAlive = 1.0f;   ///< 0..4
    bool fromBus = false;    ///< exactly one tone slot carried the console
};

/** The tone-control side of a connection: the per-user tone region and, for a
    BUS, its own slot carrying PRE DRIVE and PRE ALIVE to its console's PREs.

    A slot is claimed by one compare-and-swap of its token word from 0 to the
    owner token. A free slot's console word is 0 and readers match on the
    console, so the slot's values are never seen before the owner publishes a
    console; a process that dies right after the swap leaves a token that the
    dead-slot reclaim frees.

    The region can be absent (its opening gave up, for instance because a
    peer held the file lock past the deadline on a busy machine):
    openIfAbsent() tries again, and a BUS then claims its slot with the PRE
    DRIVE, PRE ALIVE and console it has published meanwhile. The values are
    remembered for that; the region and the own slot go from absent to
    present once and stay until destruction.

    Thread contract: construction, openIfAbsent, publishConsole, reclaim and
    destruction on the message thread; publishPreDrive and publishAliveAmount
    (the parameter listener's) from any thread; region(), ownSlot() and
    read() from any thread, the audio thread included (lock-free, no
    allocation).
*/
class ToneControl
{
public:
    using Region = ToneRegion;
    using Slot = ToneSlot;

    /** Opens the tone region (the suffix is appended to its name), reclaims
        dead slots and, when `claimSlot` is set (a BUS), claims one. */
    ToneControl(const std::string& suffix, bool claimSlot);

    /** Releases the own slot (console 0, then token 0) and unmaps. */
    ~ToneControl();

    ToneControl(const ToneControl&) = delete;
    ToneControl& operator=(const ToneControl&) = delete;

    Region* region() const noexcept { return mapped.load(std::memory_order_acquire); }
    Slot* ownSlot() const noexcept { return slot.load(std::memory_order_acquire); }
    std::uint64_t ownToken() const noexcept { return token; }

    /** When the region is absent, tries to open it again within `patience`;
        once it is there, reclaims dead slots and (a BUS) claims a slot that
        carries the values published so far. True when the region is mapped.
        Message thread. */
    bool openIfAbsent(std::chrono::milliseconds patience);

    /** Frees the slots of dead processes (clears the console word first).
        Returns the number of slots this call freed. */
    int reclaimDeadSlots() noexcept;

    /** "predrive" in dB: clamped to 0..24, a non-finite value stores 0. */
    void publishPreDrive(float decibels) noexcept;

    /** "aliveamount" in percent: ×0.01 clamped to 0..4, non-finite stores 1. */
    void publishAliveAmount(float percent) noexcept;

    /** The BUS's current console (0 none). */
    void publishConsole(std::uint64_t consoleId) noexcept;

    /** The values a PRE of `consoleId` applies: those of the one slot that
        carries the console, neutral values when none or several do. */
    ToneValues read(std::uint64_t consoleId) const noexcept { return read(region(), consoleId); }

    static ToneValues read(const Region* region, std::uint64_t consoleId) noexcept;

    /** Values made safe for use: non-finite PRE DRIVE gives 0 and non-finite
        PRE ALIVE 1, then each is clamped to its range. */
    static float sanitisePreDrive(float decibels) noexcept;
    static float sanitisePreAlive(float factor) noexcept;

private:
    const std::string suffix;
    const bool claimsSlot;
    SharedRegion<Region> mapping; // message thread
    std::atomic<Region*> mapped{nullptr};
    std::atomic<Slot*> slot{nullptr};
    std::uint64_t token = 0;

    // What the slot carries, kept while there is none.
    std::atomic<float> lastPreDrive{0.0f};
    std::atomic<float> lastPreAlive{1.0f};
    std::uint64_t lastConsole = 0; // message thread

    void adopt() noexcept;
    void claim() noexcept;
};
} // namespace rezazu::console
