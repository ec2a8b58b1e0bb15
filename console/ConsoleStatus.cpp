/*
 * Derives a console's state from its directory: how many BUSes are live, whether the sole one
 * plays the original, and how many PREs have followed it. The block reader and the interface
 * reader share one BUS count, which can also write: a BUS that is not alone resets its own A/B
 * word.
 */
#include "console/ConsoleStatus.h"

#include "console/MillisecondClock.h"

namespace rezazu::console
{
namespace
{
/** The live BUS slots of the directory's console; a BUS that is not its
    console's only live BUS stores PROCESSED into its own A/B word. */
BusCount countBusesForcingProcessed(Directory& directory, bool isBus) noexcept
{
    // A count of 0 triggers the store as well as 2 or more, so ORIGINAL stays set only while
    // exactly one BUS is live.
    const auto count = directory.countLiveBuses();
    if (count.count != 1 && isBus && directory.ownSlot() != nullptr)
        directory.setAbState(1);
    return count;
}
} // namespace

BlockConsole readBlockConsole(Connection::Context& context, const ToneControl& tone, bool isBus) noexcept
{
    BlockConsole result;
    // Runs before availability is looked at, so the A/B word is reset even when the context is
    // unavailable.
    const auto count = countBusesForcingProcessed(context.directory, isBus);
    result.busCount = count.count;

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
    // Contexts are freed under this mutex, so holding it keeps the loaded pointer valid until the
    // return.
    std::lock_guard<std::mutex> lock(connection.mutex);
    auto* context = connection.current.load();
    if (context == nullptr || context->directory.region() == nullptr || context->consoleId == 0)
        return result;

    const auto count = countBusesForcingProcessed(context->directory, context->directory.isBus());
    result.count = count.count;
    result.original = count.soleBusIsOriginal();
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
        std::uint32_t heartbeat = 0;
        std::uint32_t ab = 0;
        // The values are copied out here and used only once readLiveSlotOf has returned true.
        const auto read = [&](const Directory::Slot& live)
        {
            heartbeat = live.heartbeat.load();
            ab = live.abState.load();
        };
        if (!Directory::readLiveSlotOf(slot, consoleId, read))
            continue;

        // The three counts narrow in turn. With original true and three live PREs, one stale, one
        // fresh at 1 and one fresh at 2, the result is connected 3, fresh 2, acked 1.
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
