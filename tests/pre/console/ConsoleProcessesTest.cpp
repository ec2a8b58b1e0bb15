// A console of real processors in separate processes: a BUS worker and PRE
// workers (tests/pre/console/ProcessorWorker.cpp), each a real processor
// running real-time blocks, on the region files of a private folder. The
// timers are ticked by command, never by waiting; the test waits only for
// the workers' answers and for the audio their hosts play meanwhile.
//
// What reaches every PRE: the BUS's PRE DRIVE and PRE ALIVE, its console
// ORIGINAL (each PRE fades to its latency-aligned dry signal and acknowledges
// it in its directory slot), a join, a disconnect, MODEL LINK (a character
// chosen on one PRE reaches the others) and PROTECT. A BUS killed with
// SIGKILL leaves its PREs on PRE DRIVE 0 dB and PRE ALIVE 1 once reaped.

#include "tests/console/RegionTestSupport.h"
#include "tests/console/SpawnedWorker.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace
{
using namespace std::chrono_literals;

/** What a worker reports, by key ("console", "drive", ...). */
struct Status
{
    std::map<std::string, std::string> values;

    std::string text(const std::string& key) const
    {
        const auto found = values.find(key);
        return found != values.end() ? found->second : std::string();
    }
    double number(const std::string& key) const { return std::atof(text(key).c_str()); }
    std::uint64_t console() const { return std::strtoull(text("console").c_str(), nullptr, 16); }
};

/** One processor in a worker process, spoken to line by line. */
class Worker
{
public:
    Worker(const char* kind, const std::string& regions, const std::string& home, double toneHz)
    {
        const auto spawned =
            rezazu::test::spawnWorker({REZAZU_CONSOLE_WORKER, kind, regions, home, std::to_string(toneHz)}, true);
        pid = spawned.pid;
        input = spawned.toWorker;
        output = std::make_unique<rezazu::test::LineReader>(spawned.fromWorker);
        const auto ready = output->readLine(60s);
        if (ready.rfind("ready instance ", 0) == 0)
            instance = ready.substr(15);
    }

    ~Worker()
    {
        if (input >= 0)
            ::close(input);
        kill();
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    /** Sends one command and returns its answer ("" when none came). */
    std::string ask(const std::string& command, std::chrono::milliseconds timeout = 60s)
    {
        const auto line = command + "\n";
        if (input < 0 || ::write(input, line.data(), line.size()) != (ssize_t) line.size())
            return {};
        return output->readLine(timeout);
    }

    /** The status once `blocks` more audio blocks have played. */
    Status status(int blocks = 0)
    {
        Status s;
        std::istringstream in(ask("status " + std::to_string(blocks)));
        std::string key, value;
        in >> key; // "status"
        while (in >> key >> value)
            s.values[key] = value;
        return s;
    }

    /** The status, block after block, until it satisfies the predicate or
        the time is up. */
    template <typename Predicate>
    Status waitFor(Predicate predicate, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        Status s = status();
        while (!predicate(s) && std::chrono::steady_clock::now() < deadline && !s.values.empty())
            s = status(1);
        return s;
    }

    /** The status after this many more audio blocks. */
    Status after(int blocks) { return status(blocks); }

    void kill()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR)
        {
        }
        pid = -1;
    }

    std::string instance;

private:
    pid_t pid = -1;
    int input = -1;
    std::unique_ptr<rezazu::test::LineReader> output;
};

/** A private region folder and home; the workers of one test. */
struct ConsoleOfProcesses : ::testing::Test
{
    rezazu::test::TempRegionFolder folder{rezazu::test::TempRegionFolder::folderMadeNow};
    std::string home = folder.root + "/home";

    ConsoleOfProcesses() { ::mkdir(home.c_str(), 0700); }

    /** Waits until a PRE holds both tone values the BUS sent. They are set
        one after the other, so a PRE may see the new drive a block before
        the new ALIVE. */
    static Status waitForTone(Worker& pre, double drive, double alive)
    {
        return pre.waitFor([drive, alive](const Status& st)
                           { return st.number("drive") == drive && std::abs(st.number("alive") - alive) < 1e-6; });
    }

    std::unique_ptr<Worker> start(const char* kind, double toneHz)
    {
        auto w = std::make_unique<Worker>(kind, folder.path(), home, toneHz);
        EXPECT_FALSE(w->instance.empty()) << kind << " worker did not start";
        if (std::string(kind) == "pre")
        {
            EXPECT_EQ(w->ask("set eco 1"), "ok"); // the console does not depend on the quality
        }
        const auto started = w->ask("start 48000 480");
        EXPECT_EQ(started.rfind("ok latency", 0), 0u) << started;
        return w;
    }

    /** A BUS and n PREs; the PREs join the BUS's console on its request. */
    void buildConsole(int n)
    {
        bus = start("bus", 100.0);
        ASSERT_FALSE(HasFailure());
        console = bus->status().console();
        ASSERT_NE(console, 0u);
        for (int i = 0; i < n; ++i)
            pres.push_back(start("pre", 220.0 * (i + 1)));
        ASSERT_FALSE(HasFailure());
        std::string join = "join";
        for (auto& pre : pres)
            join += " " + pre->instance;
        ASSERT_EQ(bus->ask(join), "ok sent " + std::to_string(n));
        for (auto& pre : pres)
        {
            ASSERT_EQ(pre->ask("tick 6"), "ok"); // one request tick among them
            const auto s = pre->waitFor([&](const Status& st) { return st.number("link") == 1; });
            ASSERT_EQ(s.console(), console);
            EXPECT_EQ(s.number("mixlink"), 1.0) << "a join on request switches MIX LINK on";
        }
    }

    std::unique_ptr<Worker> bus;
    std::vector<std::unique_ptr<Worker>> pres;
    std::uint64_t console = 0;
};
} // namespace

TEST_F(ConsoleOfProcesses, ToneValuesAndOriginalReachEveryPre)
{
    buildConsole(3);
    ASSERT_FALSE(HasFailure());

    // PRE DRIVE and PRE ALIVE from the BUS's parameters.
    ASSERT_EQ(bus->ask("set predrive 9"), "ok");
    ASSERT_EQ(bus->ask("set aliveamount 250"), "ok");
    for (auto& pre : pres)
    {
        const auto s = waitForTone(*pre, 9.0, 2.5);
        EXPECT_EQ(s.number("drive"), 9.0);
        EXPECT_NEAR(s.number("alive"), 2.5, 1e-6);
        EXPECT_EQ(s.number("ack"), 1.0); // processed
    }

    // Console ORIGINAL: every PRE fades to its aligned dry signal and says so.
    ASSERT_EQ(bus->ask("original 1"), "ok");
    for (auto& pre : pres)
    {
        auto s = pre->waitFor([](const Status& st) { return st.number("ack") == 2.0; });
        EXPECT_EQ(s.number("ack"), 2.0);
        s = pre->after(2);
        EXPECT_EQ(s.number("dry"), 0.0) << "the output is the input delayed by the latency " << s.text("latency");
        EXPECT_EQ(s.number("ack"), 2.0);
    }
    // And back to PROCESSED.
    ASSERT_EQ(bus->ask("original 0"), "ok");
    for (auto& pre : pres)
    {
        auto s = pre->waitFor([](const Status& st) { return st.number("ack") == 1.0; });
        EXPECT_EQ(s.number("ack"), 1.0);
        s = pre->after(2);
        EXPECT_GT(s.number("dry"), 1e-4) << "processed again";
    }
}

// Hosts also call a plug-in with blocks of no samples (JUCE's VST3 wrapper
// passes them on). Such a block refreshes the PRE's heartbeat and
// acknowledgement but moves no fade, so after the BUS switches the console
// it acknowledges 0 (still fading) while its output is still the old state,
// never the new state; once the audio has caught up it acknowledges the new
// state, and further empty blocks keep that.
TEST_F(ConsoleOfProcesses, ABlockWithoutSamplesAcknowledgesWhatTheOutputIs)
{
    buildConsole(1);
    ASSERT_FALSE(HasFailure());
    auto& pre = *pres.front();
    ASSERT_EQ(pre.waitFor([](const Status& st) { return st.number("ack") == 1.0; }).number("ack"), 1.0);

    for (const bool original : {true, false})
    {
        SCOPED_TRACE(original ? "to ORIGINAL" : "back to PROCESSED");
        const double settled = original ? 2.0 : 1.0;
        ASSERT_EQ(pre.ask("hold"), "ok");
        ASSERT_EQ(bus->ask(original ? "original 1" : "original 0"), "ok");
        ASSERT_EQ(pre.ask("empty"), "ok");
        EXPECT_EQ(pre.status().number("ack"), 0.0) << "the output is still the old state";
        ASSERT_EQ(pre.ask("resume"), "ok");

        auto s = pre.waitFor([settled](const Status& st) { return st.number("ack") == settled; });
        ASSERT_EQ(s.number("ack"), settled);
        s = pre.after(2);
        if (original)
            EXPECT_EQ(s.number("dry"), 0.0) << "the input delayed by the latency";
        else
            EXPECT_GT(s.number("dry"), 1e-4) << "processed";

        ASSERT_EQ(pre.ask("hold"), "ok");
        ASSERT_EQ(pre.ask("empty"), "ok");
        EXPECT_EQ(pre.status().number("ack"), settled);
        ASSERT_EQ(pre.ask("resume"), "ok");
    }
}

TEST_F(ConsoleOfProcesses, JoinDisconnectModelLinkAndProtect)
{
    buildConsole(3);
    ASSERT_FALSE(HasFailure());
    auto& chooser = *pres[0];
    auto& follower = *pres[1];
    auto& guarded = *pres[2];

    // PROTECT from the BUS: the PRE holds its character.
    ASSERT_EQ(bus->ask("protect " + guarded.instance + " 1"), "ok sent 1");
    ASSERT_EQ(guarded.ask("tick 1"), "ok");
    EXPECT_EQ(guarded.status().number("hold"), 1.0);

    // MODEL LINK off: a character chosen on one PRE stays its own.
    EXPECT_EQ(chooser.ask("character 4"), "ok asked 0");
    ASSERT_EQ(bus->ask("modellink 1"), "ok sent 1");
    // MODEL LINK on: it reaches the unprotected PRE at its next tick.
    EXPECT_EQ(chooser.ask("character 5"), "ok asked 1");
    for (auto* pre : {&follower, &guarded})
        ASSERT_EQ(pre->ask("tick 1"), "ok");
    EXPECT_EQ(follower.status().number("model"), 5.0);
    EXPECT_EQ(follower.status().number("index"), 5.0);
    EXPECT_EQ(guarded.status().number("model"), 0.0);

    // PROTECT off again: the next choice reaches both.
    ASSERT_EQ(bus->ask("protect " + guarded.instance + " 0"), "ok sent 1");
    ASSERT_EQ(guarded.ask("tick 1"), "ok");
    EXPECT_EQ(guarded.status().number("hold"), 0.0);
    EXPECT_EQ(chooser.ask("character 7"), "ok asked 2");
    for (auto* pre : {&follower, &guarded})
        ASSERT_EQ(pre->ask("tick 1"), "ok");
    EXPECT_EQ(follower.status().number("model"), 7.0);
    EXPECT_EQ(guarded.status().number("model"), 7.0);

    // A disconnect from the BUS: the PRE leaves at its next request tick and
    // takes nothing from the console any more; the others stay.
    ASSERT_EQ(bus->ask("disconnect " + follower.instance), "ok sent 1");
    ASSERT_EQ(follower.ask("tick 6"), "ok");
    auto s = follower.waitFor([](const Status& st) { return st.number("link") == 0; });
    EXPECT_EQ(s.console(), 0u);
    ASSERT_EQ(bus->ask("set predrive 6"), "ok");
    s = follower.after(2);
    EXPECT_EQ(s.number("drive"), 0.0);
    s = chooser.waitFor([](const Status& st) { return st.number("drive") == 6.0; });
    EXPECT_EQ(s.number("drive"), 6.0);
    EXPECT_EQ(s.console(), console);

    // Once out of the console, model choices no longer reach it.
    EXPECT_EQ(chooser.ask("character 1"), "ok asked 1");
    ASSERT_EQ(follower.ask("tick 1"), "ok");
    EXPECT_EQ(follower.status().number("model"), 7.0);
}

TEST_F(ConsoleOfProcesses, ABusKilledLeavesItsPresOnNeutralValuesOnceReaped)
{
    buildConsole(2);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(bus->ask("set predrive 12"), "ok");
    ASSERT_EQ(bus->ask("set aliveamount 300"), "ok");
    for (auto& pre : pres)
    {
        const auto s = waitForTone(*pre, 12.0, 3.0);
        ASSERT_EQ(s.number("drive"), 12.0);
        EXPECT_NEAR(s.number("alive"), 3.0, 1e-6);
    }

    bus->kill();
    for (auto& pre : pres)
    {
        const auto s =
            pre->waitFor([](const Status& st)
                         { return st.number("drive") == 0.0 && st.number("alive") == 1.0 && st.number("link") == 0.0; },
                         20s);
        EXPECT_EQ(s.number("drive"), 0.0);
        EXPECT_EQ(s.number("alive"), 1.0);
        EXPECT_EQ(s.number("link"), 0.0);
        EXPECT_EQ(s.console(), console) << "the PRE keeps its console; only the BUS is gone";
        EXPECT_GT(s.number("peak"), 0.01) << "and it still plays";
    }
}
