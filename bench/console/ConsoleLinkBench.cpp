// Costs of the console link's message-thread operations and of its audio
// path: the discovery Guard alone and against rival processes, publish,
// candidates, select, maintenance, and a block's begin/end and console reads.

#include "console/ConsoleStatus.h"
#include "console/MillisecondClock.h"
#include "console/SharedRegion.h"
#include "tests/console/RegionTestSupport.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(REZAZU_LINK_WORKER)
#include "LinkProcess.h"
#endif

namespace
{
using namespace rezazu::console;

/** A private region folder for the life of one benchmark, with the Guard's
    time-out back at its default. */
struct BenchFolder : rezazu::test::TempRegionFolder
{
    BenchFolder()
        : TempRegionFolder(folderMadeNow)
    {
        Discovery::Guard::resetTimeoutForTesting();
    }
};

void GuardUncontended(benchmark::State& state)
{
    BenchFolder folder;
    rezazu::SharedRegion<Discovery::Region> table;
    rezazu::SharedRegion<Discovery::RetirementRegion> retirement;
    table.open("");
    retirement.open("");
    for (auto _ : state)
    {
        Discovery::Guard guard(table.map, retirement.map);
        benchmark::DoNotOptimize(guard.acquired());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GuardUncontended);

#if defined(REZAZU_LINK_WORKER)
/** This thread against N - 1 rival processes that take and release the
    Guard in a loop. Reports acquisitions per second of this thread and the
    share of attempts that timed out. */
void GuardContended(benchmark::State& state)
{
    BenchFolder folder;
    rezazu::SharedRegion<Discovery::Region> table;
    rezazu::SharedRegion<Discovery::RetirementRegion> retirement;
    table.open("");
    retirement.open("");

    std::vector<std::unique_ptr<rezazu::test::LinkProcess>> rivals;
    for (int i = 1; i < state.range(0); ++i)
        rivals.push_back(
            std::make_unique<rezazu::test::LinkProcess>(std::vector<std::string>{"guard-spin", folder.path()}));
    for (auto& r : rivals)
        r->waitFor("ready", std::chrono::seconds(10));

    long acquired = 0;
    long timeouts = 0;
    for (auto _ : state)
    {
        Discovery::Guard guard(table.map, retirement.map);
        if (guard.acquired())
            ++acquired;
        else
        {
            ++timeouts;
            Discovery::Guard::resetTimeoutForTesting();
        }
    }
    rivals.clear();
    state.SetItemsProcessed(acquired);
    state.counters["timeouts"] = static_cast<double>(timeouts);
    state.counters["timeout_share"] = static_cast<double>(timeouts) / static_cast<double>(state.iterations());
}
BENCHMARK(GuardContended)->Arg(2)->Arg(8)->Arg(32)->UseRealTime()->MinTime(0.5);
#endif

/** Fills the table with `count` listed instances of this process. */
std::vector<std::unique_ptr<Discovery>> fillTable(int count)
{
    std::vector<std::unique_ptr<Discovery>> others;
    for (int i = 0; i < count; ++i)
    {
        others.push_back(std::make_unique<Discovery>(i % 8 == 0, ""));
        others.back()->publish(static_cast<std::uint64_t>(1 + i % 5), "Track " + juce::String(i));
    }
    return others;
}

void Publish(benchmark::State& state)
{
    BenchFolder folder;
    auto others = fillTable(static_cast<int>(state.range(0)));
    Discovery self(false, "");
    for (auto _ : state)
        self.publish(3, "Lead Vocal");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Publish)->Arg(0)->Arg(100)->Arg(159);

void Candidates(benchmark::State& state)
{
    BenchFolder folder;
    auto others = fillTable(static_cast<int>(state.range(0)));
    Discovery bus(true, "");
    for (auto _ : state)
        benchmark::DoNotOptimize(bus.candidates());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Candidates)->Arg(10)->Arg(159);

void SelectAlternating(benchmark::State& state)
{
    BenchFolder folder;
    Connection bus(true);
    bus.select(0x1001);
    Connection pre(false);
    std::uint64_t next = 0x1001;
    for (auto _ : state)
    {
        pre.select(next);
        next = next == 0x1001 ? 0 : 0x1001;
        Connection::AudioBlock block(pre); // lets reap free the previous context
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SelectAlternating);

void Maintenance(benchmark::State& state)
{
    BenchFolder folder;
    auto others = fillTable(40);
    Connection bus(true);
    bus.select(0x2002);
    Connection pre(false);
    pre.select(0x2002);
    for (auto _ : state)
        pre.maintenance();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Maintenance);

void AudioBlockBeginEnd(benchmark::State& state)
{
    BenchFolder folder;
    Connection pre(false);
    pre.select(0x3003);
    for (auto _ : state)
    {
        Connection::AudioBlock block(pre);
        benchmark::DoNotOptimize(block.context());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AudioBlockBeginEnd);

/** A PRE block's whole console work: begin, BUS count with A/B word, tone
    read, telemetry write and sum, acknowledgement and heartbeat, end. */
void AudioBlockPreConsoleWork(benchmark::State& state)
{
    BenchFolder folder;
    Connection bus(true);
    bus.select(0x4004);
    std::vector<std::unique_ptr<Connection>> pres;
    for (int i = 0; i < 16; ++i)
    {
        pres.push_back(std::make_unique<Connection>(false));
        pres.back()->select(0x4004);
    }
    auto& pre = *pres.front();
    for (auto _ : state)
    {
        Connection::AudioBlock block(pre);
        auto& context = *block.context();
        const auto console = readBlockConsole(context, pre.tone, false);
        context.telemetry.write(0.3f, console.linkOk);
        benchmark::DoNotOptimize(context.telemetry.read(rezazu::millisecondCounter()));
        context.directory.setAbState(console.original ? 2u : 1u);
        context.directory.heartbeat();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AudioBlockPreConsoleWork);
} // namespace
