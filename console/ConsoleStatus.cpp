#include "console/ConsoleStatus.h"

#include "console/MillisecondClock.h"
#include "console/OwnerToken.h"

namespace rezazu::console
{
BlockConsole readBlockConsole(Connection::Context& context, const ToneControl& tone, bool isBus) noexcept
{
    BlockConsole result;
    const auto count = context.directory.countLiveBuses();
    result.busCount = count.count;
    if (count.count != 1 && isBus && context.directory.ownSlot() != nullptr)
        context.directory.setAbState(1);

    const bool available = context.available != 0;
    result.original = available && count.soleBusIsOriginal();
    result.linkOk = available && context.consoleId != 0 && count.count == 1;
    if (!isBus && result.linkOk)
        result.tone = ToneControl::read(tone.region(), context.consoleId);
    return result;
}

ConsoleBusState consoleBusState(Connection& connection)
{
    ConsoleBusState result;
    std::lock_guard<std::mutex> lock(connection.mutex);
    auto* context = connection.current.load();
    if (context == nullptr || context->directory.region() == nullptr || context->consoleId == 0)
        return result;

    const auto count = context->directory.countLiveBuses();
    result.count = count.count;
    result.original = count.count == 1 && count.abState == 2;
    if (count.count != 1 && context->directory.isBus() && context->directory.ownSlot() != nullptr)
        context->directory.setAbState(1);
    return result;
}

PreAcknowledgements countPreAcknowledgements(const Directory::Region* region, std::uint64_t consoleId, bool original,
                                             std::uint32_t now) noexcept
{
    PreAcknowledgements result;
    if (region == nullptr || consoleId == 0)
        return result;

    const std::uint32_t wanted = original ? 2u : 1u;
    for (const auto& slot : region->preSlots)
    {
        const auto owner = slot.ownerToken.load();
        if (!token::isOwner(owner) || slot.active.load() == 0 || slot.consoleId.load() != consoleId)
            continue;
        const auto heartbeat = slot.heartbeat.load();
        const auto ab = slot.abState.load();
        if (slot.ownerToken.load() != owner || slot.active.load() == 0)
            continue;

        ++result.connected;
        if (!isHeartbeatFresh(heartbeat, now))
            continue;
        ++result.fresh;
        if (ab == wanted)
            ++result.acked;
    }
    return result;
}
} // namespace rezazu::console
