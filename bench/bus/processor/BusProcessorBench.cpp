// The whole BUS processor as a host runs it: CPU time per second of stereo
// audio at 48 kHz for each quality and host block size, the cost of
// prepareToPlay on a fresh instance and on a re-prepare, and the memory one
// more prepared instance adds.
//
// Console regions go to a private temporary folder.
#include "bus/processor/PluginProcessor.h"
#include "support/PrivateRegionFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> signal(int numSamples)
{
    juce::AudioBuffer<float> b(2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(ch, i, (float) (0.2 * std::sin(0.013 * i + ch) + 0.1 * std::sin(0.31 * i)));
    return b;
}

void setParameter(DuzavuRevAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** One second of audio through the default chain; range(0) = quality
    (0 ECO, 1 NORMAL, 2 HIGH), range(1) = host block size. Reports the CPU
    seconds per second of audio (the time per iteration) and the real-time
    factor. */
void BM_BusSecondOfAudio(benchmark::State& state)
{
    const int quality = (int) state.range(0);
    const int block = (int) state.range(1);
    DuzavuRevAudioProcessor p;
    setParameter(p, "realtimeQuality", (float) quality);
    p.prepareToPlay(rate, block);
    const auto input = signal((int) rate);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // The whole second: a last, shorter block as a host sends it.
        for (int pos = 0; pos < input.getNumSamples(); pos += block)
        {
            const int n = juce::jmin(block, input.getNumSamples() - pos);
            buffer.setSize(2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, input, ch, pos, n);
            p.processBlock(buffer, midi);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // Each iteration is one second of audio: the time per iteration is the
    // CPU time per second of audio, and this rate is the real-time factor.
    state.counters["x_realtime"] = benchmark::Counter((double) state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(juce::String(quality == 0   ? "ECO"
                                : quality == 1 ? "NORMAL"
                                               : "HIGH")
                       .toStdString() +
                   ", block " + std::to_string(block));
}
BENCHMARK(BM_BusSecondOfAudio)
    ->ArgsProduct({{0, 1, 2}, {64, 256, 512, 4096}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

/** Several NORMAL instances in one process, as a host runs the tracks of a
    session: one 256-frame block of each instance in turn, one second of
    audio per instance per iteration. cpu_s_per_instance_s is the CPU time
    per instance per second of audio; against one instance alone it shows
    what the instances cost each other in caches. range(0) = instances. */
void BM_BusInstancesInOneProcess(benchmark::State& state)
{
    const int count = (int) state.range(0);
    constexpr int block = 256;
    std::vector<std::unique_ptr<DuzavuRevAudioProcessor>> instances;
    std::vector<juce::AudioBuffer<float>> inputs;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back(std::make_unique<DuzavuRevAudioProcessor>());
        setParameter(*instances.back(), "realtimeQuality", 1.0f);
        instances.back()->prepareToPlay(rate, block);
        auto input = signal((int) rate);
        input.applyGain(1.0f - 0.02f * (float) i); // not all the same
        inputs.push_back(std::move(input));
    }
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int pos = 0; pos + block <= (int) rate; pos += block)
            for (int i = 0; i < count; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom(ch, 0, inputs[(size_t) i], ch, pos, block);
                instances[(size_t) i]->processBlock(buffer, midi);
            }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["cpu_s_per_instance_s"] =
        benchmark::Counter((double) count * (double) ((int) rate / block * block) / rate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BusInstancesInOneProcess)->Arg(1)->Arg(4)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

/** prepareToPlay on an instance that was prepared before (same rate, same
    block size): models, impulse response and buffers are kept, the state is
    cleared. */
void BM_BusRePrepareToPlay(benchmark::State& state)
{
    DuzavuRevAudioProcessor p;
    p.prepareToPlay(rate, (int) state.range(0));
    for (auto _ : state)
        p.prepareToPlay(rate, (int) state.range(0));
}
BENCHMARK(BM_BusRePrepareToPlay)->Arg(512)->Unit(benchmark::kMillisecond);

/** The first prepareToPlay of a newly constructed instance, as when a host
    adds the plug-in (construction and destruction are not timed). Earlier
    instances of the process have come and gone, as in a host session. */
void BM_BusFreshPrepareToPlay(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<DuzavuRevAudioProcessor>();
        state.ResumeTiming();
        p->prepareToPlay(rate, (int) state.range(0));
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BusFreshPrepareToPlay)->Arg(512)->Unit(benchmark::kMillisecond);

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long heapKiB()
{
    return (long) (mallinfo2().uordblks / 1024);
}

/** Resident memory (and heap in use) one more constructed and prepared
    instance adds to a process that already runs some: the shared model data
    of the bundle counted once, as in a host. Every instance stays alive to
    the end of the program and freed memory is returned to the system before
    each measurement, so no measurement reuses memory that something earlier
    freed and each repetition measures one more real instance. */
void BM_BusInstanceResidentMemory(benchmark::State& state)
{
    static std::vector<std::unique_ptr<DuzavuRevAudioProcessor>> alive;
    if (alive.empty())
    {
        // A first instance maps the embedded data and the process-wide parts.
        alive.push_back(std::make_unique<DuzavuRevAudioProcessor>());
        alive.back()->prepareToPlay(rate, 512);
    }
    long added = 0, heap = 0;
    for (auto _ : state)
    {
        // Memory that earlier benchmarks of this program freed would be
        // reused without adding to the resident set: give it back first.
        malloc_trim(0);
        const long before = residentKiB();
        const long heapBefore = heapKiB();
        alive.push_back(std::make_unique<DuzavuRevAudioProcessor>());
        alive.back()->prepareToPlay(rate, 512);
        added = residentKiB() - before;
        heap = heapKiB() - heapBefore;
    }
    state.counters["resident_KiB"] = (double) added;
    state.counters["heap_KiB"] = (double) heap;
    state.counters["instances"] = (double) alive.size();
}
BENCHMARK(BM_BusInstanceResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const rezazu::bench::PrivateRegionFolder regions("bus-bench-regions");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
