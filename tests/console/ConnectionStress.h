#pragma once

// A simulated audio thread running blocks against a message thread that
// selects, maintains and reaps as fast as it can, until both have done enough
// (StressTargets), while the maintenance
// thread sweeps the telemetry files of the consoles being left and joined
// again. Built into the normal test
// program and, separately, with AddressSanitizer and ThreadSanitizer: a
// context freed under a running block shows as a dead canary here, as a
// use-after-free under ASan and as a race under TSan.

#include "console/Connection.h"
#include "console/MillisecondClock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

namespace rezazu::test
{
/** How long the stress runs: at least `minimum`, and on until the audio
    thread has run `blocks` blocks, `superseded` of them on a context that the
    message thread replaced while the block ran, and the message thread has
    made `selects` selects; but never past `deadline` (a machine so slow, or
    a thread so starved, that the targets are not met by then shows in the
    counts). The targets, not the clock, decide what the run has proved. */
struct StressTargets
{
    std::chrono::milliseconds minimum{400};
    long blocks = 1000;
    long selects = 100;
    long superseded = 20;
    std::chrono::milliseconds deadline{60000};
};

struct StressResult
{
    long blocks = 0;
    long selects = 0;
    long superseded = 0;  // blocks whose context was replaced while they ran
    long badContexts = 0; // blocks that saw a freed or foreign context
    std::size_t contextsLeft = 0;
    int cleanups = 0;     // telemetry sweeps of the maintenance thread
    int filesRemoved = 0; // by those sweeps
};

inline StressResult runConnectionStress(const StressTargets& targets, unsigned seed)
{
    using namespace rezazu::console;
    StressResult result;

    Connection bus(true);
    Connection pre(false);
    const std::uint64_t consoles[] = {0, 0x5a11, 0x5a12, 0x5a13};
    bus.select(consoles[1]);
    const auto maintenance = DirectoryMaintenance::obtain();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> superseded{0};
    std::atomic<long> bad{0};

    std::thread audio(
        [&]
        {
            while (!stop.load(std::memory_order_relaxed))
            {
                Connection::AudioBlock block(pre);
                auto* context = block.context();
                if (context == nullptr)
                    continue;
                if (context->canary != Connection::Context::liveCanary)
                {
                    bad.fetch_add(1);
                    continue;
                }
                // What a PRE block entry does with its context.
                const auto count = context->directory.countLiveBuses();
                const bool linked = context->available != 0 && context->consoleId != 0 && count.count == 1;
                if (linked)
                {
                    (void) ToneControl::read(pre.tone.region(), context->consoleId);
                    context->telemetry.write(0.25f, true);
                }
                else
                {
                    context->telemetry.withdraw();
                }
                (void) context->telemetry.read(rezazu::millisecondCounter());
                // Now and then a long block, so that the message thread can
                // switch contexts several times while this one is running.
                if ((blocks.load(std::memory_order_relaxed) & 63) == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                context->directory.setAbState(count.soleBusIsOriginal() ? 2u : 1u);
                context->directory.heartbeat();
                if (context->canary != Connection::Context::liveCanary)
                    bad.fetch_add(1);
                if (pre.current.load() != context)
                    superseded.fetch_add(1, std::memory_order_relaxed);
                blocks.fetch_add(1, std::memory_order_relaxed);
            }
        });

    std::mt19937 random(seed);
    const auto start = std::chrono::steady_clock::now();
    const auto done = [&]
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= targets.deadline)
            return true;
        return elapsed >= targets.minimum && blocks.load(std::memory_order_relaxed) >= targets.blocks &&
               superseded.load(std::memory_order_relaxed) >= targets.superseded && result.selects >= targets.selects;
    };
    for (long round = 0; !done(); ++round)
    {
        if ((round & 127) == 0)
            maintenance->requestCleanup();
        switch (random() % 6)
        {
            case 0:
            case 1:
            case 2:
                pre.select(consoles[random() % 4]);
                ++result.selects;
                break;
            case 3:
                pre.maintenance();
                break;
            case 4:
            {
                std::lock_guard<std::mutex> lock(pre.mutex);
                pre.reap();
                break;
            }
            default:
                bus.maintenance();
                break;
        }
    }

    stop = true;
    audio.join();
    pre.maintenance();
    {
        std::lock_guard<std::mutex> lock(pre.mutex);
        result.contextsLeft = pre.contextCount();
    }
    result.cleanups = maintenance->cleanups();
    result.filesRemoved = maintenance->filesRemoved();
    result.blocks = blocks.load();
    result.superseded = superseded.load();
    result.badContexts = bad.load();
    return result;
}
} // namespace rezazu::test
