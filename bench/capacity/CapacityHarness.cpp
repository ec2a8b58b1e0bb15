/*
 * Finds how many audio processors two threads can run in real time by adding instances step by
 * step and timing each step. A pool builds and prepares the processors, then two threads share
 * them out by index and process one block of each per period, sleeping until the next deadline.
 * Each thread records its rounds as fractions of the period, and the merged figures give the
 * percentiles that are held against the limit. The pool is kept between steps, so processors carry
 * their state forward, and it is only touched by the main thread while no audio thread runs.
 */
#include "CapacityHarness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace rezazu::bench
{
namespace
{
using Clock = std::chrono::steady_clock;

// Counts only the calling thread's CPU time, so both readings of a difference must be taken on the
// same thread.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// A negative number leaves the thread unpinned.
void pinTo(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The settings are used only if both cores are given. With {5, -1} and cores 2 and 3 allowed, the
// result is {2, 3}, so the 5 is dropped too.
void chooseCpus(const CapacitySettings& settings, int (&cpus)[2])
{
    cpus[0] = settings.cpus[0];
    cpus[1] = settings.cpus[1];
    if (cpus[0] >= 0 && cpus[1] >= 0)
        return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // This runs on the calling thread, which is not pinned here, so one step's pinning does not
    // narrow the next step's choice.
    sched_getaffinity(0, sizeof allowed, &allowed);
    int found = 0;
    for (int c = 0; c < CPU_SETSIZE && found < 2; ++c)
        if (CPU_ISSET(c, &allowed))
            cpus[found++] = c;
}

/** A second of programme per instance: two tones and a little noise, with
    its own phase, so no instance runs on silence. */
juce::AudioBuffer<float> programme(double rate, int index)
{
    juce::AudioBuffer<float> b(2, (int) rate);
    // Seeding from the index makes the noise differ between instances yet repeat from run to run.
    juce::Random random(index + 1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = i / rate + 0.013 * index;
            b.setSample(ch, i,
                        (float) (0.3 * std::sin(6.283185307 * (110.0 + 7.0 * index) * t + ch) +
                                 0.1 * std::sin(6.283185307 * 1900.0 * t)) +
                            0.02f * (random.nextFloat() - 0.5f));
        }
    return b;
}

struct Instance
{
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioBuffer<float> input, buffer;
    int position = 0;
};

// Each thread fills its own Rounds, so no lock is needed; they are read only after both joins.
struct Rounds
{
    std::vector<double> wall, cpu;
    int missed = 0;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // Nearest rank: 10 values at p = 0.99 give ceil(9.9) - 1 = 9, the largest, and 5 values at 0.5
    // give index 2, the middle.
    const size_t at = (size_t) std::min<double>((double) values.size() - 1, std::ceil(p * (double) values.size()) - 1);
    return values[at];
}

/** The instances of one kind, prepared, grown from one step to the next. */
class InstancePool
{
public:
    // Both arguments are kept as references and must outlive the pool. The uncounted companions go
    // in first, so they hold the lowest indices and stay on the same thread at every step.
    InstancePool(const CapacityKind& k, const CapacitySettings& s)
        : kind(k)
        , settings(s)
    {
        for (const auto& make : kind.beside)
            add(make);
    }

    ~InstancePool()
    {
        for (auto& in : instances)
            in.processor->releaseResources();
    }

    InstancePool(const InstancePool&) = delete;
    InstancePool& operator=(const InstancePool&) = delete;

    /** Makes and prepares counted instances until there are `counted`. */
    void growTo(int counted)
    {
        // Companions come on top of the count: one companion and counted = 4 make 5 instances. The
        // pool never shrinks.
        while ((int) instances.size() < (int) kind.beside.size() + counted)
            add(kind.make);
    }

    std::vector<Instance> instances;

private:
    void add(const MakeProcessor& make)
    {
        Instance in;
        in.processor = make();
        in.processor->prepareToPlay(settings.rate, settings.block);
        // The size before the push is this instance's own index, which gives each one a different
        // programme.
        in.input = programme(settings.rate, (int) instances.size());
        in.buffer.setSize(2, settings.block);
        instances.push_back(std::move(in));
    }

    const CapacityKind& kind;
    const CapacitySettings& settings;
};

/** Runs every instance of the pool on the two threads for settings.seconds. */
CapacityStep runRounds(std::vector<Instance>& instances, const CapacitySettings& settings, int counted)
{
    int cpus[2];
    chooseCpus(settings, cpus);
    const double period = settings.block / settings.rate;
    const auto periodTicks = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
    const int warmRounds = (int) std::ceil(settings.warmUp / period);
    const int rounds = warmRounds + (int) std::ceil(settings.seconds / period);
    // The short lead lets both threads start up and pin themselves before their common first
    // round.
    const auto start = Clock::now() + std::chrono::milliseconds(20);
    Rounds results[2];

    auto audioThread = [&](int t)
    {
        pinTo(cpus[t]);
        Rounds& r = results[t];
        juce::MidiBuffer midi;
        auto deadline = start;
        std::this_thread::sleep_until(start);
        for (int round = 0; round < rounds; ++round)
        {
            deadline += periodTicks;
            const auto t0 = Clock::now();
            const double c0 = threadCpuSeconds();
            // Thread 0 takes the even indices and thread 1 the odd ones, so no instance is shared.
            // With 5 instances they carry 3 and 2.
            for (size_t i = (size_t) t; i < instances.size(); i += 2)
            {
                Instance& in = instances[i];
                for (int ch = 0; ch < 2; ++ch)
                    in.buffer.copyFrom(ch, 0, in.input, ch, in.position, settings.block);
                // Wrapping at length minus block keeps the next copy inside the input. With 48000
                // samples and blocks of 256 the modulus is 47744, so 47616 moves on to 128. The
                // input must be longer than one block.
                in.position = (in.position + settings.block) % (in.input.getNumSamples() - settings.block);
                in.processor->processBlock(in.buffer, midi);
            }
            const auto t1 = Clock::now();
            // Warm-up rounds are processed like the others but leave no figures.
            if (round >= warmRounds)
            {
                r.wall.push_back(std::chrono::duration<double>(t1 - t0).count() / period);
                r.cpu.push_back((threadCpuSeconds() - c0) / period);
                if (t1 > deadline)
                    ++r.missed;
            }
            // A round that overran starts the next one at once; rounds that
            // could not start in their period are skipped, as a host would.
            while (deadline + periodTicks < Clock::now())
                deadline += periodTicks;
            // After a round that ends 2.5 periods late, the loop above moves the deadline on by 2
            // periods; that is already past, so this returns at once.
            std::this_thread::sleep_until(deadline);
        }
    };

    std::thread first(audioThread, 0);
    std::thread second(audioThread, 1);
    first.join();
    second.join();

    std::vector<double> wall(results[0].wall), cpu(results[0].cpu);
    wall.insert(wall.end(), results[1].wall.begin(), results[1].wall.end());
    cpu.insert(cpu.end(), results[1].cpu.begin(), results[1].cpu.end());
    // Both threads record equally many rounds, so half of cpu.size() is the round count. If the
    // threads average 0.6 and 0.4 of a period with 5 instances, the result is 1000 * 1.0 / 5 = 200
    // ms each.
    double cpuTotal = 0;
    for (double c : cpu)
        cpuTotal += c;

    CapacityStep step;
    step.instances = counted;
    step.p50Wall = percentile(wall, 0.5);
    step.p99Wall = percentile(wall, 0.99);
    step.p99Cpu = percentile(cpu, 0.99);
    // Each round's CPU fraction of a period summed over rounds and threads,
    // per instance: CPU seconds per second of audio.
    step.cpuMsPerSecond =
        cpu.empty() ? 0.0 : 1000.0 * cpuTotal / ((double) cpu.size() / 2.0) / (double) instances.size();
    step.missed = results[0].missed + results[1].missed;
    return step;
}
} // namespace

CapacityStep runInstances(const CapacityKind& kind, const CapacitySettings& settings, int count)
{
    InstancePool pool(kind, settings);
    pool.growTo(count);
    return runRounds(pool.instances, settings, count);
}

CapacityResult measureCapacity(const CapacityKind& kind, const CapacitySettings& settings)
{
    CapacityResult result;
    InstancePool pool(kind, settings);
    // A step below 1 would keep the loop from advancing.
    const int step = std::max(1, kind.step);
    for (int n = step; n <= settings.maxInstances; n += step)
    {
        pool.growTo(n);
        const CapacityStep measured = runRounds(pool.instances, settings, n);
        result.steps.push_back(measured);
        const bool wallOk = measured.p99Wall < settings.limit;
        const bool cpuOk = measured.p99Cpu < settings.limit;
        // A step counts only if the one before it did, starting from 0. With steps of 4, passing
        // at 4 and 8, failing at 12 and passing at 16 leaves the capacity at 8.
        if (wallOk && result.byWall == n - step)
            result.byWall = n;
        if (cpuOk && result.byCpu == n - step)
            result.byCpu = n;
        // The search goes on while either measure still passes, so the CPU capacity can rise
        // beyond the wall-clock one.
        if (!wallOk && !cpuOk)
            break;
    }
    return result;
}
} // namespace rezazu::bench
