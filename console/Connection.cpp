#include "console/Connection.h"

#include "console/MillisecondClock.h"

#include <algorithm>

namespace rezazu::console
{
//==============================================================================
Connection::Context::Context(std::uint64_t console, std::uint64_t gen, bool isBus, std::chrono::milliseconds patience)
    : consoleId(console)
    , generation(gen)
    , telemetry(!isBus, console, patience)
    , directory(isBus, console, patience)
{
}

Connection::Context::~Context()
{
    canary = 0;
}

//==============================================================================
Connection::Connection(bool bus, const juce::String& suffix)
    : discovery(bus, suffix)
    , tone(suffix.toStdString(), bus)
    , isBus(bus)
{
    select(0);
}

Connection::~Connection()
{
    // The audio thread has stopped by now: every context can go.
    std::lock_guard<std::mutex> lock(mutex);
    current.store(nullptr);
    audioContext = nullptr;
    const auto left = consolesWithTelemetry([](const Context&) { return true; });
    contexts.clear();
    removeUnusedTelemetry(left, nullptr);
    // tone (own slot released, region unmapped), then the discovery entry,
    // go with the members.
}

bool Connection::select(std::uint64_t newConsole)
{
    std::lock_guard<std::mutex> lock(mutex);
    return selectLocked(newConsole);
}

bool Connection::selectLocked(std::uint64_t newConsole, std::chrono::milliseconds patience)
{
    auto* previous = current.load();
    if (previous != nullptr && previous->consoleId == newConsole && previous->available != 0)
        return true;

    // Telemetry (region, dead slots reclaimed, a PRE's slot), then the
    // directory slot.
    auto context = std::make_unique<Context>(newConsole, ++generationCounter, isBus, patience);

    if (newConsole == 0)
    {
        context->available = 1;
    }
    else
    {
        const bool telemetryOk =
            context->telemetry.region() != nullptr && (isBus || context->telemetry.ownSlotIndex() >= 0);
        const bool directoryOk = context->directory.ownSlot() != nullptr && context->directory.isActive();
        context->available = telemetryOk && directoryOk ? 1 : 0;
        if (context->available == 0)
            context->directory.deactivate();
    }

    if (context->available != 0 && newConsole != 0)
        context->maintenance = DirectoryMaintenance::obtain();

    // Stop counting in the old console at once, although the old context
    // lives until reap() can free it.
    if (previous != nullptr)
        previous->directory.deactivate();

    auto* fresh = context.get();
    contexts.push_back(std::move(context));
    current.store(fresh); // sequentially consistent: pairs with reap's loads
    consoleId.store(newConsole);
    tone.publishConsole(newConsole);

    discovery.publish(newConsole, name);
    reap();
    return fresh->available != 0;
}

void Connection::maintenance()
{
    std::lock_guard<std::mutex> lock(mutex);
    openAbsentRegions();

    if (isBus)
        if (auto* context = current.load())
            context->directory.heartbeat(); // only while the slot still holds our token

    for (auto& context : contexts)
        if (context->telemetry.region() != nullptr)
            context->telemetry.reclaimDeadSlots();

    discovery.publish(consoleId.load(), name);

    if (tone.region() != nullptr)
        tone.reclaimDeadSlots();

    reap();
}

void Connection::openAbsentRegions()
{
    // An opening gives up when the region file's lock stays taken past its
    // deadline, which a peer descheduled on a busy machine can cause. The
    // instance would otherwise stay outside its console (or unlisted, or
    // without PRE DRIVE and PRE ALIVE) until the host reloads it. Each retry
    // waits only briefly: this runs on the message thread, once a second.
    discovery.openAbsentRegions(region::retryPatience);
    tone.openIfAbsent(region::retryPatience);

    // A context left unavailable by a full directory or telemetry region
    // stays as it is (a later select rebuilds it); one that is unavailable
    // because a region could not be opened is built anew, which the audio
    // thread picks up at its next block.
    auto* context = current.load();
    if (context != nullptr && context->consoleId != 0 && context->available == 0 &&
        (context->directory.region() == nullptr || context->telemetry.region() == nullptr))
        selectLocked(context->consoleId, region::retryPatience);
}

void Connection::reap()
{
    // These loads pair with the audio thread's store of audioInBlock followed
    // by its load of current (AudioBlock): both sides are sequentially
    // consistent, so either the audio thread sees the new current context or
    // this sees it inside a block and keeps everything it may hold.
    const auto inBlock = audioInBlock.load();
    const auto acknowledged = acknowledgedGeneration.load();
    auto* const live = current.load();

    const auto keep = [&](const Context& context)
    {
        if (inBlock != 0)
            return context.generation >= acknowledged;
        return &context == live || context.generation == acknowledged;
    };

    const auto left = consolesWithTelemetry([&](const Context& context) { return !keep(context); });
    contexts.erase(std::remove_if(contexts.begin(), contexts.end(),
                                  [&](const std::unique_ptr<Context>& context) { return !keep(*context); }),
                   contexts.end());
    if (!left.empty())
        removeUnusedTelemetry(left, live != nullptr ? live->directory.region() : nullptr);
}

template <typename Leaving>
std::vector<std::uint64_t> Connection::consolesWithTelemetry(Leaving&& leaving) const
{
    std::vector<std::uint64_t> consoles;
    for (const auto& context : contexts)
        if (context->consoleId != 0 && context->telemetry.region() != nullptr && leaving(*context))
            consoles.push_back(context->consoleId);
    return consoles;
}

void Connection::removeUnusedTelemetry(const std::vector<std::uint64_t>& left, const Directory::Region* directory)
{
    // Our own mappings of these files are closed now (their shared locks
    // went with them); a console that another of our contexts still uses is
    // skipped at once, anything else is judged on the evidence.
    const TelemetryCleanup::Evidence evidence{directory, discovery.tableRegion(), discovery.retirementRegion(),
                                              discovery.instanceId()};
    for (const auto console : left)
    {
        const bool stillOurs = std::any_of(contexts.begin(), contexts.end(),
                                           [console](const auto& context) { return context->consoleId == console; });
        if (!stillOurs)
            TelemetryCleanup::removeIfUnused(console, evidence);
    }
}

juce::String Connection::label(std::uint64_t console)
{
    if (console == 0)
        return "Not connected";
    const auto hex = juce::String::toHexString(static_cast<juce::int64>(console)).toUpperCase();
    return "Console " + (hex.length() > 4 ? hex.getLastCharacters(4) : hex);
}

juce::String Connection::friendlyLabel(std::uint64_t console)
{
    const auto bus = discovery.busName(console);
    return bus.isNotEmpty() ? bus + " / " + label(console) : label(console);
}

void Connection::setName(const juce::String& newName)
{
    std::lock_guard<std::mutex> lock(mutex);
    name = newName;
}

juce::String Connection::getName() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return name;
}

//==============================================================================
Connection::AudioBlock::AudioBlock(Connection& c) noexcept
    : owner(c)
{
    // Store, then load: both sequentially consistent. On a weakly ordered CPU
    // an acquire load could be satisfied before the store of audioInBlock is
    // visible to reap(), which could then free the context loaded here.
    owner.audioInBlock.store(1);
    ctx = owner.current.load();

    if (ctx != owner.audioContext)
    {
        if (auto* old = owner.audioContext)
            old->telemetry.withdraw(); // active 0 while the slot is still ours
        owner.audioContext = ctx;
    }
}

Connection::AudioBlock::~AudioBlock()
{
    if (auto* used = owner.audioContext)
        owner.acknowledgedGeneration.store(used->generation, std::memory_order_release);
    owner.audioInBlock.store(0, std::memory_order_release);
}
} // namespace rezazu::console
