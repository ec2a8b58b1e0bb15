#pragma once

#include "SpawnedWorker.h"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rezazu::test
{
/** A worker process started by exec (posix_spawn), with its standard output
    on a pipe. The test program may be threaded, so it never forks without
    exec.

    Thread contract: one thread per object. The destructor kills (SIGKILL)
    and reaps a worker that is still running.
*/
class LinkProcess
{
public:
    /** Starts the link worker with these arguments. */
    explicit LinkProcess(const std::vector<std::string>& arguments);

    /** Starts the link worker with these arguments as process `pid`
        (ProcessIdReuse.h); started() is false when that could not be done. */
    static std::unique_ptr<LinkProcess> withProcessId(pid_t pid, const std::vector<std::string>& arguments);

    /** Starts a whole command line (the link worker behind a program that
        sets up its process, such as setpriv or env). */
    static std::unique_ptr<LinkProcess> fromCommand(const std::vector<std::string>& command);
    ~LinkProcess();

    LinkProcess(const LinkProcess&) = delete;
    LinkProcess& operator=(const LinkProcess&) = delete;

    bool started() const noexcept { return pid > 0; }
    pid_t processId() const noexcept { return pid; }

    /** Next line of output without the newline; empty on timeout or end. */
    std::string readLine(std::chrono::milliseconds timeout);

    /** Reads lines until one starts with prefix; returns it, or empty. */
    std::string waitFor(const std::string& prefix, std::chrono::milliseconds timeout);

    /** SIGKILL and reap: afterwards the process id names no process. */
    void kill();

    /** Waits for a normal exit; returns the exit status or -1. */
    int wait(std::chrono::milliseconds timeout);

    bool running() const noexcept { return pid > 0; }

    /** Path of the link worker program. */
    static std::string workerPath();

private:
    explicit LinkProcess(const SpawnedWorker& spawned);

    pid_t pid = -1;
    LineReader output;
};
} // namespace rezazu::test
