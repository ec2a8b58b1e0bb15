/*
 * Writes a BUS's requests to other instances into the discovery rows. Each function first turns
 * away calls that can have no effect, then takes the guard and holds it until it returns, so its
 * checks and its writes see the same table. All but the join requests also demand that this BUS is
 * the only live one on the console. The results tell what was stored, not whether a PRE has acted
 * on it.
 */
#include "console/BusRequests.h"

#include <algorithm>

namespace rezazu::console
{
namespace
{
bool listed(const std::vector<std::uint64_t>& ids, std::uint64_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool isLivePre(const Discovery::Entry& entry, token::Liveness& liveness)
{
    return entry.instanceId != 0 && entry.isBus == 0 && Discovery::ownerAlive(entry, liveness);
}

/** The own entry's index when its model row carries the own id too, else -1. */
int ownIndexWithModelRow(const Discovery& discovery, const Discovery::Guard& guard)
{
    // Entries and model rows are paired by index, so the row counts as ours only when its owner id
    // matches too. Callers can then use the one index for both tables.
    const int own = discovery.ownIndex(guard);
    if (own < 0 || discovery.modelRegion() == nullptr ||
        discovery.modelRegion()->rows[own].ownerId != discovery.instanceId())
        return -1;
    return own;
}
} // namespace

int sendJoinRequests(Discovery& discovery, std::uint64_t console, const std::vector<std::uint64_t>& preIds)
{
    if (console == 0 || !discovery.isBusInstance() || preIds.empty())
        return 0;
    auto guard = discovery.lock();
    auto* table = discovery.tableRegion();
    if (!guard.acquired() || table == nullptr)
        return 0;

    token::Liveness liveness;
    int written = 0;
    for (auto& entry : table->entries)
    {
        // A PRE that already has a console is passed over, so a join request never pulls it out of
        // one. An id of 0 in the list matches nothing, because isLivePre refuses empty entries.
        if (entry.consoleId == 0 && listed(preIds, entry.instanceId) && isLivePre(entry, liveness))
        {
            entry.joinRequest = console;
            ++written;
        }
    }
    return written;
}

int sendDisconnectRequests(Discovery& discovery, std::uint64_t console, const std::vector<std::uint64_t>& preIds)
{
    if (console == 0 || !discovery.isBusInstance() || preIds.empty())
        return 0;
    auto guard = discovery.lock();
    auto* table = discovery.tableRegion();
    auto* rows = discovery.disconnectRegion();
    if (!guard.acquired() || table == nullptr || rows == nullptr)
        return 0;
    if (!discovery.liveBuses(guard, console, discovery.instanceId()).sole())
        return 0;

    token::Liveness liveness;
    int written = 0;
    for (int i = 0; i < Discovery::numEntries; ++i)
    {
        const auto& entry = table->entries[i];
        auto& row = rows->rows[i];
        // Row i belongs to entry i only while it carries the same id. Without that test the
        // request could be stamped on a row still labelled for another PRE.
        if (entry.consoleId == console && row.preId == entry.instanceId && listed(preIds, entry.instanceId) &&
            isLivePre(entry, liveness))
        {
            row.requestingBus = discovery.instanceId();
            row.leaveConsole = console;
            ++written;
        }
    }
    return written;
}

bool sendModelLink(Discovery& discovery, bool enabled)
{
    if (!discovery.isBusInstance() || enabled == (discovery.modelLinkEnabled.load() != 0))
        return false;
    auto guard = discovery.lock();
    auto* table = discovery.tableRegion();
    if (!guard.acquired() || table == nullptr || discovery.modelRegion() == nullptr)
        return false;
    const int own = ownIndexWithModelRow(discovery, guard);
    if (own < 0)
        return false;
    // The console comes from the own entry, read under the guard, so the switch applies to the
    // console the table shows now.
    const auto console = table->entries[own].consoleId;
    if (console == 0 || !discovery.liveBuses(guard, console, discovery.instanceId()).sole())
        return false;

    auto& rows = discovery.modelRegion()->rows;
    const std::uint8_t flag = enabled ? 1 : 0;
    // Compares with the row, not the published flag tested above. If the row already holds the
    // wanted value and only the published flag differs, pending commands stay, the flag is brought
    // into line and the result is still true.
    if (rows[own].modelLink != flag)
        discovery.clearModelCommands(guard, console);
    rows[own].modelLink = flag;
    discovery.modelLinkEnabled.store(flag);
    return true;
}

int sendProtectCommands(Discovery& discovery, std::uint64_t console, const std::vector<ProtectChange>& changes)
{
    if (console == 0 || !discovery.isBusInstance() || changes.empty())
        return 0;
    auto guard = discovery.lock();
    auto* table = discovery.tableRegion();
    if (!guard.acquired() || table == nullptr || discovery.modelRegion() == nullptr)
        return 0;
    const int own = ownIndexWithModelRow(discovery, guard);
    if (own < 0 || table->entries[own].consoleId != console ||
        !discovery.liveBuses(guard, console, discovery.instanceId()).sole())
        return 0;

    auto& rows = discovery.modelRegion()->rows;
    int written = 0;
    for (const auto& change : changes)
    {
        // Counts a change once however many rows match it. A PRE listed twice counts twice, and
        // its later entry decides the protect command.
        bool wrote = false;
        for (int i = 0; i < Discovery::numEntries; ++i)
        {
            const auto& entry = table->entries[i];
            auto& row = rows[i];
            // Entry and model row must both carry the PRE's id, and the entry must be on this
            // console. An id of 0 is refused first, since it would match empty entries.
            if (change.preId == 0 || entry.instanceId != change.preId || entry.isBus != 0 ||
                entry.consoleId != console || row.ownerId != change.preId)
                continue;
            row.issuingBus = discovery.instanceId();
            row.commandConsole = console;
            row.modelCommand = -1;
            row.protectCommand = change.protect ? 1 : 0;
            wrote = true;
        }
        if (wrote)
            ++written;
    }
    return written;
}
} // namespace rezazu::console
