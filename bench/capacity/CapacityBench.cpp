// Instances per process in real time (see CapacityHarness.h): for each
// processor kind, the largest number of instances two pinned audio threads
// carry at 48 kHz with 256-frame blocks while the 99th-percentile round stays
// under 70 % of the block period; and for the mixed set, the largest number K
// of PREs in NORMAL beside one BUS in HIGH (K in steps of 4).
//
// Counters: instances (the capacity N or K by wall-clock round time, what a host's
// deadline sees), instances_cpu (by the threads' CPU time, which other
// programs on a shared machine do not inflate), p99_at_capacity (fraction of
// the period), cpu_ms_per_s (CPU per instance per second of audio at the
// capacity, every instance running counted). Each step is also printed to
// standard error. --benchmark_filter=PRE_NORMAL+BUS picks one set.
//
// REZAZU_CAPACITY_CPUS=a,b picks the two cores; by default the first two the
// process may use. Console regions go to a private temporary folder.

#include "CapacityHarness.h"
#include "bus/processor/PluginProcessor.h"
#include "pre/processor/PluginProcessor.h"
#include "support/PrivateRegionFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using rezazu::bench::CapacityKind;

std::unique_ptr<juce::AudioProcessor> busNormal()
{
    return rezazu::bench::makeWith<DuzavuRevAudioProcessor>({{"realtimeQuality", 1.0f}});
}

std::unique_ptr<juce::AudioProcessor> busHigh()
{
    return rezazu::bench::makeWith<DuzavuRevAudioProcessor>({{"realtimeQuality", 2.0f}});
}

std::unique_ptr<juce::AudioProcessor> preNormal()
{
    return rezazu::bench::makeWith<RozuraZurAudioProcessor>({{"eco", 0.0f}, {"realtimeQuality", 0.0f}});
}

/** The processor kinds and the mixed set measured. */
std::vector<CapacityKind> kinds()
{
    return {
        {"BUS_NORMAL", busNormal},
        {"PRE_NORMAL", preNormal},
        {"PRE_NORMAL+BUS_HIGH", preNormal, {busHigh}, 4},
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
