#pragma once

#include "console/Directory.h"
#include "console/TelemetryCleanup.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace rezazu::console
{
/** The process-wide low-priority thread "VIZEZI console maintenance": every
    200 ms it frees the directory slots of processes that have died (its
    own mapping of the directory is retried on every tick until the region
    could be opened), and at a
    low rate it removes the telemetry files of consoles nobody uses
    (TelemetrySweeper): first about 5 s after the thread starts, so that the
    short-lived processes of a host's plug-in scan never sweep, then once a
    minute.

    Shared by every available console context of the process through
    obtain(); the thread starts with the first holder and stops when the last
    holder lets go. Stopping signals the thread and waits for it to finish
    its current step: a directory reap, a retried opening of the directory
    (at most region::openPatience), or the one telemetry file a sweep is
    judging (a sweep checks the signal before each file, and never waits
    for a file lock). The thread is never killed, since a thread cut off in
    the middle of a reclaim would leave a slot marked.

    Thread contract: obtain() from any thread (message thread in practice);
    the last shared pointer must not be released on the maintenance thread
    itself (it never holds one). requestCleanup() and the counters from any
    thread.
*/
class DirectoryMaintenance
{
public:
    static constexpr const char* threadName = "VIZEZI console maintenance";
    static constexpr int periodMs = 200;
    static constexpr int firstCleanupTick = 25;    // 5 s
    static constexpr int cleanupPeriodTicks = 300; // 60 s

    /** The running maintenance object of this process, made on first use. */
    static std::shared_ptr<DirectoryMaintenance> obtain();

    ~DirectoryMaintenance();

    DirectoryMaintenance(const DirectoryMaintenance&) = delete;
    DirectoryMaintenance& operator=(const DirectoryMaintenance&) = delete;

    /** Number of sweeps done so far (for tests and diagnostics). */
    int sweeps() const noexcept { return sweepCount.load(); }

    /** Whether the telemetry cleanup runs at this tick (0 = the first reap). */
    static constexpr bool cleanupDue(int tick) noexcept
    {
        return tick >= firstCleanupTick && (tick - firstCleanupTick) % cleanupPeriodTicks == 0;
    }

    /** Makes the thread run a telemetry cleanup at once (tests, and callers
        that know a console has just been left). */
    void requestCleanup();

    /** Telemetry cleanups done so far, and files they removed. */
    int cleanups() const noexcept { return cleanupCount.load(); }
    int filesRemoved() const noexcept { return removedCount.load(); }

private:
    DirectoryMaintenance();

    void run();

    Directory directory{false, 0};
    TelemetrySweeper sweeper; // maintenance thread only
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> exitRequested{false};
    std::atomic<bool> cleanupRequested{false};
    std::atomic<int> sweepCount{0};
    std::atomic<int> cleanupCount{0};
    std::atomic<int> removedCount{0};
    std::thread thread;
};
} // namespace rezazu::console
