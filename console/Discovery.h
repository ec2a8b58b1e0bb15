#pragma once

#include "console/OwnerToken.h"
#include "console/RegionLayouts.h"
#include "console/SharedRegion.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <string>
#include <vector>

namespace rezazu::console
{
/** An instance's entry in the per-user table of running PRE and BUS
    instances, with the parallel disconnect and model-link rows and the
    retirement list.

    Every access to the table and its rows happens under Guard, a spin lock
    shared by all processes of the user and held in the table's header. The
    retirement list is the one structure written without it: an instance whose
    destructor cannot get the lock leaves its id there, and the next Guard
    holder wipes the entry.

    Thread contract: one Discovery per processor, owned by its Connection and
    used on the message thread only (the Connection's mutex is held around
    publish and the label reads). The atomics modelLinkIndex, modelHold and
    modelLinkEnabled may be written from the editor and read by publish.
    Everything read from the shared regions is treated as untrusted: names are
    bounded and validated, character and command values are range-checked.
*/
class Discovery
{
public:
    using Region = ::rezazu::console::DiscoveryRegion;
    using Entry = ::rezazu::console::DiscoveryEntry;
    using DisconnectRegion = ::rezazu::console::DisconnectRegion;
    using DisconnectRow = ::rezazu::console::DisconnectRow;
    using RetirementRegion = ::rezazu::console::RetirementRegion;
    using ModelRegion = ::rezazu::console::ModelRegion;
    using ModelRow = ::rezazu::console::ModelRow;

    static constexpr int numEntries = discoveryEntryCount;
    /** Bytes of an entry that a wipe clears: everything but the reserved tail. */
    static constexpr std::size_t entryWipeBytes = 185;

    /** One PRE offered to a BUS by candidates(). */
    struct Candidate
    {
        std::uint64_t instanceId = 0;
        std::uint64_t consoleId = 0;
        juce::String name;
        bool canDisconnect = false; // the parallel disconnect row carries this PRE's id
        std::int32_t model = -1;    // the row's current character 0..7, -1 unknown
        bool protect = false;       // PROTECT state, or the state a pending command asks for
        bool hasModelRow = false;   // the parallel model row carries this PRE's id
    };

    /** The table's cross-process lock, held for the Guard's lifetime.

        Acquisition swaps the lock word from 0 to this process's lock value
        ((pid << 32) | its start stamp, OwnerToken.h), steals it from a holder
        whose process is gone or whose id now names a later process (a value
        whose low half is 1 records no stamp and is judged by its id alone),
        yields between attempts and gives
        up at the deadline (the given time-out; a single attempt while the
        process's last time-out is less than a second old). Once acquired it
        empties the retirement list and wipes the entries named there. Release
        swaps the word back to 0 only if it still holds our value.

        Thread contract: construct and destroy on one thread; a process may
        hold several Guards on different threads, which exclude each other.
    */
    class Guard
    {
    public:
        Guard(Region* table, RetirementRegion* retirement,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5)) noexcept;
        ~Guard();

        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        bool acquired() const noexcept { return isAcquired; }
        explicit operator bool() const noexcept { return isAcquired; }

        /** The lock value of this process: (pid << 32) | its start stamp, or
            (pid << 32) | 1 when the stamp cannot be read. */
        static std::uint64_t lockValueOfThisProcess() noexcept;

        /** Steady clock in nanoseconds; replaceable for tests (nullptr restores
            the real clock). Not for use while other threads take Guards. */
        using Clock = std::int64_t (*)();
        static void setClockForTesting(Clock clock) noexcept;
        /** Forgets the last time-out, ending a one-attempt window (tests). */
        static void resetTimeoutForTesting() noexcept;
        /** Number of compare-and-swap attempts the last acquisition on this
            thread made (tests and benchmarks). */
        static int attemptsOfLastAcquisition() noexcept;

    private:
        void sweepRetired() noexcept;

        Region* region = nullptr;
        RetirementRegion* retired = nullptr;
        std::uint64_t lockValue = 0;
        bool isAcquired = false;
    };

    /** Live BUS entries of a console, counted under a Guard. */
    struct LiveBuses
    {
        int count = 0;
        bool includesQueried = false; // the queried id is among the counted entries

        /** The queried id is the console's sole live BUS. */
        bool sole() const noexcept { return count == 1 && includesQueried; }
    };

    Discovery(bool isBus, const juce::String& suffix);
    ~Discovery();

    /** Opens again, within `patience`, those of the four regions whose
        opening gave up (a lock held past the deadline on a busy machine);
        the next publish lists the instance. Message thread. True when all
        four are mapped. */
    bool openAbsentRegions(std::chrono::milliseconds patience);

    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    /** Writes or refreshes the own entry and rows. */
    void publish(std::uint64_t consoleId, const juce::String& name);

    /** The live PREs of the table; wipes entries of dead owners on the way. */
    std::vector<Candidate> candidates();

    /** Name of the console's first live BUS entry; empty if none or no lock. */
    juce::String busName(std::uint64_t consoleId);

    /** Takes the table's Guard with the standard 5 ms time-out. */
    Guard lock() const noexcept { return Guard(table.map, retirement.map); }

    //==============================================================================
    // Helpers for code that works on the table under a Guard it holds (the
    // PRE timer, the connect panel, the character keys). The Guard argument
    // is the proof that the lock is held; all return "nothing" without it.

    /** Index of the entry carrying our instance id, or -1. */
    int ownIndex(const Guard& guard) const noexcept;

    /** Live BUS entries with that console, and whether busId is one of them. */
    LiveBuses liveBuses(const Guard& guard, std::uint64_t consoleId, std::uint64_t busId) const noexcept;

    /** Sets the model command of every model row whose entry is on that
        console to -1 (none): no model change queued under an old MODEL LINK
        setting survives a switch. */
    void clearModelCommands(const Guard& guard, std::uint64_t consoleId) noexcept;

    /** The entry's owner is running: the process id in its id's high half
        names a running process and, when the entry records its owner's start
        stamp, that process is the owner and not a later one with the same id
        (OwnerToken.h). Pass one Liveness through a scan of many entries. */
    static bool ownerAlive(const Entry& entry, token::Liveness& liveness) noexcept;
    static bool ownerAlive(const Entry& entry) noexcept;

    /** The start stamp an entry records for its current id; 0 when none (or
        one left by an earlier owner of the entry). */
    static std::uint32_t recordedStart(const Entry& entry) noexcept;

    /** Records this process's start stamp for `instanceId` in the entry. */
    static void recordStart(Entry& entry, std::uint64_t instanceId) noexcept;

    /** Character values read from shared rows: 0..7 stay, anything else is -1. */
    static std::int32_t validCharacter(std::int32_t value) noexcept;
    /** Protect commands read from shared rows: 0 and 1 stay, anything else is
        -1 (none). */
    static std::int32_t validProtectCommand(std::int32_t value) noexcept;

    /** A display name read from an entry: bounded, longest valid UTF-8 prefix. */
    static juce::String entryName(const Entry& entry);

    std::uint64_t instanceId() const noexcept { return id; }
    bool isBusInstance() const noexcept { return busFlag != 0; }
    bool isPublished() const noexcept { return published != 0; }

    Region* tableRegion() const noexcept { return table.map; }
    DisconnectRegion* disconnectRegion() const noexcept { return disconnect.map; }
    RetirementRegion* retirementRegion() const noexcept { return retirement.map; }
    ModelRegion* modelRegion() const noexcept { return model.map; }

    std::atomic<std::int32_t> modelLinkIndex{-1};
    std::atomic<std::uint8_t> modelHold{0};
    std::atomic<std::uint8_t> modelLinkEnabled{0};

private:
    /** Clears an entry's first entryWipeBytes: how every entry is freed. */
    static void wipeEntry(Entry& entry) noexcept;

    std::uint8_t published = 0;
    std::uint8_t busFlag = 0;
    std::uint64_t id = 0;
    std::string suffix;
    SharedRegion<Region> table;
    SharedRegion<DisconnectRegion> disconnect;
    SharedRegion<RetirementRegion> retirement;
    SharedRegion<ModelRegion> model;
};
} // namespace rezazu::console
