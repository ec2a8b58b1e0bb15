// How many PREs fit in real time beside one BUS: K PRE instances in NORMAL
// and one BUS in HIGH, on two audio threads pinned to two cores, at 48 kHz
// with 256-frame blocks and a continuous programme. A round is one block of
// every instance, the instances split between the threads; K is in real time
// while the 99th-percentile round stays under 70 % of the block period (the
// margin a host's deadline leaves). K grows in steps of 4 until it fails.
//
// Counters: pre_instances (the largest K in real time), p99_at_capacity (the
// round's 99th percentile at that K, as a fraction of the period),
// pre_cpu_ms_per_s (CPU per PRE per second of audio at that K). Each step is
// printed to standard error.
//
// REZAZU_CAPACITY_CPUS=a,b picks the two cores; by default the first two the
// process may use. Console regions go to a private temporary folder.
#include "PreBenchSupport.h"
#include "bus/processor/PluginProcessor.h"
#include "console/SharedRegion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
using namespace rezazu::bench;
using Clock = std::chrono::steady_clock;

constexpr int block = 256;
constexpr double period = block / preRate;
constexpr int warmRounds = 60;
constexpr int measuredRounds = 400;

std::array<int, 2> chosenCpus()
{
    std::array<int, 2> cpus{-1, -1};
    if (const char* text = std::getenv("REZAZU_CAPACITY_CPUS"))
        std::sscanf(text, "%d,%d", &cpus[0], &cpus[1]);
    if (cpus[0] >= 0 && cpus[1] >= 0)
        return cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    int found = 0;
    for (int c = 0; c < CPU_SETSIZE && found < 2; ++c)
        if (CPU_ISSET(c, &set))
            cpus[(size_t) found++] = c;
    return cpus;
}

/** One instance with its own block buffer and place in the programme. */
struct Instance
{
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioBuffer<float> buffer{2, block};
    int position = 0;

    void runBlock(const juce::AudioBuffer<float>& programme, juce::MidiBuffer& midi)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, programme, ch, position, block);
        position = (position + block) % (programme.getNumSamples() - block);
        processor->processBlock(buffer, midi);
    }
};

struct Step
{
    int pres = 0;
    double p50 = 0, p99 = 0; // round time, fraction of the period
    double cpuMsPerPre = 0;  // CPU ms per PRE per second of audio
};

/** Runs the instances on two pinned threads; returns the round statistics. */
Step measure(std::vector<Instance>& instances, const juce::AudioBuffer<float>& programme, int pres)
{
    const auto cpus = chosenCpus();
    std::vector<double> roundSeconds;
    roundSeconds.reserve(measuredRounds);
    std::array<double, 2> threadSeconds{};
    std::array<double, 2> cpuSeconds{};
    std::array<Clock::time_point, 2> finished{};
    Clock::time_point roundStart;
    int round = 0;

    std::barrier sync(
        2,
        [&]() noexcept
        {
            // Both threads are done with the round (or about to start the first).
            if (round > 0 && round > warmRounds)
                roundSeconds.push_back(
                    std::chrono::duration<double>(std::max(finished[0], finished[1]) - roundStart).count());
            ++round;
            roundStart = Clock::now();
        });

    auto worker = [&](int index)
    {
        if (cpus[(size_t) index] >= 0)
        {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpus[(size_t) index], &set);
            pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
        }
        juce::MidiBuffer midi;
        sync.arrive_and_wait();
        for (int r = 0; r < warmRounds + measuredRounds; ++r)
        {
            timespec before{}, after{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
            for (size_t i = (size_t) index; i < instances.size(); i += 2)
                instances[i].runBlock(programme, midi);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
            finished[(size_t) index] = Clock::now();
            if (r >= warmRounds)
                cpuSeconds[(size_t) index] +=
                    (double) (after.tv_sec - before.tv_sec) + 1.0e-9 * (double) (after.tv_nsec - before.tv_nsec);
            sync.arrive_and_wait();
        }
        threadSeconds[(size_t) index] = 0;
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();

    std::sort(roundSeconds.begin(), roundSeconds.end());
    Step s;
    s.pres = pres;
    s.p50 = roundSeconds[roundSeconds.size() / 2] / period;
    s.p99 = roundSeconds[(size_t) (0.99 * (double) (roundSeconds.size() - 1))] / period;
    // CPU of all instances, less the BUS's share as one more instance.
    const double audioSeconds = measuredRounds * period;
    s.cpuMsPerPre = 1000.0 * (cpuSeconds[0] + cpuSeconds[1]) / audioSeconds / (double) (pres + 1);
    return s;
}

void BM_PreCapacityBesideOneBus(benchmark::State& state)
{
    const auto programme = preProgramme((int) (4 * preRate));
    int capacity = 0;
    Step atCapacity;
    for (auto _ : state)
    {
        std::vector<Instance> instances;
        {
            auto bus = std::make_unique<DuzavuRevAudioProcessor>();
            auto* q = bus->parameters.getParameter("realtimeQuality");
            q->setValueNotifyingHost(q->convertTo0to1(2.0f)); // HIGH
            bus->prepareToPlay(preRate, block);
            instances.push_back({std::move(bus)});
        }
        for (int pres = 4; pres <= 128; pres += 4)
        {
            while ((int) instances.size() < pres + 1)
            {
                auto pre = std::make_unique<RozuraZurAudioProcessor>();
                setPreQuality(*pre, 1); // NORMAL
                pre->prepareToPlay(preRate, block);
                Instance instance{std::move(pre)};
                instance.position = (int) (instances.size() * 997) % (programme.getNumSamples() / 2);
                instances.push_back(std::move(instance));
            }
            const auto step = measure(instances, programme, pres);
            std::fprintf(stderr, "PRE x %d + BUS HIGH: round p50 %.3f p99 %.3f of the period, %.2f ms CPU/s per PRE\n",
                         pres, step.p50, step.p99, step.cpuMsPerPre);
            if (step.p99 >= 0.7)
                break;
            capacity = pres;
            atCapacity = step;
        }
    }
    state.counters["pre_instances"] = capacity;
    state.counters["p99_at_capacity"] = atCapacity.p99;
    state.counters["pre_cpu_ms_per_s"] = atCapacity.cpuMsPerPre;
}
BENCHMARK(BM_PreCapacityBesideOneBus)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::createTempFile("pre-capacity-regions");
    folder.createDirectory();
    chmod(folder.getFullPathName().toRawUTF8(), 0700);
    rezazu::region::setFolderForTesting(folder.getFullPathName().toStdString());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    folder.deleteRecursively();
    return 0;
}
