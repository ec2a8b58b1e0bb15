#pragma once

// Starting a process under a chosen process id, as the system does on its
// own when ids wrap around: the pid namespace's last id is set to the one
// before, and the next process made gets the chosen id. Linux only, and only
// with the right to set that value (root); tests skip otherwise. Another
// process of the machine may take the id between the two steps (on a busy
// machine, or beside other tests, processes and threads are made all the
// time, and another test that chooses ids may briefly hold this one): the
// start is tried again once the id is free, which a process of a moment
// leaves it soon.

#include "SpawnedWorker.h"

#include "console/OwnerToken.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rezazu::test
{
/** True when this process may choose the id of the next process. */
inline bool canChooseProcessIds()
{
    return ::access("/proc/sys/kernel/ns_last_pid", W_OK) == 0 && ::geteuid() == 0;
}

/** Starts `arguments` (as spawnWorker) so that the new process has id
    `pid`, which should be free. An id that another process holds is waited
    for, up to a minute. Returns a worker with pid -1 when this process may
    not choose ids or the id could not be had. */
inline SpawnedWorker spawnWorkerWithProcessId(pid_t pid, const std::vector<std::string>& arguments, bool withInput)
{
    if (pid <= 1 || !canChooseProcessIds())
        return {};

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        while (token::isProcessAlive(pid)) // a process or thread, a zombie included
        {
            if (std::chrono::steady_clock::now() > deadline)
                return {}; // held by a process that stays
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }

        const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        const auto text = std::to_string(pid - 1);
        const bool set = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!set)
            return {};

        auto spawned = spawnWorker(arguments, withInput);
        if (spawned.pid == pid)
            return spawned;

        // Someone else took the id first (or the start failed): undo and retry.
        if (spawned.pid > 0)
        {
            ::kill(spawned.pid, SIGKILL);
            int status = 0;
            while (::waitpid(spawned.pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
        for (const int end : {spawned.toWorker, spawned.fromWorker})
            if (end >= 0)
                ::close(end);
    }
    return {};
}
} // namespace rezazu::test
