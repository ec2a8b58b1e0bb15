#pragma once

// Helpers for tests and benchmarks of the console regions: a private region
// folder per test, a fake millisecond clock, and region workers started with
// posix_spawn (never a bare fork of the threaded test program).

#include "SpawnedWorker.h"
#include "console/MillisecondClock.h"
#include "console/SharedRegion.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace rezazu::test
{
/** A fresh folder under /tmp for one test or benchmark; the regions of this
    process go to its "shared" subfolder, which the opening procedure creates
    itself unless `folderMadeNow` asks for it at once (mode 0700), for tests
    and workers that put files of their own beside the regions. Everything is
    removed at the end. */
class TempRegionFolder
{
public:
    enum Start
    {
        regionsMakeFolder,
        folderMadeNow
    };

    explicit TempRegionFolder(Start start = regionsMakeFolder)
    {
        char pattern[] = "/tmp/rezazu-region-test-XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            root = made;
        folder = root + "/shared";
        if (start == folderMadeNow && !root.empty() && ::mkdir(folder.c_str(), 0700) == 0)
            ::chmod(folder.c_str(), 0700); // whatever the umask
        region::setFolderForTesting(folder);
    }

    ~TempRegionFolder()
    {
        region::setFolderForTesting("");
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }

    TempRegionFolder(const TempRegionFolder&) = delete;
    TempRegionFolder& operator=(const TempRegionFolder&) = delete;

    /** Lets every worker waiting in this folder start. */
    void go() const
    {
        const auto path = root + "/go";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }

    std::string file(const std::string& name) const { return folder + "/" + name; }

    /** The region folder: the folder argument of worker programs. */
    const std::string& path() const noexcept { return folder; }

    std::string root;
    std::string folder;
};

/** Stands in for the console's millisecond counter while it lives: every
    heartbeat of this process reads FakeClock::now, which the test sets. */
struct FakeClock
{
    static inline std::atomic<std::uint32_t> now{0};

    explicit FakeClock(std::uint32_t start)
    {
        now = start;
        setMillisecondClockForTesting(&read);
    }
    ~FakeClock() { setMillisecondClockForTesting(nullptr); }

    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    static std::uint32_t read() noexcept { return now.load(); }
};

/** One worker program, with its standard input and output on pipes. */
class WorkerProcess
{
public:
    explicit WorkerProcess(const std::vector<std::string>& arguments)
        : WorkerProcess(spawnWorker(arguments, true))
    {
    }

    ~WorkerProcess()
    {
        closeInput();
        if (processId > 0 && !finished)
        {
            ::kill(processId, SIGKILL);
            wait();
        }
    }

    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    pid_t pid() const noexcept { return processId; }

    /** The next line the worker printed, or "" after the time-out or at its end. */
    std::string readLine(int timeoutMs = 10000) { return output.readLine(std::chrono::milliseconds(timeoutMs)); }

    /** Closes the worker's standard input: it releases what it holds and exits. */
    void closeInput()
    {
        if (toWorker >= 0)
            ::close(toWorker);
        toWorker = -1;
    }

    void killHard()
    {
        if (processId > 0 && !finished)
            ::kill(processId, SIGKILL);
    }

    /** Waits for the worker to end; returns its exit code, or -signal. */
    int wait()
    {
        if (processId <= 0)
            return -1000;
        if (finished)
            return status;

        int raw = 0;
        while (::waitpid(processId, &raw, 0) < 0 && errno == EINTR)
        {
        }
        finished = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        return status;
    }

private:
    explicit WorkerProcess(const SpawnedWorker& spawned)
        : processId(spawned.pid)
        , toWorker(spawned.toWorker)
        , output(spawned.fromWorker)
    {
    }

    pid_t processId = -1;
    int toWorker = -1;
    LineReader output;
    bool finished = false;
    int status = 0;
};

/** Lets every worker go (closes their inputs so they release what they hold
    and exit) and answers whether all of them exited with status 0. */
inline bool releaseAll(std::vector<std::unique_ptr<WorkerProcess>>& workers)
{
    for (auto& w : workers)
        w->closeInput();
    bool allClean = true;
    for (auto& w : workers)
        allClean = (w->wait() == 0) && allClean;
    return allClean;
}

/** The worker program: given to the tests by a compile definition; other
    programs of the build tree (the benchmarks) find it beside themselves. */
inline std::string regionWorkerPath()
{
#ifdef REZAZU_REGION_WORKER
    return REZAZU_REGION_WORKER;
#else
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // build/bench/console/console_bench -> build/tests/console/worker/console_region_worker
    const auto worker =
        self.parent_path().parent_path().parent_path() / "tests" / "console" / "worker" / "console_region_worker";
    return std::filesystem::exists(worker, error) ? worker.string() : std::string{};
#endif
}

inline std::vector<std::string> workerCommand(const TempRegionFolder& folder, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {regionWorkerPath(), folder.folder});
    return arguments;
}

/** A pid that certainly names no process: a worker that has ended and been reaped. */
inline pid_t deadProcess(const TempRegionFolder& folder)
{
    WorkerProcess finished(workerCommand(folder, {"no-such-command"}));
    finished.wait();
    return finished.pid();
}

/** Polls `condition` until it holds or `timeoutMs` pass. */
template <typename Condition>
bool eventually(Condition&& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(1000);
    }
    return true;
}
} // namespace rezazu::test
