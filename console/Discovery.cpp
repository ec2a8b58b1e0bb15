/*
 * Lists this instance in a table shared between processes and reads the other instances from it.
 * Entry i belongs with row i of the disconnect and model regions, and a row counts only while it
 * carries the id of the entry's owner. publish() claims or refreshes the own entry and resets
 * stale rows, candidates() and busName() read what others published, and the destructor withdraws
 * the entry. Each of these works under a Guard and does nothing, or returns an empty result, when
 * the lock or the table is not there.
 */
#include "console/Discovery.h"

#include "console/NameField.h"
#include "console/OwnerToken.h"

#include <cstring>

namespace rezazu::console
{
namespace
{
// Drops requests and state of the row's earlier owner or console: -1 is "none" for the model and
// the commands, since 0 is a valid value there. The owner id is left for publish() to set.
void resetModelRow(Discovery::ModelRow& row) noexcept
{
    row.issuingBus = 0;
    row.commandConsole = 0;
    row.currentModel = -1;
    row.modelCommand = -1;
    row.protectCommand = -1;
    row.protect = 0;
    row.modelLink = 0;
}

/** A BUS entry of that console whose owner is running. */
bool isLiveBusOf(const Discovery::Entry& entry, std::uint64_t consoleId, token::Liveness& liveness) noexcept
{
    // The plain field tests come first, so the process check runs only for BUS entries of this
    // console.
    return entry.instanceId != 0 && entry.isBus != 0 && entry.consoleId == consoleId &&
           Discovery::ownerAlive(entry, liveness);
}
} // namespace

Discovery::Discovery(bool isBus, const juce::String& regionSuffix)
    : busFlag(isBus ? 1 : 0)
    , id(token::draw())
    , suffix(regionSuffix.toStdString())
{
    // An opening that gives up leaves its map null; the methods test for that, and
    // openAbsentRegions() can try again.
    table.open(suffix);
    disconnect.open(suffix);
    retirement.open(suffix);
    model.open(suffix);
}

bool Discovery::openAbsentRegions(std::chrono::milliseconds patience)
{
    const auto openIfAbsent = [this, patience](auto& mapping)
    { return mapping.map != nullptr || mapping.open(suffix, patience); };

    // Each one is tried even when an earlier one stays absent.
    const bool tableOk = openIfAbsent(table);
    const bool disconnectOk = openIfAbsent(disconnect);
    const bool retirementOk = openIfAbsent(retirement);
    const bool modelOk = openIfAbsent(model);
    return tableOk && disconnectOk && retirementOk && modelOk;
}

Discovery::~Discovery()
{
    Guard guard(table.map, retirement.map);
    // published is set only once an entry has been found, so an instance that was never listed has
    // nothing to withdraw.
    if (table.map == nullptr || published == 0)
        return;

    if (guard.acquired())
    {
        for (auto& entry : table.map->entries)
            if (entry.instanceId == id)
                wipeEntry(entry);
        return;
    }

    // No lock: leave the id in the retirement list for the next Guard holder.
    // With every cell taken the entry stays until someone sees us dead.
    if (auto* list = retirement.map)
    {
        for (auto& cell : list->retired)
        {
            // Set anew for each cell, because a failed exchange overwrites it with the id found
            // there; carried over, it would let the next exchange replace another instance's id.
            std::uint64_t expected = 0;
            if (cell.compare_exchange_strong(expected, id))
            {
                // Raised after the id is in its cell, so whoever sees the flag can find the id.
                list->pending.store(1);
                break;
            }
        }
    }
}

void Discovery::publish(std::uint64_t consoleId, const juce::String& name)
{
    Guard guard(table.map, retirement.map);
    if (!guard.acquired() || table.map == nullptr || retirement.map == nullptr)
        return;

    auto& entries = table.map->entries;
    int index = -1;
    int firstFree = -1;
    // The scan runs on past a free entry, since the own one may come later; taking the first free
    // entry at once could list the instance twice.
    for (int i = 0; i < numEntries; ++i)
    {
        const auto owner = entries[i].instanceId;
        if (owner == id)
        {
            index = i;
            break;
        }
        if (owner == 0 && firstFree < 0)
            firstFree = i;
    }

    if (index < 0 && firstFree < 0)
    {
        // Only the table's guardian, candidates(), wipes entries of crashed
        // processes; without this a table full of them would hide every new
        // instance. An entry whose owner is gone counts as free.
        token::Liveness liveness;
        for (int i = 0; i < numEntries && firstFree < 0; ++i)
            if (!ownerAlive(entries[i], liveness))
                firstFree = i;
    }

    if (index < 0)
    {
        if (firstFree < 0)
            return; // table full: stay unlisted until an entry frees
        index = firstFree;
        // Clears what a dead owner left, so that its console and join request are not taken for
        // ours.
        wipeEntry(entries[index]);
    }

    published = 1;
    auto& entry = entries[index];
    // A wiped entry has console 0, so a first publish with a non-zero console counts as a change.
    // With console 0 it does not, but the rows are still reset because their ids differ.
    const bool changed = consoleId != entry.consoleId;

    if (auto* rows = disconnect.map)
    {
        auto& row = rows->rows[index];
        // A request meant for the row's earlier owner, or for the console just left, must not
        // reach this instance. An unchanged refresh keeps a pending request.
        if (row.preId != id || changed)
        {
            row.requestingBus = 0;
            row.leaveConsole = 0;
            row.preId = id;
        }
    }

    if (auto* rows = model.map)
    {
        auto& row = rows->rows[index];
        if (row.ownerId != id || changed)
        {
            resetModelRow(row);
            row.ownerId = id;
            // A BUS that moves to another console starts with the model link off; a PRE keeps its
            // setting. This precedes the copy below, so the row shows the new value at once.
            if (busFlag != 0 && changed)
                modelLinkEnabled.store(0);
        }
        // State is copied on every publish, while the command fields are left alone so that a
        // pending command survives a refresh.
        row.currentModel = modelLinkIndex.load();
        row.protect = modelHold.load();
        row.modelLink = modelLinkEnabled.load();
    }

    // A join request stands only for the console the instance was on when it was made.
    if (changed)
        entry.joinRequest = 0;
    entry.isBus = busFlag;
    entry.instanceId = id;
    entry.consoleId = consoleId;
    // Ties the start stamp to the id, so that a later process with the same process id is not
    // taken for this owner.
    recordStart(entry, id);

    const auto shown = name.isNotEmpty() ? name : juce::String(busFlag != 0 ? "BUS" : "Unnamed PRE");
    name_field::write(entry.name, sizeof(entry.name), shown);
}

std::vector<Discovery::Candidate> Discovery::candidates()
{
    std::vector<Candidate> result;
    Guard guard(table.map, retirement.map);
    if (!guard.acquired() || table.map == nullptr)
        return result;

    token::Liveness liveness;
    for (int i = 0; i < numEntries; ++i)
    {
        auto& entry = table.map->entries[i];
        const auto owner = entry.instanceId;
        if (owner == 0)
            continue;
        // Dead BUS entries are wiped here too, as this test comes before the one that skips BUSes.
        if (!ownerAlive(entry, liveness))
        {
            wipeEntry(entry);
            continue;
        }
        if (entry.isBus != 0)
            continue;

        Candidate candidate;
        candidate.instanceId = owner;
        candidate.consoleId = entry.consoleId;
        candidate.name = entryName(entry);
        // A differing id means the row still belongs to an earlier owner of this index, so its
        // contents say nothing about this PRE.
        candidate.canDisconnect = disconnect.map != nullptr && disconnect.map->rows[i].preId == owner;

        if (model.map != nullptr && model.map->rows[i].ownerId == owner)
        {
            const auto& row = model.map->rows[i];
            candidate.hasModelRow = true;
            candidate.model = validCharacter(row.currentModel);
            // A pending command shows as the state it asks for.
            const auto command = validProtectCommand(row.protectCommand);
            // With protect 0 and command 1 this gives true; with command 5, which validates to -1,
            // the row's own protect value decides.
            candidate.protect = command < 0 ? row.protect != 0 : command != 0;
        }
        result.push_back(std::move(candidate));
    }
    return result;
}

juce::String Discovery::busName(std::uint64_t consoleId)
{
    if (consoleId == 0)
        return {};
    Guard guard(table.map, retirement.map);
    if (!guard.acquired() || table.map == nullptr)
        return {};

    // Shared by the scan below, which skips dead owners but leaves their entries for candidates()
    // to wipe.
    token::Liveness liveness;
    for (const auto& entry : table.map->entries)
        if (isLiveBusOf(entry, consoleId, liveness))
            return entryName(entry);
    return {};
}

int Discovery::ownIndex(const Guard& guard) const noexcept
{
    if (!guard.acquired() || table.map == nullptr)
        return -1;
    for (int i = 0; i < numEntries; ++i)
        if (table.map->entries[i].instanceId == id)
            return i;
    return -1;
}

Discovery::LiveBuses Discovery::liveBuses(const Guard& guard, std::uint64_t consoleId,
                                          std::uint64_t busId) const noexcept
{
    // Two live BUSes, one of them busId, give count 2 with includesQueried true, so sole() is
    // false.
    LiveBuses result;
    if (!guard.acquired() || table.map == nullptr || consoleId == 0)
        return result;
    token::Liveness liveness;
    for (const auto& entry : table.map->entries)
    {
        if (!isLiveBusOf(entry, consoleId, liveness))
            continue;
        ++result.count;
        if (entry.instanceId == busId)
            result.includesQueried = true;
    }
    return result;
}

void Discovery::clearModelCommands(const Guard& guard, std::uint64_t consoleId) noexcept
{
    if (!guard.acquired() || table.map == nullptr || model.map == nullptr)
        return;
    // Entries are matched by console alone, without a check that the owner runs; clearing a dead
    // one's command does no harm.
    for (int i = 0; i < numEntries; ++i)
        if (table.map->entries[i].instanceId != 0 && table.map->entries[i].consoleId == consoleId)
            model.map->rows[i].modelCommand = -1;
}

bool Discovery::ownerAlive(const Entry& entry, token::Liveness& liveness) noexcept
{
    return liveness.isOwnerAlive(entry.instanceId, recordedStart(entry));
}

bool Discovery::ownerAlive(const Entry& entry) noexcept
{
    token::Liveness liveness;
    return ownerAlive(entry, liveness);
}

std::uint32_t Discovery::recordedStart(const Entry& entry) noexcept
{
    // Bytes 0..3: the stamp, little-endian; 4..6: the low 24 bits of the
    // id's check, which tie the stamp to the id that recorded it.
    const auto* b = entry.ownerStart;
    // Bytes 0x78, 0x56, 0x34, 0x12 give the stamp 0x12345678.
    const auto stamp = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                       (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    const auto check = static_cast<std::uint32_t>(b[4]) | (static_cast<std::uint32_t>(b[5]) << 8) |
                       (static_cast<std::uint32_t>(b[6]) << 16);
    // A check that does not match the current id means the stamp was recorded for another id; 0
    // then makes it count as not recorded.
    if (stamp == 0 || check != (token::tokenCheck(entry.instanceId) & 0xffffffu))
        return 0;
    return stamp;
}

void Discovery::recordStart(Entry& entry, std::uint64_t instanceId) noexcept
{
    const auto stamp = token::ownStartStamp();
    // Without a readable stamp all seven bytes become 0, which recordedStart() reports as none.
    const auto check = stamp == 0 ? 0u : token::tokenCheck(instanceId);
    auto* b = entry.ownerStart;
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(stamp >> (8 * i));
    for (int i = 0; i < 3; ++i)
        b[4 + i] = static_cast<std::uint8_t>(check >> (8 * i));
}

std::int32_t Discovery::validCharacter(std::int32_t value) noexcept
{
    // The range test keeps a value written by another process from being used as a character out
    // of range: 7 stays, 8 becomes -1.
    return value >= 0 && value <= 7 ? value : -1;
}

std::int32_t Discovery::validProtectCommand(std::int32_t value) noexcept
{
    return value == 0 || value == 1 ? value : -1;
}

void Discovery::wipeEntry(Entry& entry) noexcept
{
    // Zeroing also clears the instance id, and an id of 0 is what marks the entry as free.
    std::memset(static_cast<void*>(&entry), 0, entryWipeBytes);
}

juce::String Discovery::entryName(const Entry& entry)
{
    return name_field::read(entry.name, sizeof(entry.name));
}
} // namespace rezazu::console
