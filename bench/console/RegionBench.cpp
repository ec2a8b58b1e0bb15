// Console region costs: opening a region file, the per-block reads and writes
// of the audio path, and reclaiming the slots of a killed process.

#include "console/Directory.h"
#include "console/DirectoryMaintenance.h"
#include "console/MillisecondClock.h"
#include "console/OwnerToken.h"
#include "console/SharedTelemetry.h"
#include "console/ToneControl.h"

#include "tests/console/RegionTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace rezazu;
using namespace rezazu::console;
using rezazu::mixlink::SharedTelemetry;
using rezazu::test::TempRegionFolder;

void regionOpenCold(benchmark::State& state)
{
    TempRegionFolder temp;
    int serial = 0;
    for (auto _ : state)
    {
        const auto suffix = "-cold" + std::to_string(serial++);
        SharedRegion<DirectoryRegion> r(suffix);
        benchmark::DoNotOptimize(r.map);
        state.PauseTiming();
        r.close();
        ::unlink(temp.file(SharedRegion<DirectoryRegion>::fileName(suffix)).c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(regionOpenCold)->Unit(benchmark::kMicrosecond);

void regionOpenWarm(benchmark::State& state)
{
    TempRegionFolder temp;
    SharedRegion<DirectoryRegion> first("");
    for (auto _ : state)
    {
        SharedRegion<DirectoryRegion> r("");
        benchmark::DoNotOptimize(r.map);
    }
}
BENCHMARK(regionOpenWarm)->Unit(benchmark::kMicrosecond);

/** BUS count of a PRE's audio block: 32 BUS slots, `range(0)` of them live. */
void busCountPerBlock(benchmark::State& state)
{
    TempRegionFolder temp;
    std::vector<std::unique_ptr<Directory>> buses;
    for (int i = 0; i < state.range(0); ++i)
        buses.push_back(std::make_unique<Directory>(true, static_cast<std::uint64_t>(100 + i % 4)));
    Directory pre(false, 100);
    for (auto _ : state)
    {
        const auto count = pre.countLiveBuses();
        benchmark::DoNotOptimize(count);
        pre.setAbState(count.soleBusIsOriginal() ? 2u : 1u);
        pre.heartbeat();
    }
}
BENCHMARK(busCountPerBlock)->Arg(1)->Arg(32);

void toneReadPerBlock(benchmark::State& state)
{
    TempRegionFolder temp;
    std::vector<std::unique_ptr<ToneControl>> buses;
    for (int i = 0; i < 32; ++i)
    {
        buses.push_back(std::make_unique<ToneControl>("", true));
        buses.back()->publishConsole(static_cast<std::uint64_t>(100 + i));
    }
    ToneControl pre("", false);
    for (auto _ : state)
        benchmark::DoNotOptimize(pre.read(131));
}
BENCHMARK(toneReadPerBlock);

void telemetryReadPerBlock(benchmark::State& state)
{
    TempRegionFolder temp;
    std::vector<std::unique_ptr<SharedTelemetry>> pres;
    for (int i = 0; i < 128; ++i)
    {
        pres.push_back(std::make_unique<SharedTelemetry>(true, 5));
        pres.back()->write(0.01f * static_cast<float>(i % 100), true);
    }
    SharedTelemetry bus(false, 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(bus.read(millisecondCounter()));
}
BENCHMARK(telemetryReadPerBlock);

void telemetryWritePerBlock(benchmark::State& state)
{
    TempRegionFolder temp;
    SharedTelemetry pre(true, 5);
    float energy = 0.0f;
    for (auto _ : state)
    {
        pre.write(energy, true);
        energy = energy > 1.0f ? 0.0f : energy + 0.001f;
    }
}
BENCHMARK(telemetryWritePerBlock);

/** One maintenance sweep over all 160 directory slots, every one held by a
    live process of another owner (the worst case: one kill(pid, 0) each). */
void maintenanceSweepAllLive(benchmark::State& state)
{
    TempRegionFolder temp;
    Directory view(false, 0);
    auto fill = [](DirectorySlot& s)
    {
        s.ownerToken.store(token::make(1, 7)); // pid 1 is always alive
        s.active.store(1);
    };
    for (auto& s : view.region()->busSlots)
        fill(s);
    for (auto& s : view.region()->preSlots)
        fill(s);
    for (auto _ : state)
        view.reapDeadProcesses();
}
BENCHMARK(maintenanceSweepAllLive)->Unit(benchmark::kMicrosecond);

/** A sweep over 160 live slots owned by `range(0)` running processes (in
    turn), which record their start stamps (`range(1)` 1) or not (0, as an
    owner that does not know the start word, judged by kill alone): the cost
    of telling a live owner from a later process with its id. */
void maintenanceSweepStamped(benchmark::State& state)
{
    TempRegionFolder temp;
    std::vector<std::unique_ptr<test::WorkerProcess>> owners;
    for (int i = 0; i < state.range(0); ++i)
        owners.push_back(std::make_unique<test::WorkerProcess>(std::vector<std::string>{"/bin/sleep", "600"}));

    Directory view(false, 0);
    int next = 0;
    const auto fill = [&](DirectorySlot& s)
    {
        const auto pid = owners[static_cast<std::size_t>(next++ % state.range(0))]->pid();
        const auto owner = token::make(pid, 7);
        s.ownerToken.store(owner);
        s.ownerStart.store(state.range(1) != 0 ? token::startWord(owner, token::processStart(pid).stamp) : 0);
        s.active.store(1);
    };
    for (auto& s : view.region()->busSlots)
        fill(s);
    for (auto& s : view.region()->preSlots)
        fill(s);
    for (auto _ : state)
        if (view.reapDeadProcesses() != 0)
            state.SkipWithError("a live owner was reaped");
}
BENCHMARK(maintenanceSweepStamped)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Args({160, 0})
    ->Args({160, 1})
    ->Unit(benchmark::kMicrosecond);

/** Time from SIGKILL of a process holding directory slots until the
    maintenance thread of this process has freed them. */
void reapLatencyAfterKill(benchmark::State& state)
{
    TempRegionFolder temp;
    Directory view(false, 0);
    auto maintenance = DirectoryMaintenance::obtain();
    if (test::regionWorkerPath().empty())
        state.SkipWithError("the worker program is built with the tests");
    int round = 0;
    for (auto _ : state)
    {
        test::WorkerProcess worker(test::workerCommand(temp, {"member", "9"}));
        if (worker.readLine() != "ready 1")
        {
            state.SkipWithError("worker did not start");
            break;
        }
        // Kill at a different phase of the 200 ms maintenance period each round.
        std::this_thread::sleep_for(std::chrono::milliseconds((round++ * 73) % 200));
        worker.killHard();
        worker.wait();
        const auto killed = std::chrono::steady_clock::now();
        test::eventually([&] { return view.region()->busSlots[0].ownerToken.load() == 0; }, 5000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count());

        ToneControl("", false).reclaimDeadSlots();
        SharedTelemetry(false, 9).reclaimDeadSlots();
    }
}
BENCHMARK(reapLatencyAfterKill)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

/** Cost of the sweep that frees a killed process's directory slots. */
void reapSweepAfterKill(benchmark::State& state)
{
    TempRegionFolder temp;
    Directory view(false, 0);
    if (test::regionWorkerPath().empty())
        state.SkipWithError("the worker program is built with the tests");
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            test::WorkerProcess worker(test::workerCommand(temp, {"member", "9"}));
            worker.readLine();
            worker.killHard();
            worker.wait();
        }
        state.ResumeTiming();
        view.reapDeadProcesses();
    }
}
BENCHMARK(reapSweepAfterKill)->Iterations(20)->Unit(benchmark::kMicrosecond);
} // namespace
