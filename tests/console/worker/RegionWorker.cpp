// Test worker for the console region tests. Usage:
//
//   console_region_worker <folder> <command> [arguments]
//
// Every command works on regions in <folder>. Commands that take part in a
// race print "waiting", then wait until a file named "go" exists, so
// that all workers of a test start together. Commands that hold something
// print their result and then block until their standard input is closed;
// they then release everything through the normal destructors and exit 0.
// A test may instead kill them with SIGKILL at any point.
//
//   format <region>                 open one region, print "mapped=M formatted=F"
//   claim bus|pre <console> <n>     claim up to n directory slots, print "claimed K"
//   claim tone 0 <n>                claim up to n tone slots
//   claim telemetry <console> <n>   claim up to n telemetry slots (as a PRE)
//   member <console>                hold one BUS and one PRE directory slot, a tone
//                                   slot (published to the console) and a live
//                                   telemetry slot; print "ready"
//   umask <octal> <region>          open a region under that umask, print "mapped=M"
//   lock <file>                     hold an exclusive flock on <folder>/<file>,
//                                   print "locked"
//   reap <console>                  reclaim dead slots of the directory, the tone
//                                   region and the console's telemetry, print
//                                   "freed D T M" (how many this process freed)
//   hold pre|bus <console>          map the console's telemetry (a PRE claims a slot
//                                   and writes it), print "holding DEV INO SLOT"
//   churn <consoles> <ms> <seed>    for <ms> after "go": map random consoles of
//                                   <consoles> (ids 0x5000 + k) as PRE or BUS for up
//                                   to 2 ms each, checking all the while that the
//                                   name still leads to the mapped file, or try to
//                                   remove a console's file; then print one line
//                                   "hold C DEV INO T0 T1" per mapping (monotonic
//                                   ns while it was settled) and
//                                   "done HOLDS REMOVED SPLITS FAILED REOPENS"

#include "console/Directory.h"
#include "console/RegionLayouts.h"
#include "console/SharedRegion.h"
#include "console/SharedTelemetry.h"
#include "console/TelemetryCleanup.h"
#include "console/ToneControl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace rezazu;

void say(const std::string& line)
{
    const auto text = line + "\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text.data(), text.size());
}

void waitForStdinToClose()
{
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0)
    {
    }
}

void waitForGo(const std::string& folder)
{
    say("waiting");
    // The go file sits beside the region folder, which may not exist yet.
    const auto go = folder.substr(0, folder.rfind('/')) + "/go";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::access(go.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

template <typename T>
std::pair<bool, bool> openRegion()
{
    SharedRegion<T> r("");
    return {r.map != nullptr, r.wasFormattedHere()};
}

std::pair<bool, bool> openNamed(const std::string& name)
{
    using namespace rezazu::console;
    if (name == "discovery")
        return openRegion<DiscoveryRegion>();
    if (name == "disconnect")
        return openRegion<DisconnectRegion>();
    if (name == "retirement")
        return openRegion<RetirementRegion>();
    if (name == "model")
        return openRegion<ModelRegion>();
    if (name == "directory")
        return openRegion<DirectoryRegion>();
    if (name == "tone")
        return openRegion<ToneRegion>();
    return openRegion<mixlink::TelemetryRegion>();
}

int claim(const std::string& folder, const std::string& kind, std::uint64_t console, int count)
{
    std::vector<std::unique_ptr<console::Directory>> directories;
    std::vector<std::unique_ptr<console::ToneControl>> tones;
    std::vector<std::unique_ptr<mixlink::SharedTelemetry>> telemetry;

    waitForGo(folder);

    int claimed = 0;
    for (int i = 0; i < count; ++i)
    {
        if (kind == "bus" || kind == "pre")
        {
            auto d = std::make_unique<console::Directory>(kind == "bus", console);
            claimed += d->ownSlot() != nullptr ? 1 : 0;
            directories.push_back(std::move(d));
        }
        else if (kind == "tone")
        {
            auto t = std::make_unique<console::ToneControl>("", true);
            claimed += t->ownSlot() != nullptr ? 1 : 0;
            tones.push_back(std::move(t));
        }
        else
        {
            auto t = std::make_unique<mixlink::SharedTelemetry>(true, console);
            claimed += t->ownSlotIndex() >= 0 ? 1 : 0;
            telemetry.push_back(std::move(t));
        }
    }

    say("claimed " + std::to_string(claimed));
    waitForStdinToClose();
    return 0;
}

int member(std::uint64_t console)
{
    console::Directory bus(true, console);
    console::Directory pre(false, console);
    console::ToneControl tone("", true);
    tone.publishConsole(console);
    tone.publishPreDrive(6.0f);
    mixlink::SharedTelemetry telemetry(true, console);
    telemetry.write(0.5f, true);

    say(std::string("ready ") +
        (bus.ownSlot() && pre.ownSlot() && tone.ownSlot() && telemetry.holdsSlot() ? "1" : "0"));
    waitForStdinToClose();
    return 0;
}

std::string identity(int fd)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return "0 0";
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
}

int hold(const std::string& kind, std::uint64_t console)
{
    mixlink::SharedTelemetry telemetry(kind == "pre", console);
    telemetry.write(0.5f, true);
    say("holding " + identity(telemetry.descriptor()) + " " + std::to_string(telemetry.ownSlotIndex()));
    waitForStdinToClose();
    return 0;
}

std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/** The mapped file is still the one its name leads to. */
bool stillNamed(const std::string& path, int fd)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &open) == 0 && open.st_nlink == 1 && ::lstat(path.c_str(), &named) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

int churn(const std::string& folder, int consoles, int milliseconds, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    constexpr auto patient = std::chrono::seconds(20);
    console::Directory directory(false, 0, patient);
    SharedRegion<console::DiscoveryRegion> table;
    SharedRegion<console::RetirementRegion> retirement;
    table.open("", patient);
    retirement.open("", patient);
    const console::TelemetryCleanup::Evidence evidence{directory.region(), table.map, retirement.map, 0};

    waitForGo(folder);
    std::vector<std::string> holds;
    int removed = 0;
    int splits = 0;
    int failed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        const auto console = 0x5000u + random() % static_cast<std::uint64_t>(consoles);
        if (random() % 4 == 0)
        {
            const auto outcome = console::TelemetryCleanup::removeIfUnused(console, evidence);
            removed += outcome == console::TelemetryCleanup::Outcome::removed ? 1 : 0;
            continue;
        }

        const auto path =
            folder + "/" + SharedRegion<mixlink::TelemetryRegion>::fileName(region::telemetrySuffix(console));
        // Patient: a peer descheduled while it holds the file's lock (a busy
        // machine) must not count as a failed opening; a removal race that
        // left the opener on a dead file would still fail.
        mixlink::SharedTelemetry telemetry((random() & 1) != 0, console, std::chrono::seconds(20));
        if (telemetry.region() == nullptr)
        {
            ++failed;
            continue;
        }
        const auto start = monotonicNs();
        const auto holdUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 2000);
        do
        {
            telemetry.write(0.25f, true);
            splits += stillNamed(path, telemetry.descriptor()) ? 0 : 1;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        } while (std::chrono::steady_clock::now() < holdUntil);
        holds.push_back("hold " + std::to_string(console) + " " + identity(telemetry.descriptor()) + " " +
                        std::to_string(start) + " " + std::to_string(monotonicNs()));
    }

    for (const auto& line : holds)
        say(line);
    say("done " + std::to_string(holds.size()) + " " + std::to_string(removed) + " " + std::to_string(splits) + " " +
        std::to_string(failed) + " " + std::to_string(region::reopenCount()));
    return 0;
}

int holdLock(const std::string& folder, const std::string& file)
{
    const auto path = folder + "/" + file;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
    {
        say("failed");
        return 1;
    }
    say("locked");
    waitForStdinToClose();
    ::close(fd);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;

    const std::string folder = argv[1];
    const std::string command = argv[2];
    rezazu::region::setFolderForTesting(folder);

    if (command == "format" && argc == 4)
    {
        waitForGo(folder);
        const auto [mapped, formatted] = openNamed(argv[3]);
        say(std::string("mapped=") + (mapped ? "1" : "0") + " formatted=" + (formatted ? "1" : "0"));
        return 0;
    }

    if (command == "claim" && argc == 6)
        return claim(folder, argv[3], std::strtoull(argv[4], nullptr, 0), std::atoi(argv[5]));

    if (command == "member" && argc == 4)
        return member(std::strtoull(argv[3], nullptr, 0));

    if (command == "umask" && argc == 5)
    {
        ::umask(static_cast<mode_t>(std::strtoul(argv[3], nullptr, 8)));
        const auto [mapped, formatted] = openNamed(argv[4]);
        say(std::string("mapped=") + (mapped ? "1" : "0") + " formatted=" + (formatted ? "1" : "0"));
        return 0;
    }

    if (command == "reap" && argc == 4)
    {
        const auto console = std::strtoull(argv[3], nullptr, 0);
        console::Directory directory(false, 0);
        console::ToneControl tone("", false);
        mixlink::SharedTelemetry telemetry(false, console);
        waitForGo(folder);
        const int d = directory.reapDeadProcesses();
        const int t = tone.reclaimDeadSlots();
        const int m = telemetry.reclaimDeadSlots();
        say("freed " + std::to_string(d) + " " + std::to_string(t) + " " + std::to_string(m));
        return 0;
    }

    if (command == "hold" && argc == 5)
        return hold(argv[3], std::strtoull(argv[4], nullptr, 0));

    if (command == "churn" && argc == 6)
        return churn(folder, std::atoi(argv[3]), std::atoi(argv[4]), std::strtoull(argv[5], nullptr, 0));

    if (command == "lock" && argc == 4)
        return holdLock(folder, argv[3]);

    return 2;
}
