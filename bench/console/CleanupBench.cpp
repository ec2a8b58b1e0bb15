// Telemetry file cleanup costs: the maintenance thread's sweep over a folder
// of stale files, of files in use, of no telemetry files at all; one removal
// when a connection leaves a console (message thread); and the opening of a
// telemetry file under its shared lock, beside the per-user regions' opening.

#include "console/Directory.h"
#include "console/SharedTelemetry.h"
#include "console/TelemetryCleanup.h"

#include "tests/console/EvidenceMaps.h"
#include "tests/console/RegionFiles.h"
#include "tests/console/RegionTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using mixlink::SharedTelemetry;
using mixlink::TelemetryRegion;
using test::EvidenceMaps;
using test::TempRegionFolder;

/** A closed, formatted telemetry file, as a console that has gone leaves it. */
void writeStale(const TempRegionFolder& temp, std::uint64_t console)
{
    test::writeFile(temp.file(SharedRegion<TelemetryRegion>::fileName(region::telemetrySuffix(console))),
                    test::formattedBytes<TelemetryRegion>());
}

/** One sweep over `range(0)` stale files: every one is judged and removed. */
void cleanupSweepStale(benchmark::State& state)
{
    TempRegionFolder temp;
    EvidenceMaps maps;
    const auto files = state.range(0);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (std::int64_t i = 0; i < files; ++i)
            writeStale(temp, 0x1000u + static_cast<std::uint64_t>(i));
        state.ResumeTiming();

        const auto counts = TelemetryCleanup::sweep(maps.evidence());
        if (counts.removed != files)
            state.SkipWithError("not every stale file was removed");
    }
    state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(cleanupSweepStale)->Arg(100)->Arg(1000)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond);

/** One sweep over `range(0)` files that this process maps: each refused at
    its lock (the steady state of a busy session). */
void cleanupSweepInUse(benchmark::State& state)
{
    TempRegionFolder temp;
    EvidenceMaps maps;
    std::vector<std::unique_ptr<SharedTelemetry>> live;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        live.push_back(std::make_unique<SharedTelemetry>(false, 0x2000u + static_cast<std::uint64_t>(i)));
    for (auto _ : state)
    {
        const auto counts = TelemetryCleanup::sweep(maps.evidence());
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(cleanupSweepInUse)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);

/** A sweep of a folder that holds the per-user regions only. */
void cleanupSweepNothingToDo(benchmark::State& state)
{
    TempRegionFolder temp;
    EvidenceMaps maps;
    for (auto _ : state)
        benchmark::DoNotOptimize(TelemetryCleanup::sweep(maps.evidence()));
}
BENCHMARK(cleanupSweepNothingToDo)->Unit(benchmark::kMicrosecond);

/** What the message thread spends when a connection leaves a console:
    range(0) 0, nobody else uses it (removed); 1, another mapping holds it
    (refused at the lock). */
void cleanupOnLeave(benchmark::State& state)
{
    TempRegionFolder temp;
    EvidenceMaps maps;
    const bool inUse = state.range(0) != 0;
    std::unique_ptr<SharedTelemetry> other;
    if (inUse)
        other = std::make_unique<SharedTelemetry>(true, 0x33);
    for (auto _ : state)
    {
        if (!inUse)
        {
            state.PauseTiming();
            writeStale(temp, 0x33);
            state.ResumeTiming();
        }
        const auto outcome = TelemetryCleanup::removeIfUnused(0x33, maps.evidence());
        if (outcome != (inUse ? TelemetryCleanup::Outcome::inUse : TelemetryCleanup::Outcome::removed))
            state.SkipWithError("unexpected outcome");
    }
}
BENCHMARK(cleanupOnLeave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/** Opening and closing a telemetry file: range(0) 0, nobody else maps it
    (exclusive lock, then shared); 1, another mapping holds it (shared lock
    at the second try). Compare with regionOpenWarm (a per-user region). */
void telemetryOpenWarm(benchmark::State& state)
{
    TempRegionFolder temp;
    std::unique_ptr<SharedTelemetry> other;
    if (state.range(0) != 0)
        other = std::make_unique<SharedTelemetry>(false, 0x44);
    else
        SharedTelemetry(false, 0x44); // the file exists, nobody maps it
    for (auto _ : state)
    {
        SharedRegion<TelemetryRegion> r(region::telemetrySuffix(0x44));
        benchmark::DoNotOptimize(r.map);
    }
}
BENCHMARK(telemetryOpenWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
