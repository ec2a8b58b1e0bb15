#pragma once

#include "console/Directory.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace rezazu::console
{
/** The process-wide low-priority thread "VIZEZI console maintenance": every
    200 ms it frees the directory slots of processes that have died.

    Shared by every available console context of the process through
    obtain(); the thread starts with the first holder and stops when the last
    holder lets go. Stopping signals the thread and waits for it to finish
    however long its current sweep takes: the thread is never killed, since a
    thread cut off in the middle of a reclaim would leave a slot marked.

    Thread contract: obtain() from any thread (message thread in practice);
    the last shared pointer must not be released on the maintenance thread
    itself (it never holds one).
*/
class DirectoryMaintenance
{
public:
    static constexpr const char* threadName = "VIZEZI console maintenance";
    static constexpr int periodMs = 200;

    /** The running maintenance object of this process, made on first use. */
    static std::shared_ptr<DirectoryMaintenance> obtain();

    ~DirectoryMaintenance();

    DirectoryMaintenance(const DirectoryMaintenance&) = delete;
    DirectoryMaintenance& operator=(const DirectoryMaintenance&) = delete;

    /** Number of sweeps done so far (for tests and diagnostics). */
    int sweeps() const noexcept { return sweepCount.load(); }

private:
    DirectoryMaintenance();

    void run();

    Directory directory{false, 0};
    std::mutex mutex;
    std::condition_variable wake;
    bool exitRequested = false;
    std::atomic<int> sweepCount{0};
    std::thread thread;
};
} // namespace rezazu::console
