#pragma once

#include "console/OwnerToken.h"
#include "console/RegionLayouts.h"
#include "console/SharedRegion.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace rezazu::console
{
/** Result of counting the live BUS slots of one console. */
struct BusCount
{
    int count = 0;
    std::uint32_t abState = 0; ///< A/B word of the last counted slot (meaningful when count == 1)

    /** True when exactly one live BUS carries the console and it is in ORIGINAL. */
    bool soleBusIsOriginal() const noexcept { return count == 1 && abState == 2; }
};

/** One instance's view of the console directory and its own slot in it.

    A slot is live while its token names an owner and its active word is
    non-zero, both read around the slot's other words so that a slot freed and
    re-claimed in between is ignored. It is fresh while its heartbeat is
    fresh (isHeartbeatFresh).

    Thread contract: construction, destruction, choices() and setOriginal() on
    the message thread (under the owning connection's mutex); heartbeat(),
    setAbState(), deactivate() and the static readers from any thread,
    including the audio thread (lock-free, no allocation). reapDeadProcesses()
    from any thread but the audio thread (it makes system calls). The region
    stays mapped for the object's lifetime.
*/
class Directory
{
public:
    using Region = DirectoryRegion;
    using Slot = DirectorySlot;

    struct Choice
    {
        std::uint64_t console = 0;
        bool duplicate = false; ///< two or more live BUS slots carry the console
    };

    /** Maps the region (waiting at most `patience` for its file lock); with a
        non-zero console id, reaps dead slots and claims a slot of its own
        kind (a BUS or a PRE slot). */
    Directory(bool isBus, std::uint64_t consoleId, std::chrono::milliseconds patience = region::openPatience);

    /** Leaves the slot (active 0, token back to 0 while it is still ours) and unmaps. */
    ~Directory();

    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    /** A view without a slot (console 0) whose region could not be opened
        tries again; true once the region is mapped. Never claims a slot.
        Called on the thread that uses the view (the maintenance thread). */
    bool mapIfAbsent(std::chrono::milliseconds patience = region::openPatience);

    /** Frees every BUS and PRE slot of a dead owner (clears active first): a
        process that has ended, or whose id now belongs to a later process
        (SlotReclaim.h). Returns the number of slots this call freed. */
    int reapDeadProcesses() noexcept;

    /** BUS only: puts the console into ORIGINAL or PROCESSED when this BUS is
        its only live BUS; any other count stores PROCESSED. */
    void setOriginal(bool original) noexcept;

    /** The consoles that have at least one live BUS, in order of their lowest
        BUS slot. Allocates: message thread only. */
    std::vector<Choice> choices() const;

    /** Stores the current millisecond counter into the own slot while the
        slot still holds the own token. */
    void heartbeat() noexcept;

    /** Stores the A/B word into the own slot while it holds the own token
        (the PRE's acknowledgement, or a BUS forcing PROCESSED). */
    void setAbState(std::uint32_t state) noexcept;

    /** Stores 0 into the own slot's active word while it holds the own token. */
    void deactivate() noexcept;

    /** True while the own slot holds the own token and is active. */
    bool isActive() const noexcept;

    /** The live BUS slots of the own console, with the A/B word. */
    BusCount countLiveBuses() const noexcept { return countLiveBuses(mapping.map, console); }

    Region* region() const noexcept { return mapping.map; }
    Slot* ownSlot() const noexcept { return slot; }
    bool isBus() const noexcept { return bus; }
    std::uint64_t consoleId() const noexcept { return console; }
    std::uint64_t ownToken() const noexcept { return token; }

    /** True while the own slot still holds the own token. */
    bool holdsSlot() const noexcept;

    //==============================================================================
    /** Counts the live BUS slots that carry `consoleId` (token, active,
        console, A/B word, then token and active re-read). A null region or a
        console id of 0 counts nothing. Audio-thread safe. */
    static BusCount countLiveBuses(const Region* region, std::uint64_t consoleId) noexcept;

    /** The read rule of a live slot of one console: the token names an owner,
        the slot is active and carries `consoleId`; then `readFields` takes the
        slot's other words, and they stand (true) only when the token and the
        active word still hold afterwards, so a slot freed and claimed again in
        between is ignored. Lock-free; audio-thread safe when `readFields` is. */
    template <typename ReadFields>
    static bool readLiveSlotOf(const Slot& slot, std::uint64_t consoleId, ReadFields&& readFields) noexcept
    {
        const auto owner = slot.ownerToken.load();
        if (!token::isOwner(owner) || slot.active.load() == 0 || slot.consoleId.load() != consoleId)
            return false;
        readFields(slot);
        return slot.ownerToken.load() == owner && slot.active.load() != 0;
    }

    /** True when the slot is live (owner token, active), read around nothing else. */
    static bool isLive(const Slot& slot) noexcept;

    /** True when the slot is live and its heartbeat is fresh at `now`. */
    static bool isLiveAndFresh(const Slot& slot, std::uint32_t now) noexcept;

private:
    SharedRegion<Region> mapping;
    Slot* slot = nullptr;
    bool bus = false;
    std::uint64_t console = 0;
    std::uint64_t token = 0;

    void claim() noexcept;
};
} // namespace rezazu::console
