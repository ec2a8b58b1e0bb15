#pragma once

#include "console/RegionLayouts.h"
#include "console/SharedRegion.h"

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

    Thread contract: construction, publishing, reclaim and destruction on the
    message thread (the parameter listener's stores are single atomic stores
    and may come from any thread); read() from any thread, the audio thread
    included (lock-free, no allocation).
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

    Region* region() const noexcept { return mapping.map; }
    Slot* ownSlot() const noexcept { return slot; }
    std::uint64_t ownToken() const noexcept { return token; }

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
    ToneValues read(std::uint64_t consoleId) const noexcept { return read(mapping.map, consoleId); }

    static ToneValues read(const Region* region, std::uint64_t consoleId) noexcept;

    /** Values made safe for use: non-finite PRE DRIVE gives 0 and non-finite
        PRE ALIVE 1, then each is clamped to its range. */
    static float sanitisePreDrive(float decibels) noexcept;
    static float sanitisePreAlive(float factor) noexcept;

private:
    SharedRegion<Region> mapping;
    Slot* slot = nullptr;
    std::uint64_t token = 0;

    void claim() noexcept;
};
} // namespace rezazu::console
