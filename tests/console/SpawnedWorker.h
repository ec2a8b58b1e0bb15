#pragma once

// The process plumbing of the console tests' worker programs: start by
// posix_spawn (the test program is threaded, so it never forks without exec)
// with pipes, and read the worker's output line by line.

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rezazu::test
{
/** A started worker: its pid (-1 when it could not start) and the parent's
    ends of its pipes (-1 when not made). */
struct SpawnedWorker
{
    pid_t pid = -1;
    int toWorker = -1;
    int fromWorker = -1;
};

/** Starts arguments[0] with `arguments`, its standard output on a pipe and,
    with `withInput`, its standard input on another. */
inline SpawnedWorker spawnWorker(const std::vector<std::string>& arguments, bool withInput)
{
    SpawnedWorker spawned;
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (arguments.empty() || ::pipe2(output, O_CLOEXEC) != 0)
        return spawned;
    if (withInput && ::pipe2(input, O_CLOEXEC) != 0)
    {
        ::close(output[0]);
        ::close(output[1]);
        return spawned;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withInput)
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    if (::posix_spawn(&spawned.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        spawned.pid = -1;
    posix_spawn_file_actions_destroy(&actions);

    if (withInput)
    {
        ::close(input[0]);
        spawned.toWorker = input[1];
    }
    ::close(output[1]);
    spawned.fromWorker = output[0];
    return spawned;
}

/** Lines from the reading end of a pipe, which it owns (closed at the
    writer's end of file or on destruction).

    Thread contract: one thread per object. */
class LineReader
{
public:
    explicit LineReader(int descriptor = -1) noexcept
        : fd(descriptor)
    {
    }
    ~LineReader() { close(); }

    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    /** The next line without its newline; "" after the time-out, or once the
        writer has closed its end and every whole line has been read. */
    std::string readLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            if (const auto end = pending.find('\n'); end != std::string::npos)
            {
                auto line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            if (fd < 0)
                return {};

            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};

            pollfd p{fd, POLLIN, 0};
            const auto ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return {};

            char chunk[4096];
            const auto got = ::read(fd, chunk, sizeof(chunk));
            if (got <= 0)
            {
                close();
                continue;
            }
            pending.append(chunk, static_cast<std::size_t>(got));
        }
    }

    /** The writer has closed its end (seen by a read). */
    bool ended() const noexcept { return fd < 0; }

private:
    void close() noexcept
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    std::string pending;
};
} // namespace rezazu::test
