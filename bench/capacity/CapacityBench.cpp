// Instances per process in real time (see CapacityHarness.h): for each
// processor kind, the largest number of instances two pinned audio threads
// carry at 48 kHz with 256-frame blocks while the 99th-percentile round stays
// under 70 % of the block period.
//
// Counters: instances (the capacity by wall-clock round time, what a host's
// deadline sees), instances_cpu (by the threads' CPU time, which other
// programs on a shared machine do not inflate), p99_at_capacity (fraction of
// the period), cpu_ms_per_s (CPU per instance per second of audio at the
// capacity). Each step is also printed to standard error.
//
// REZAZU_CAPACITY_CPUS=a,b picks the two cores; by default the first two the
// process may use. Console regions go to a private temporary folder.

#include "CapacityHarness.h"
#include "bus/processor/PluginProcessor.h"
#include "support/PrivateRegionFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using rezazu::bench::CapacityKind;

/** The processor kinds measured; one line per kind, e.g. for the PRE:
    {"PRE_NORMAL", [] { return makeWith<RozuraZurAudioProcessor>({{"<quality ID>", 1.0f}}); }}
    with its processor header included. */
std::vector<CapacityKind> kinds()
{
    using rezazu::bench::makeWith;
    return {
        {"BUS_NORMAL",
         [] {
             return makeWith<DuzavuRevAudioProcessor>({{"realtimeQuality", 1.0f}});
         }},
    };
}

rezazu::bench::CapacitySettings settingsFromEnvironment()
{
    rezazu::bench::CapacitySettings s;
    if (const char* cpus = std::getenv("REZAZU_CAPACITY_CPUS"))
        std::sscanf(cpus, "%d,%d", &s.cpus[0], &s.cpus[1]);
    return s;
}

void runKind(benchmark::State& state, const CapacityKind& kind)
{
    const auto settings = settingsFromEnvironment();
    rezazu::bench::CapacityResult result;
    for (auto _ : state)
        result = rezazu::bench::measureCapacity(kind, settings);

    const rezazu::bench::CapacityStep* atCapacity = nullptr;
    for (const auto& step : result.steps)
    {
        std::fprintf(stderr, "%s N=%d p50 %.3f p99 %.3f cpu p99 %.3f (of the period), %.1f ms CPU/s each, %d late\n",
                     kind.name.c_str(), step.instances, step.p50Wall, step.p99Wall, step.p99Cpu, step.cpuMsPerSecond,
                     step.missed);
        if (step.instances == result.byWall)
            atCapacity = &step;
    }
    state.counters["instances"] = result.byWall;
    state.counters["instances_cpu"] = result.byCpu;
    if (atCapacity != nullptr)
    {
        state.counters["p99_at_capacity"] = atCapacity->p99Wall;
        state.counters["cpu_ms_per_s"] = atCapacity->cpuMsPerSecond;
    }
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const rezazu::bench::PrivateRegionFolder regions("capacity-bench-regions");

    for (const auto& kind : kinds())
        benchmark::RegisterBenchmark(("BM_Capacity/" + kind.name + "/block:256").c_str(),
                                     [kind](benchmark::State& state) { runKind(state, kind); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
