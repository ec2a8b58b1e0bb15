// Worker program of the console-link process tests. Each mode plays one
// part (a BUS, a PRE, a Guard user, a random hammer) against the region files
// of the folder given first, and reports on standard output, one line at a
// time. The tests kill workers with SIGKILL at will: nothing here relies on
// running to the end.

#include "console/ConsoleStatus.h"
#include "console/MillisecondClock.h"
#include "console/MixLinkSlot.h"
#include "console/OwnerToken.h"
#include "console/PreRequests.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace rezazu::console;

namespace
{
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint64_t parseId(const char* text)
{
    return std::strtoull(text, nullptr, 0);
}

/** The region folder argument: one folder, or "shared:fallback:..." (a
    shared folder and private fallback folders, as the user's places are). */
void setFolders(const std::string& argument)
{
    if (argument.find(':') == std::string::npos)
    {
        rezazu::region::setFolderForTesting(argument);
        return;
    }
    rezazu::region::FolderPlaces places;
    std::size_t start = 0;
    for (bool first = true;; first = false)
    {
        const auto end = argument.find(':', start);
        const auto path = argument.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (first)
            places.shared = path;
        else if (const auto slash = path.rfind('/'); slash != std::string::npos && slash > 0)
            places.fallbacks.push_back({path.substr(0, slash), path.substr(slash + 1), false});
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    rezazu::region::setPlacesForTesting(places);
}

/** The shared counter of the Guard test: a plain file the test created. */
struct CounterFile
{
    std::uint64_t counter;
    std::uint64_t committed[64];
};

CounterFile* mapCounter(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* p = ::mmap(nullptr, sizeof(CounterFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<CounterFile*>(p);
}

/** guard-count <counter file> <index> <iterations>: increments the shared
    counter under the Guard with a deliberately slow read-modify-write, and
    counts its own committed increments after each one. */
int guardCount(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    auto* shared = mapCounter(argv[0]);
    const int index = std::atoi(argv[1]);
    const long iterations = std::atol(argv[2]);
    if (shared == nullptr || index < 0 || index >= 64)
        return 3;

    rezazu::SharedRegion<Discovery::Region> table;
    rezazu::SharedRegion<Discovery::RetirementRegion> retirement;
    if (!table.open("") || !retirement.open(""))
        return 4;

    say("ready");
    auto* counter = reinterpret_cast<volatile std::uint64_t*>(&shared->counter);
    auto* mine = reinterpret_cast<volatile std::uint64_t*>(&shared->committed[index]);
    long timeouts = 0;
    for (long i = 0; i < iterations; ++i)
    {
        Discovery::Guard guard(table.map, retirement.map, std::chrono::milliseconds(50));
        if (!guard.acquired())
        {
            ++timeouts;
            Discovery::Guard::resetTimeoutForTesting();
            continue;
        }
        const auto value = *counter;
        for (int spin = 0; spin < 50; ++spin)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        if ((i & 7) == 0)
            sched_yield(); // widen the window a second holder would need
        *counter = value + 1;
        *mine = *mine + 1;
    }
    say("done %ld timeouts", timeouts);
    return 0;
}

/** guard-hold: takes the Guard (waiting as long as needed) and keeps it. */
int guardHold()
{
    rezazu::SharedRegion<Discovery::Region> table;
    rezazu::SharedRegion<Discovery::RetirementRegion> retirement;
    if (!table.open("") || !retirement.open(""))
        return 4;
    for (;;)
    {
        Discovery::Guard guard(table.map, retirement.map, std::chrono::milliseconds(1000));
        if (guard.acquired())
        {
            say("held %" PRIu64, guard.lockValueOfThisProcess());
            for (;;)
                ::pause();
        }
        Discovery::Guard::resetTimeoutForTesting();
    }
}

/** guard-spin: takes and releases the Guard as fast as it can, holding it
    for a moment each time (the benchmark's contenders). */
int guardSpin()
{
    rezazu::SharedRegion<Discovery::Region> table;
    rezazu::SharedRegion<Discovery::RetirementRegion> retirement;
    if (!table.open("") || !retirement.open(""))
        return 4;
    say("ready");
    for (;;)
    {
        Discovery::Guard guard(table.map, retirement.map);
        if (!guard.acquired())
        {
            Discovery::Guard::resetTimeoutForTesting();
            continue;
        }
        for (int spin = 0; spin < 100; ++spin)
            std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

/** "folder <chosen path> fallback 0|1 refused <reason number>": what the
    folder choice of this process found. */
void sayFolder()
{
    const auto status = rezazu::region::folderStatus();
    say("folder %s fallback %d refused %d", status.chosenPath.empty() ? "-" : status.chosenPath.c_str(),
        status.fallback ? 1 : 0, static_cast<int>(status.refusal));
}

/** One simulated block of a block entry: the console part of the BUS and
    PRE entries. */
struct BlockReport
{
    int buses = 0;
    bool original = false;
    bool linkOk = false;
    ToneValues tone;
    rezazu::mixlink::TelemetrySum telemetry;
};

BlockReport runBlock(Connection& connection, bool isBus, float energy, bool mixLink = true)
{
    BlockReport report;
    Connection::AudioBlock block(connection);
    auto* context = block.context();
    if (context == nullptr)
        return report;

    if (isBus)
        context->directory.heartbeat();

    const auto console = readBlockConsole(*context, connection.tone, isBus);
    report.buses = console.busCount;
    report.original = console.original;
    report.linkOk = console.linkOk;
    report.tone = console.tone;
    if (!isBus)
    {
        if (report.linkOk && mixLink)
            context->telemetry.write(energy, true);
        else
            context->telemetry.withdraw();
    }
    report.telemetry = context->telemetry.read(rezazu::millisecondCounter());

    if (!isBus && context->directory.ownSlot() != nullptr)
    {
        context->directory.setAbState(report.original ? 2u : 1u);
        context->directory.heartbeat();
    }
    return report;
}

/** bus <predrive dB> <alive %> <original 0/1> [name] [console]: a BUS on a
    console of its own, or on the given one (a second BUS of a console). */
int bus(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Connection connection(true);
    if (argc > 3)
        connection.setName(juce::String::fromUTF8(argv[3]));
    connection.tone.publishPreDrive(static_cast<float>(std::atof(argv[0])));
    connection.tone.publishAliveAmount(static_cast<float>(std::atof(argv[1])));
    const auto given = argc > 4 ? parseId(argv[4]) : 0;
    const auto console = given != 0 ? given : rezazu::token::drawConsoleId();
    const bool available = connection.select(console);
    if (std::atoi(argv[2]) != 0)
    {
        std::lock_guard<std::mutex> lock(connection.mutex);
        connection.current.load()->directory.setOriginal(true);
    }
    sayFolder();
    say("console %" PRIu64 " available %d tone %d instance %" PRIu64 " stamp %u", console, available ? 1 : 0,
        connection.toneSlot() != nullptr ? 1 : 0, connection.discovery.instanceId(), rezazu::token::ownStartStamp());

    for (int tick = 0;; ++tick)
    {
        const auto report = runBlock(connection, true, 0.0f);
        if (tick % 8 == 0)
            say("status buses %d original %d live %d energy %.4f", report.buses, report.original ? 1 : 0,
                report.telemetry.liveSlots, report.telemetry.energy);
        if (tick % 20 == 0)
            connection.maintenance();
        sleepMs(5);
    }
}

/** pre <console> <energy> [name] */
int pre(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Connection connection(false);
    if (argc > 2)
        connection.setName(juce::String::fromUTF8(argv[2]));
    const auto console = parseId(argv[0]);
    const auto energy = static_cast<float>(std::atof(argv[1]));
    const bool available = connection.select(console);
    sayFolder();
    say("joined %d instance %" PRIu64 " stamp %u", available ? 1 : 0, connection.discovery.instanceId(),
        rezazu::token::ownStartStamp());

    for (int tick = 0;; ++tick)
    {
        const auto report = runBlock(connection, false, energy);
        if (tick % 8 == 0)
        {
            std::string choices;
            {
                std::lock_guard<std::mutex> lock(connection.mutex);
                for (const auto& choice : connection.current.load()->directory.choices())
                {
                    choices += ' ';
                    choices += std::to_string(choice.console);
                    if (choice.duplicate)
                        choices += 'd';
                }
            }
            say("status buses %d original %d link %d drive %.3f alive %.3f live %d load %.4f choices%s", report.buses,
                report.original ? 1 : 0, report.linkOk ? 1 : 0, report.tone.preDriveDb, report.tone.preAlive,
                report.telemetry.liveSlots, report.telemetry.energy, choices.c_str());
        }
        if (tick % 20 == 0)
            connection.maintenance();
        sleepMs(5);
    }
}

/** The process's mix-link registry as far as one PRE needs it. */
struct RegistrySlot
{
    std::atomic<std::int32_t> token{0};
    std::atomic<std::uint64_t> consoleId{0};
};

/** pre-timer <console> <model 0..7> [name] [full]: a PRE whose 33 ms timer
    carries out the console's requests as the PRE processor's timer does:
    every sixth tick the disconnect and join requests, every tick the PROTECT
    and model commands and its own character; every 30th tick the
    maintenance. Its blocks (every 5 ms) echo the console's A/B state; its
    MIX LINK (telemetry) goes on when it joins on request. With "full" its
    process registry had no free slot (index -1). Prints a "state" line
    whenever something changed and every 30th tick. */
int preTimer(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Connection connection(false);
    if (argc > 2)
        connection.setName(juce::String::fromUTF8(argv[2]));
    const bool registryFull = argc > 3 && std::string(argv[3]) == "full";

    std::array<RegistrySlot, 128> registry;
    constexpr std::int32_t registryToken = 1;
    const int registryIndex = registryFull ? -1 : 0;
    if (auto* slot = rezazu::mixlink::registrySlot(registry, registryIndex))
        slot->token.store(registryToken);

    int model = std::clamp(std::atoi(argv[1]), 0, 7);
    connection.discovery.modelLinkIndex.store(model);
    connection.select(parseId(argv[0]));
    connection.maintenance(); // lists the name at once, also on console 0
    bool mixLink = connection.consoleId.load() != 0;
    rezazu::mixlink::storeRegistryConsole(registry, registryIndex, registryToken, connection.consoleId.load());
    say("pre %" PRIu64, connection.discovery.instanceId());

    std::string last;
    BlockReport report;
    for (int tick = 0;; tick = tick > 28 ? 0 : tick + 1)
    {
        if (tick % 6 == 0)
        {
            if (takeDisconnectRequest(connection))
            {
                mixLink = false;
                rezazu::mixlink::storeRegistryConsole(registry, registryIndex, registryToken, 0);
            }
            const auto join = takeJoinRequest(connection);
            if (join.joined)
                rezazu::mixlink::storeRegistryConsole(registry, registryIndex, registryToken,
                                                      connection.consoleId.load());
            if (join.available)
                mixLink = true;
        }
        if (const auto commands = takeModelLinkCommands(connection); commands.model >= 0)
            model = commands.model;
        publishOwnCharacter(connection, model);
        if (tick == 29)
            connection.maintenance();

        const auto* slot = rezazu::mixlink::registrySlot(registry, registryIndex);
        char line[256];
        std::snprintf(
            line, sizeof(line),
            "state console %" PRIu64 " model %d protect %d mixlink %d registry %" PRIu64 " original %d buses %d",
            connection.consoleId.load(), model, (int) connection.discovery.modelHold.load(), mixLink ? 1 : 0,
            slot != nullptr ? slot->consoleId.load() : std::uint64_t{0}, report.original ? 1 : 0, report.buses);
        if (last != line || tick == 0)
            say("%s", line);
        last = line;

        for (int block = 0; block < 6; ++block)
        {
            report = runBlock(connection, false, 0.25f, mixLink);
            sleepMs(5);
        }
    }
}

/** idle: touches no region; stands for an unrelated process that was given
    the id of a process that ended. */
int idle()
{
    say("idle %u", rezazu::token::ownStartStamp());
    for (;;)
        ::pause();
}

/** hammer <seed> <console count>: random selects, publishes, listings and
    blocks on a small set of consoles, until killed. Consoles are 1..count. */
int hammer(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::mt19937_64 random(parseId(argv[0]));
    const auto consoles = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[1])));
    const bool isBus = (random() & 3) == 0;
    Connection connection(isBus);
    connection.setName("hammer " + juce::String(static_cast<int>(::getpid())));
    say("started %d", isBus ? 1 : 0);

    for (;;)
    {
        switch (random() % 8)
        {
            case 0:
                connection.select(random() % (consoles + 1));
                break;
            case 1:
                connection.maintenance();
                break;
            case 2:
                connection.discovery.candidates();
                break;
            case 3:
                connection.friendlyLabel(random() % (consoles + 1));
                break;
            default:
                runBlock(connection, isBus, 0.5f);
                break;
        }
        if ((random() & 63) == 0)
            sleepMs(1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <mode> <region folder> [arguments]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    setFolders(argv[2]);
    argc -= 3;
    argv += 3;

    if (mode == "guard-count")
        return guardCount(argc, argv);
    if (mode == "guard-hold")
        return guardHold();
    if (mode == "guard-spin")
        return guardSpin();
    if (mode == "bus")
        return bus(argc, argv);
    if (mode == "pre")
        return pre(argc, argv);
    if (mode == "pre-timer")
        return preTimer(argc, argv);
    if (mode == "hammer")
        return hammer(argc, argv);
    if (mode == "idle")
        return idle();
    return 2;
}
