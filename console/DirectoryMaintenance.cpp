#include "console/DirectoryMaintenance.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rezazu::console
{
std::shared_ptr<DirectoryMaintenance> DirectoryMaintenance::obtain()
{
    static std::mutex instanceMutex;
    static std::weak_ptr<DirectoryMaintenance> instance;

    const std::lock_guard lock(instanceMutex);
    if (auto existing = instance.lock())
        return existing;

    std::shared_ptr<DirectoryMaintenance> made(new DirectoryMaintenance());
    instance = made;
    return made;
}

DirectoryMaintenance::DirectoryMaintenance()
{
    thread = std::thread([this] { run(); });
}

DirectoryMaintenance::~DirectoryMaintenance()
{
    {
        const std::lock_guard lock(mutex);
        exitRequested = true;
    }
    wake.notify_all();

    if (thread.joinable())
        thread.join();
}

void DirectoryMaintenance::requestCleanup()
{
    {
        const std::lock_guard lock(mutex);
        cleanupRequested = true;
    }
    wake.notify_all();
}

void DirectoryMaintenance::run()
{
    // Linux thread names hold 15 characters.
    ::pthread_setname_np(::pthread_self(), "VIZEZI console");
    // Low priority: a nicer value for this thread alone (Linux niceness is per thread).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);

    const auto keepGoing = [this] { return !exitRequested.load(); };
    std::unique_lock lock(mutex);
    for (int tick = 0; !exitRequested; ++tick)
    {
        lock.unlock();
        // A busy machine can make the opening give up (the lock of the
        // region file held past its deadline): try again on every tick
        // until the region is there, rather than reap nothing for good.
        if (directory.mapIfAbsent())
            directory.reapDeadProcesses();
        sweepCount.fetch_add(1);

        if (cleanupRequested.exchange(false) || cleanupDue(tick))
        {
            const auto counts = sweeper.sweep(keepGoing);
            removedCount.fetch_add(counts.removed);
            cleanupCount.fetch_add(1);
        }
        lock.lock();

        wake.wait_for(lock, std::chrono::milliseconds(periodMs),
                      [this] { return exitRequested.load() || cleanupRequested.load(); });
    }
}
} // namespace rezazu::console
