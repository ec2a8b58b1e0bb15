// The whole PRE processor as a host runs it: CPU time per second of stereo
// audio at 48 kHz for each quality and host block size, NORMAL against the
// NORMAL model alone on the same input in the same run, the cost of silence,
// prepareToPlay of the first and of a further instance, and the resident
// memory one more prepared instance adds.
//
// Console regions go to a private temporary folder.
#include "ModelResources.h"
#include "PreBenchSupport.h"
#include "host/ParsedModelCache.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>

namespace
{
using namespace rezazu::bench;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* qualityName(int quality)
{
    return quality == 0 ? "ECO" : (quality == 1 ? "NORMAL" : "HIGH");
}

/** One second of programme through the default chain; range(0) = quality
    (0 ECO, 1 NORMAL, 2 HIGH), range(1) = host block size. The time per
    iteration is the CPU time per second of audio. */
void BM_PreSecondOfAudio(benchmark::State& state)
{
    const int quality = (int) state.range(0);
    const int block = (int) state.range(1);
    RozuraZurAudioProcessor p;
    setPreQuality(p, quality);
    p.prepareToPlay(preRate, block);
    const auto input = preProgramme((int) preRate);
    juce::AudioBuffer<float> buffer(2, block);
    runBlocks(p, input, buffer, block); // past the blend's fade-in
    for (auto _ : state)
    {
        runBlocks(p, input, buffer, block);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["x_realtime"] = benchmark::Counter((double) state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(qualityName(quality)) + ", block " + std::to_string(block));
}
BENCHMARK(BM_PreSecondOfAudio)
    ->ArgsProduct({{0, 1, 2}, {64, 256, 4096}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

/** One second of programme through each character (range(0), the choice
    index) in ECO and NORMAL (range(1)) at block 256, with the low cut on at
    80 Hz: the tone filters and the side path differ by character. */
void BM_PreSecondByCharacter(benchmark::State& state)
{
    const int character = (int) state.range(0);
    const int quality = (int) state.range(1);
    RozuraZurAudioProcessor p;
    setPreQuality(p, quality);
    setPreParameter(p, "model", (float) character);
    setPreParameter(p, "lowcutenabled", 1.0f);
    setPreParameter(p, "lowcutfreq", 80.0f);
    p.prepareToPlay(preRate, 256);
    const auto input = preProgramme((int) preRate);
    juce::AudioBuffer<float> buffer(2, 256);
    runBlocks(p, input, buffer, 256);
    for (auto _ : state)
    {
        runBlocks(p, input, buffer, 256);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    static const char* names[] = {"12", "TR", "GR", "P1", "73", "25", "RED", "4K"};
    state.SetLabel(std::string(names[character]) + ", " + qualityName(quality));
}
BENCHMARK(BM_PreSecondByCharacter)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

/** In the same run: the PRE in NORMAL, the NORMAL model of its character
    alone (both channels, the same programme, the same blocks), and the PRE
    on digital silence after its tail. Counters: the three costs in ms per
    second of audio and the ratios the targets are stated in. */
void BM_PreNormalAgainstModelAndSilence(benchmark::State& state)
{
    const int block = (int) state.range(0);
    RozuraZurAudioProcessor p;
    setPreQuality(p, 1);
    p.prepareToPlay(preRate, block);
    RozuraZurAudioProcessor quiet;
    setPreQuality(quiet, 1);
    quiet.prepareToPlay(preRate, block);

    rezazu::PreampNamModel model;
    const auto text = rezazu::resources::findModel("Api512Normal48.nam");
    model.prepare(preRate, block, text.data(), text.size(), "API 512c", 48000.0, 1.0);
    model.centreIdleOutput();

    const auto input = preProgramme((int) preRate);
    juce::AudioBuffer<float> silence(2, (int) preRate);
    silence.clear();
    juce::AudioBuffer<float> buffer(2, block);
    runBlocks(p, input, buffer, block);
    runBlocks(quiet, input, buffer, block);
    runBlocks(quiet, silence, buffer, block); // the tail and the neural hold run out

    double whole = 0.0, alone = 0.0, idle = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        runBlocks(p, input, buffer, block);
        whole += secondsSince(start);

        start = Clock::now();
        for (int pos = 0; pos < input.getNumSamples(); pos += block)
        {
            const int n = juce::jmin(block, input.getNumSamples() - pos);
            buffer.setSize(2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, input, ch, pos, n);
            model.processInPlace(buffer, 2);
        }
        alone += secondsSince(start);

        start = Clock::now();
        runBlocks(quiet, silence, buffer, block);
        idle += secondsSince(start);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double n = (double) state.iterations();
    state.counters["normal_ms"] = 1000.0 * whole / n;
    state.counters["model_alone_ms"] = 1000.0 * alone / n;
    state.counters["silence_ms"] = 1000.0 * idle / n;
    state.counters["normal_over_model"] = whole / alone;
    state.counters["silence_over_normal"] = idle / whole;
    state.SetLabel("block " + std::to_string(block));
}
BENCHMARK(BM_PreNormalAgainstModelAndSilence)->Arg(64)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

/** prepareToPlay of the first PRE of a process (nothing parsed or shared
    yet) and of a further PRE while another one lives, at 48 kHz. */
void BM_PrePrepareFirstAndFurther(benchmark::State& state)
{
    const bool further = state.range(0) != 0;
    std::unique_ptr<RozuraZurAudioProcessor> other;
    if (further)
    {
        other = std::make_unique<RozuraZurAudioProcessor>();
        other->prepareToPlay(preRate, 512);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!further)
            rezazu::ParsedModelCache::clear();
        auto p = std::make_unique<RozuraZurAudioProcessor>();
        state.ResumeTiming();
        p->prepareToPlay(preRate, 512);
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    state.SetLabel(further ? "a further PRE" : "the first PRE");
}
BENCHMARK(BM_PrePrepareFirstAndFurther)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

/** Resident memory added by one more constructed and prepared stereo PRE at
    48 kHz (a first instance stays alive, as in a host), by host block size. */
void BM_PreInstanceResidentMemory(benchmark::State& state)
{
    const int block = (int) state.range(0);
    RozuraZurAudioProcessor warm;
    warm.prepareToPlay(preRate, block);
    long added = 0;
    double heap = 0.0;
    for (auto _ : state)
    {
        const long before = residentKiB();
        const auto heapBefore = mallinfo2();
        auto p = std::make_unique<RozuraZurAudioProcessor>();
        p->prepareToPlay(preRate, block);
        juce::AudioBuffer<float> buffer(2, block);
        runBlocks(*p, preProgramme(4800), buffer, block);
        added = residentKiB() - before;
        const auto heapAfter = mallinfo2();
        heap = (double) ((heapAfter.uordblks + heapAfter.hblkhd) - (heapBefore.uordblks + heapBefore.hblkhd)) / 1024.0;
        benchmark::DoNotOptimize(p.get());
    }
    // Resident growth is exact only in a fresh process (run this benchmark
    // alone, one block size at a time); the heap in use is exact always.
    state.counters["resident_KiB"] = (double) added;
    state.counters["heap_KiB"] = heap;
    state.SetLabel("block " + std::to_string(block));
}
BENCHMARK(BM_PreInstanceResidentMemory)->Arg(128)->Arg(512)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return rezazu::bench::runPreBenchmarks(argc, argv, "pre-bench-regions");
}
