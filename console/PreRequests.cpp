/*
 * Carries out requests that instances leave for one another in the shared discovery regions, and
 * publishes this instance's character. The take functions find the own row under the Guard, copy
 * out what was asked, clear it and act only if it still fits the present state, so a request is
 * used at most once. The sending side writes commands into the rows of other instances on the same
 * console, each stamped with the console and the leading BUS, and the receiver checks both again
 * when it takes the command.
 */
#include "console/PreRequests.h"

#include <algorithm>

namespace rezazu::console
{
namespace
{
/** The index whose entry and model row both carry the own id, or -1. */
int ownModelIndex(const Discovery& discovery, const Discovery::Guard& guard)
{
    const int own = discovery.ownIndex(guard);
    const auto* rows = discovery.modelRegion();
    // The sign test must come first, since own indexes the rows right after it.
    if (own < 0 || rows == nullptr || rows->rows[own].ownerId != discovery.instanceId())
        return -1;
    return own;
}

/** The first BUS entry of the console, in table order, whose model row has
    MODEL LINK on and which is the console's sole live BUS; 0 when none. */
std::uint64_t modelLinkBus(const Discovery& discovery, const Discovery::Guard& guard, std::uint64_t console)
{
    // Neither region is tested for null here; callers must have done so under the same Guard.
    const auto& entries = discovery.tableRegion()->entries;
    const auto& rows = discovery.modelRegion()->rows;
    for (int i = 0; i < Discovery::numEntries; ++i)
    {
        const auto& entry = entries[i];
        if (entry.instanceId == 0 || entry.isBus == 0 || entry.consoleId != console)
            continue;
        // A row whose ownerId differs from the entry's id belongs to some other owner, so its
        // modelLink says nothing about this BUS.
        if (rows[i].ownerId != entry.instanceId || rows[i].modelLink != 1)
            continue;
        if (discovery.liveBuses(guard, console, entry.instanceId).sole())
            return entry.instanceId;
    }
    return 0;
}
/** modelLinkIndex = the character clamped to 0..7; then, under the Guard
    with both regions mapped and the own row found, the own row's current
    character = it and step(discovery, guard, own index, character) runs.
    Returns what the step returned, 0 when it did not run. */
template <typename Step>
int publishCharacter(Discovery& discovery, int character, Step&& step)
{
    const auto clamped = std::clamp(character, 0, 7);
    // Stored before locking, so this instance keeps the new character even when the Guard times
    // out and the shared row stays as it was.
    discovery.modelLinkIndex.store(clamped);

    auto guard = discovery.lock();
    if (!guard.acquired() || discovery.tableRegion() == nullptr || discovery.modelRegion() == nullptr)
        return 0;
    const int own = ownModelIndex(discovery, guard);
    if (own < 0)
        return 0;
    discovery.modelRegion()->rows[own].currentModel = clamped;
    return step(discovery, guard, own, clamped);
}
} // namespace

bool takeDisconnectRequest(Connection& connection)
{
    auto& discovery = connection.discovery;
    // Read before the Guard is taken, so it may be out of date by the time the row is examined;
    // the comparison with the table entry below catches that.
    const auto current = connection.consoleId.load();
    bool accepted = false;
    {
        auto guard = discovery.lock();
        auto* rows = discovery.disconnectRegion();
        if (!guard.acquired() || discovery.tableRegion() == nullptr || rows == nullptr)
            return false;
        const int own = discovery.ownIndex(guard);
        if (own < 0)
            return false;

        auto& row = rows->rows[own];
        // The request was meant for another PRE, so it is left untouched.
        if (row.preId != discovery.instanceId())
            return false;
        // Copied first because the row is cleared before the checks: a refused request must not
        // come back on the next call.
        const auto requester = row.requestingBus;
        const auto leave = row.leaveConsole;
        row.requestingBus = 0;
        row.leaveConsole = 0;

        // If the request says to leave console 5 but this PRE is now on 7, leave and current
        // differ and nothing happens. The test against 0 keeps an empty request from matching an
        // unconnected PRE.
        if (current != 0 && leave == current && discovery.tableRegion()->entries[own].consoleId == current)
            accepted = discovery.liveBuses(guard, current, requester).sole();
    }
    if (!accepted)
        return false;
    // Runs after the Guard's scope has ended. The Guard is not reentrant: a second one in this
    // process would wait on its own lock value until the time-out.
    connection.select(0);
    return true;
}

JoinResult takeJoinRequest(Connection& connection)
{
    JoinResult result;
    if (connection.consoleId.load() != 0)
        return result;

    auto& discovery = connection.discovery;
    std::uint64_t requested = 0;
    {
        auto guard = discovery.lock();
        const int own = discovery.ownIndex(guard);
        if (own < 0)
            return result;
        auto& entry = discovery.tableRegion()->entries[own];
        // An entry that already has a console turns the request into 0, and the next line erases
        // it either way.
        requested = entry.consoleId == 0 ? entry.joinRequest : 0;
        entry.joinRequest = 0;
    }
    if (requested == 0)
        return result;

    bool announcedOnce = false;
    {
        // Taken only once the Guard is released, so the two locks are never nested here.
        std::lock_guard<std::mutex> lock(connection.mutex);
        if (auto* context = connection.current.load())
            for (const auto& choice : context->directory.choices())
                if (choice.console == requested && !choice.duplicate)
                    announcedOnce = true;
    }
    // A console that is not listed, or listed only as a duplicate, is refused, and the request is
    // already spent.
    if (!announcedOnce)
        return result;

    // Set whatever select returns, so joined can be true while available reports failure.
    result.joined = true;
    result.available = connection.select(requested);
    return result;
}

ModelLinkResult takeModelLinkCommands(Connection& connection)
{
    ModelLinkResult result;
    auto& discovery = connection.discovery;
    if (discovery.isBusInstance())
        return result;

    auto guard = discovery.lock();
    if (!guard.acquired() || discovery.tableRegion() == nullptr || discovery.modelRegion() == nullptr)
        return result;
    const int own = ownModelIndex(discovery, guard);
    if (own < 0)
        return result;

    auto& row = discovery.modelRegion()->rows[own];
    const auto console = discovery.tableRegion()->entries[own].consoleId;
    // After validation a negative value means that no command is waiting.
    const auto protectCommand = Discovery::validProtectCommand(row.protectCommand);
    const auto modelCommand = Discovery::validCharacter(row.modelCommand);

    // The issuing BUS must still be the sole live one on the console this PRE is on now; a command
    // written before a move to another console fails here.
    if (console != 0 && console == row.commandConsole && discovery.liveBuses(guard, console, row.issuingBus).sole())
    {
        // Protection goes first: with both commands pending, only this one is applied and the
        // model command is dropped below.
        if (protectCommand >= 0)
        {
            const std::uint8_t hold = protectCommand != 0 ? 1 : 0;
            // exchange returns the previous value, so a hold of 1 over 1 reports no change and 1
            // over 0 reports one.
            result.protectChanged = discovery.modelHold.exchange(hold) != hold;
            row.protect = hold;
        }
        else if (modelCommand >= 0 && row.protect == 0 && modelLinkBus(discovery, guard, console) == row.issuingBus)
        {
            row.currentModel = modelCommand;
            discovery.modelLinkIndex.store(modelCommand);
            result.model = modelCommand;
        }
    }
    // Cleared even when refused, so an old command cannot take effect later. The empty value is -1
    // because 0 is a valid character.
    row.modelCommand = -1;
    row.protectCommand = -1;
    return result;
}

int sendCharacterChange(Connection& connection, int character)
{
    return publishCharacter(connection.discovery, character,
                            [](Discovery& discovery, const Discovery::Guard& guard, int own, std::int32_t chosen)
                            {
                                auto& entries = discovery.tableRegion()->entries;
                                auto& rows = discovery.modelRegion()->rows;
                                // The choice made here replaces a command that was waiting but not
                                // yet taken.
                                rows[own].modelCommand = -1;
                                const auto console = entries[own].consoleId;
                                // A waiting protect command of either value blocks sending, since
                                // the row's protection is about to be decided.
                                if (console == 0 || rows[own].protect != 0 || rows[own].protectCommand >= 0)
                                    return 0;
                                const auto leader = modelLinkBus(discovery, guard, console);
                                if (leader == 0)
                                    return 0;

                                int asked = 0;
                                for (int j = 0; j < Discovery::numEntries; ++j)
                                {
                                    const auto& entry = entries[j];
                                    auto& row = rows[j];
                                    // Skips this instance, free entries, BUS entries, other
                                    // consoles, rows not owned by their entry, and rows protected
                                    // or about to be.
                                    if (j == own || entry.instanceId == 0 ||
                                        entry.instanceId == discovery.instanceId() || entry.isBus != 0 ||
                                        entry.consoleId != console || row.ownerId != entry.instanceId ||
                                        row.protect != 0 || row.protectCommand >= 0)
                                        continue;
                                    row.modelCommand = chosen;
                                    // Names the leader, not the sender, because
                                    // takeModelLinkCommands compares this field with modelLinkBus.
                                    row.issuingBus = leader;
                                    row.commandConsole = console;
                                    // Counts rows written, not commands obeyed; a receiver may
                                    // still refuse.
                                    ++asked;
                                }
                                return asked;
                            });
}

void publishOwnCharacter(Connection& connection, int character)
{
    publishCharacter(connection.discovery, character,
                     [](Discovery&, const Discovery::Guard&, int, std::int32_t) { return 0; });
}
} // namespace rezazu::console
