// How many PREs fit in real time beside one BUS: K PRE instances in NORMAL
// and one BUS in HIGH, on two audio threads pinned to two cores, at 48 kHz
// with 256-frame blocks and a continuous programme. A round is one block of
// every instance, the instances split between the threads; K is in real time
// while the 99th-percentile round stays under 70 % of the block period (the
// margin a host's deadline leaves). K grows in steps of 4 until it fails.
//
// Counters: pre_instances (the largest K in real time by the wall clock),
// pre_instances_cpu (the same by the busier thread's CPU time per round, which
// other programs on a shared machine do not inflate), p99_at_capacity (the
// round's 99th percentile at that K, as a fraction of the period),
// cpu_ms_per_s_per_instance. Each step is printed to standard error.
//
// REZAZU_CAPACITY_CPUS=a,b picks the two cores; by default the first two the
// process may use. Console regions go to a private temporary folder.
#include "PreBenchSupport.h"
#include "bus/processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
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
    double p50 = 0, p99 = 0;     // round time by the wall clock, fraction of the period
    double p99Cpu = 0;           // the busier thread's CPU time per round, fraction of the period
    double cpuMsPerInstance = 0; // CPU ms per instance per second of audio
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[(size_t) (p * (double) (values.size() - 1))];
}

/** Runs the instances on two pinned threads; returns the round statistics. */
Step measure(std::vector<Instance>& instances, const juce::AudioBuffer<float>& programme, int pres)
{
    const auto cpus = chosenCpus();
    std::vector<double> roundSeconds;
    roundSeconds.reserve(measuredRounds);
    std::array<std::vector<double>, 2> roundCpu;
    for (auto& v : roundCpu)
        v.reserve(measuredRounds);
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
            {
                const double cpu =
                    (double) (after.tv_sec - before.tv_sec) + 1.0e-9 * (double) (after.tv_nsec - before.tv_nsec);
                cpuSeconds[(size_t) index] += cpu;
                roundCpu[(size_t) index].push_back(cpu);
            }
            sync.arrive_and_wait();
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();

    std::vector<double> busier(roundCpu[0].size());
    for (size_t r = 0; r < busier.size(); ++r)
        busier[r] = std::max(roundCpu[0][r], roundCpu[1][r]);
    Step s;
    s.pres = pres;
    s.p50 = percentile(roundSeconds, 0.5) / period;
    s.p99 = percentile(roundSeconds, 0.99) / period;
    s.p99Cpu = percentile(busier, 0.99) / period;
    const double audioSeconds = measuredRounds * period;
    s.cpuMsPerInstance = 1000.0 * (cpuSeconds[0] + cpuSeconds[1]) / audioSeconds / (double) (pres + 1);
    return s;
}

void BM_PreCapacityBesideOneBus(benchmark::State& state)
{
    const auto programme = preProgramme((int) (4 * preRate));
    int byWall = 0, byCpu = 0;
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
            std::fprintf(stderr,
                         "PRE x %d + BUS HIGH: round p50 %.3f p99 %.3f, CPU p99 %.3f of the period; %.2f ms CPU/s per "
                         "instance\n",
                         pres, step.p50, step.p99, step.p99Cpu, step.cpuMsPerInstance);
            if (step.p99 < 0.7)
            {
                byWall = pres;
                atCapacity = step;
            }
            if (step.p99Cpu < 0.7)
                byCpu = pres;
            else
                break;
        }
    }
    // By the wall clock (what a host's deadline sees) and by the threads' CPU
    // time (which other programs on a shared machine do not inflate).
    state.counters["pre_instances"] = byWall;
    state.counters["pre_instances_cpu"] = byCpu;
    state.counters["p99_at_capacity"] = atCapacity.p99;
    state.counters["cpu_ms_per_s_per_instance"] = atCapacity.cpuMsPerInstance;
}
BENCHMARK(BM_PreCapacityBesideOneBus)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    return rezazu::bench::runPreBenchmarks(argc, argv, "pre-capacity-regions");
}
