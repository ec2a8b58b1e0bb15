/*
 * Starts worker programs, reads their output line by line and ends or waits for them. The public
 * constructor and both factories spawn a worker and hand the result to the private constructor,
 * which keeps its pid and the pipe from it. The pid is also the state: it is positive while a
 * child is left to reap, and kill() and wait() set it to -1 once they have reaped it, so a later
 * call cannot signal an id that has passed to another process.
 */
#include "LinkProcess.h"

#include "ProcessIdReuse.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace rezazu::test
{
std::string LinkProcess::workerPath()
{
    return REZAZU_LINK_WORKER;
}

namespace
{
std::vector<std::string> linkWorkerCommand(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{LinkProcess::workerPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}
} // namespace

LinkProcess::LinkProcess(const std::vector<std::string>& arguments)
    : LinkProcess(spawnWorker(linkWorkerCommand(arguments), false))
{
}

std::unique_ptr<LinkProcess> LinkProcess::withProcessId(pid_t pid, const std::vector<std::string>& arguments)
{
    return std::unique_ptr<LinkProcess>(
        new LinkProcess(spawnWorkerWithProcessId(pid, linkWorkerCommand(arguments), false)));
}

std::unique_ptr<LinkProcess> LinkProcess::fromCommand(const std::vector<std::string>& command)
{
    return std::unique_ptr<LinkProcess>(new LinkProcess(spawnWorker(command, false)));
}

LinkProcess::LinkProcess(const SpawnedWorker& spawned)
    : pid(spawned.pid)
    , output(spawned.fromWorker)
{
}

LinkProcess::~LinkProcess()
{
    kill();
}

std::string LinkProcess::readLine(std::chrono::milliseconds timeout)
{
    return output.readLine(timeout);
}

std::string LinkProcess::waitFor(const std::string& prefix, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline covers all lines together, so unrelated output cannot prolong the wait;
        // less than a millisecond left rounds down to 0 and ends it.
        if (left.count() <= 0)
            return {};
        auto line = readLine(left);
        if (line.rfind(prefix, 0) == 0)
            return line;
        // A blank line or a timeout also reads as empty, so only the end of the output stops the
        // search early.
        if (line.empty() && output.ended())
            return {};
    }
}

void LinkProcess::kill()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    pid = -1;
}

int LinkProcess::wait(std::chrono::milliseconds timeout)
{
    if (pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        int status = 0;
        const auto r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
        {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // The pid is kept on timeout, so kill() or the destructor can still end and reap the
        // worker.
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
} // namespace rezazu::test
