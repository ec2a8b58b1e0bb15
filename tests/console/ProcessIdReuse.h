#pragma once

// Starting a process under a chosen process id, as the system does on its
// own when ids wrap around: the pid namespace's last id is set to the one
// before, and the next process made gets the chosen id. Linux only, and only
// with the right to set that value (root); tests skip otherwise. Another
// process of the machine may take the id between the two steps: the start is
// tried again with the id still free.

#include "SpawnedWorker.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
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
    `pid`, which must be free. Returns a worker with pid -1 when this
    process may not choose ids or the id could not be had. */
inline SpawnedWorker spawnWorkerWithProcessId(pid_t pid, const std::vector<std::string>& arguments, bool withInput)
{
    if (pid <= 1 || !canChooseProcessIds())
        return {};

    for (int attempt = 0; attempt < 500; ++attempt)
    {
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
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            return {}; // the id is in use now
    }
    return {};
}
} // namespace rezazu::test
