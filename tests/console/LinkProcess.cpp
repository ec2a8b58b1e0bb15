#include "LinkProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace rezazu::test
{
std::string LinkProcess::workerPath()
{
    return REZAZU_LINK_WORKER;
}

LinkProcess::LinkProcess(const std::vector<std::string>& arguments)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);

    const auto path = workerPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t child = -1;
    if (::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        pid = child;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out = fds[0];
}

LinkProcess::~LinkProcess()
{
    kill();
    if (out >= 0)
        ::close(out);
}

std::string LinkProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const auto newline = buffer.find('\n');
        if (newline != std::string::npos)
        {
            auto line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            return line;
        }
        if (out < 0)
            return {};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p{out, POLLIN, 0};
        const auto ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char chunk[4096];
        const auto n = ::read(out, chunk, sizeof(chunk));
        if (n <= 0)
        {
            ::close(out);
            out = -1;
            continue;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string LinkProcess::waitFor(const std::string& prefix, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        auto line = readLine(left);
        if (line.rfind(prefix, 0) == 0)
            return line;
        if (line.empty() && out < 0)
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
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

pid_t deadProcessId()
{
    LinkProcess quitter({"exit-now", "/nonexistent"});
    const auto pid = quitter.processId();
    quitter.wait(std::chrono::seconds(10));
    return pid;
}
} // namespace rezazu::test
