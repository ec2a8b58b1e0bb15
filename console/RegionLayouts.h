#pragma once

#include "console/SharedRegion.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

/*  The seven region layouts of the console link, byte for byte as every
    instance of every version of the plug-ins maps them. All multi-byte fields
    are little-endian and naturally aligned. Words that cross processes without
    a lock are lock-free atomics; the discovery entries and rows are plain
    fields accessed only under the discovery table's lock word.

    Each layout carries its file identity (name seed, magic, version; the size
    is sizeof) and the defaults of an empty region, written on zeroed memory
    before the header. A change of any of these lands in a different file.

    The owner start words (and the discovery entry's owner start bytes) sit
    in bytes that earlier builds kept reserved and zero: a build that does not
    know them ignores them, and an owner that records none is judged by its
    process id alone (OwnerToken.h).
*/

namespace rezazu::console
{
inline constexpr int discoveryEntryCount = 160;
inline constexpr int directoryBusSlotCount = 32;
inline constexpr int directoryPreSlotCount = 128;
inline constexpr int toneSlotCount = 32;

//==============================================================================
/** One running instance in the discovery table (192 bytes). */
struct DiscoveryEntry
{
    std::uint64_t instanceId;  // 0 = free entry
    std::uint64_t consoleId;   // 0 = not connected
    std::uint64_t joinRequest; // console a BUS asks this PRE to join; 0 = none
    std::uint8_t isBus;        // 1 BUS, 0 PRE
    char name[160];            // UTF-8, NUL-terminated
    /** The owner's start stamp (4 bytes, little-endian) and the low 3 bytes
        of its id's check (OwnerToken.h). Not part of a wipe: a stale stamp
        fails the check against the next owner's id and is ignored. Zero from
        owners that do not record a stamp. */
    std::uint8_t ownerStart[7];
};

/** "rezazu-connect-test-v1": the discovery table with its lock word. */
struct DiscoveryRegion
{
    static constexpr const char* nameSeed = "rezazu-connect-test-v1";
    static constexpr std::uint32_t magic = 0x56434344; // VCCD
    static constexpr std::uint32_t version = 1;
    static void writeDefaults(void*) noexcept {}

    SharedRegionHeader header;
    std::atomic<std::uint64_t> lockWord; // 0 free, else the holder's lock value
    DiscoveryEntry entries[discoveryEntryCount];
};

/** Row k belongs to whoever owns discovery entry k (24 bytes). */
struct DisconnectRow
{
    std::uint64_t preId;
    std::uint64_t requestingBus; // 0 = none
    std::uint64_t leaveConsole;  // 0 = none
};

/** "rezazu-disconnect-v1" */
struct DisconnectRegion
{
    static constexpr const char* nameSeed = "rezazu-disconnect-v1";
    static constexpr std::uint32_t magic = 0x56434444; // VCDD
    static constexpr std::uint32_t version = 1;
    static void writeDefaults(void*) noexcept {}

    SharedRegionHeader header;
    DisconnectRow rows[discoveryEntryCount];
};

/** "rezazu-discovery-retirement-v1": ids that a destructor could not wipe
    itself; written without the table's lock. */
struct RetirementRegion
{
    static constexpr const char* nameSeed = "rezazu-discovery-retirement-v1";
    static constexpr std::uint32_t magic = 0x56435244; // VCRD
    static constexpr std::uint32_t version = 1;
    static void writeDefaults(void*) noexcept {}

    SharedRegionHeader header;
    std::atomic<std::uint8_t> pending; // 1 when a cell may hold an id
    std::uint8_t reserved[7];
    std::atomic<std::uint64_t> retired[discoveryEntryCount]; // 0 = empty cell
};

/** Row k belongs to whoever owns discovery entry k (40 bytes). */
struct ModelRow
{
    std::uint64_t ownerId;
    std::uint64_t issuingBus;     // BUS that issued the pending command
    std::uint64_t commandConsole; // console the pending command is meant for
    std::int32_t currentModel;    // 0..7, -1 unknown
    std::int32_t modelCommand;    // -1 none
    std::int32_t protectCommand;  // 1 protect, 0 unprotect, -1 none
    std::uint8_t protect;         // owner PRE's PROTECT state
    std::uint8_t modelLink;       // owner BUS's MODEL LINK switch
    std::uint8_t reserved[2];
};

/** "rezazu-model-link-v1" */
struct ModelRegion
{
    static constexpr const char* nameSeed = "rezazu-model-link-v1";
    static constexpr std::uint32_t magic = 0x56434D44; // VCMD
    static constexpr std::uint32_t version = 1;

    static void writeDefaults(void* memory) noexcept
    {
        auto& region = *static_cast<ModelRegion*>(memory);
        for (auto& row : region.rows)
        {
            row.currentModel = -1;
            row.modelCommand = -1;
            row.protectCommand = -1;
        }
    }

    SharedRegionHeader header;
    ModelRow rows[discoveryEntryCount];
};

//==============================================================================
/** One membership of one instance in one console (64 bytes). */
struct DirectorySlot
{
    std::atomic<std::uint64_t> ownerToken; // 0 free; a reclaim marker while being reclaimed
    std::atomic<std::uint64_t> consoleId;
    std::atomic<std::uint32_t> active;    // 1 while the owner's context for the console is in use
    std::atomic<std::uint32_t> heartbeat; // millisecondCounter() at the last sign of life
    std::atomic<std::uint32_t> abState;   // BUS: 1 PROCESSED, 2 ORIGINAL; PRE: acknowledgement (0 fading)
    std::uint8_t reserved[4];
    std::atomic<std::uint64_t> ownerStart; // the owner's start word (OwnerToken.h); 0 = none recorded
    std::uint8_t reservedTail[24];
};

/** "rezazu-console-compare-test-v2": the console directory. */
struct DirectoryRegion
{
    static constexpr const char* nameSeed = "rezazu-console-compare-test-v2";
    static constexpr std::uint32_t magic = 0x56434331; // VCC1
    static constexpr std::uint32_t version = 2;
    static void writeDefaults(void*) noexcept {}

    SharedRegionHeader header;
    std::uint8_t reserved[56];
    DirectorySlot busSlots[directoryBusSlotCount];
    DirectorySlot preSlots[directoryPreSlotCount];
};

//==============================================================================
/** One BUS's tone-control values for the PREs of its console (64 bytes). */
struct ToneSlot
{
    std::atomic<std::uint64_t> ownerToken; // 0 free; a reclaim marker while being reclaimed
    std::atomic<std::uint64_t> consoleId;  // console of the owner BUS; 0 none
    std::atomic<float> preDrive;           // PRE DRIVE in dB, 0..24
    std::atomic<float> preAlive;           // PRE ALIVE factor, 0..4
    std::atomic<std::uint64_t> ownerStart; // the owner's start word (OwnerToken.h); 0 = none recorded
    std::uint8_t reserved[32];
};

/** "rezazu-console-tone-test-v2" */
struct ToneRegion
{
    static constexpr const char* nameSeed = "rezazu-console-tone-test-v2";
    static constexpr std::uint32_t magic = 0x56504432; // VPD2
    static constexpr std::uint32_t version = 2;

    static void writeDefaults(void* memory) noexcept
    {
        auto& region = *static_cast<ToneRegion*>(memory);
        for (auto& slot : region.slots)
        {
            slot.preDrive.store(0.0f, std::memory_order_relaxed);
            slot.preAlive.store(1.0f, std::memory_order_relaxed);
        }
    }

    SharedRegionHeader header;
    std::uint8_t reserved[56];
    ToneSlot slots[toneSlotCount];
};

//==============================================================================
static_assert(sizeof(DiscoveryEntry) == 192 && alignof(DiscoveryEntry) == 8);
static_assert(offsetof(DiscoveryEntry, consoleId) == 8);
static_assert(offsetof(DiscoveryEntry, joinRequest) == 16);
static_assert(offsetof(DiscoveryEntry, isBus) == 24);
static_assert(offsetof(DiscoveryEntry, name) == 25);
static_assert(offsetof(DiscoveryEntry, ownerStart) == 185);
static_assert(sizeof(DiscoveryRegion) == 30736);
static_assert(offsetof(DiscoveryRegion, lockWord) == 8);
static_assert(offsetof(DiscoveryRegion, entries) == 16);

static_assert(sizeof(DisconnectRow) == 24);
static_assert(offsetof(DisconnectRow, requestingBus) == 8 && offsetof(DisconnectRow, leaveConsole) == 16);
static_assert(sizeof(DisconnectRegion) == 3848 && offsetof(DisconnectRegion, rows) == 8);

static_assert(sizeof(RetirementRegion) == 1296);
static_assert(offsetof(RetirementRegion, pending) == 8 && offsetof(RetirementRegion, retired) == 16);

static_assert(sizeof(ModelRow) == 40);
static_assert(offsetof(ModelRow, issuingBus) == 8 && offsetof(ModelRow, commandConsole) == 16);
static_assert(offsetof(ModelRow, currentModel) == 24 && offsetof(ModelRow, modelCommand) == 28);
static_assert(offsetof(ModelRow, protectCommand) == 32 && offsetof(ModelRow, protect) == 36);
static_assert(offsetof(ModelRow, modelLink) == 37);
static_assert(sizeof(ModelRegion) == 6408 && offsetof(ModelRegion, rows) == 8);

static_assert(sizeof(DirectorySlot) == 64);
static_assert(offsetof(DirectorySlot, consoleId) == 8 && offsetof(DirectorySlot, active) == 16);
static_assert(offsetof(DirectorySlot, heartbeat) == 20 && offsetof(DirectorySlot, abState) == 24);
static_assert(offsetof(DirectorySlot, ownerStart) == 32);
static_assert(sizeof(DirectoryRegion) == 10304);
static_assert(offsetof(DirectoryRegion, busSlots) == 64 && offsetof(DirectoryRegion, preSlots) == 2112);

static_assert(sizeof(ToneSlot) == 64);
static_assert(offsetof(ToneSlot, consoleId) == 8 && offsetof(ToneSlot, preDrive) == 16);
static_assert(offsetof(ToneSlot, preAlive) == 20 && offsetof(ToneSlot, ownerStart) == 24);
static_assert(sizeof(ToneRegion) == 2112 && offsetof(ToneRegion, slots) == 64);
} // namespace rezazu::console

namespace rezazu::mixlink
{
inline constexpr int telemetrySlotCount = 128;

/** One linked PRE's supply energy (64 bytes). */
struct TelemetrySlot
{
    std::atomic<std::uint64_t> ownerToken; // 0 free; a reclaim marker while being reclaimed
    std::atomic<std::uint32_t> active;     // 1 while the PRE's mix link contributes
    std::atomic<float> energy;             // 0..1.5
    std::atomic<std::uint32_t> heartbeat;  // millisecondCounter() of the last energy write
    std::uint8_t reserved[4];
    std::atomic<std::uint64_t> ownerStart; // the owner's start word (OwnerToken.h); 0 = none recorded
    std::uint8_t reservedTail[32];
};

/** "rezazu-psu-test-v3": one file per console. Removable: its mappings
    hold a shared lock on the file, and the file of a console that nobody
    uses any more is removed (TelemetryCleanup). */
struct TelemetryRegion
{
    static constexpr const char* nameSeed = "rezazu-psu-test-v3";
    static constexpr std::uint32_t magic = 0x564D4C31; // VML1
    static constexpr std::uint32_t version = 3;
    static constexpr bool removable = true;
    static void writeDefaults(void*) noexcept {}

    SharedRegionHeader header;
    std::uint8_t reserved[56];
    TelemetrySlot slots[telemetrySlotCount];
};

static_assert(sizeof(TelemetrySlot) == 64);
static_assert(offsetof(TelemetrySlot, active) == 8 && offsetof(TelemetrySlot, energy) == 12);
static_assert(offsetof(TelemetrySlot, heartbeat) == 16 && offsetof(TelemetrySlot, ownerStart) == 24);
static_assert(sizeof(TelemetryRegion) == 8256 && offsetof(TelemetryRegion, slots) == 64);
} // namespace rezazu::mixlink
