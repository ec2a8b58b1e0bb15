// CPU cost of the BUS output stage, loudness, console load and gain match, per
// second of stereo audio at 48 kHz, processed in 10 ms sub-blocks as the main
// block runs them. The "audio_s" counter reports seconds of audio per second
// of CPU (real-time factor).
#include "bus/dsp/ConsoleLoad.h"
#include "bus/dsp/GainMatch.h"
#include "bus/dsp/OutputStage.h"
#include "bus/dsp/KWeighting.h"
#include "bus/dsp/LoudnessMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace rezazu::bus;
using namespace rezazu::dsp;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int oneSecond = 48000;
constexpr int subBlock = 480;

struct Programme
{
    std::vector<float> left, right;

    Programme() : left(oneSecond), right(oneSecond)
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (int i = 0; i < oneSecond; ++i)
        {
            left[(size_t) i] = 0.3f * std::sin(0.05f * (float) i) + noise(rng);
            right[(size_t) i] = 0.3f * std::sin(0.07f * (float) i) + noise(rng);
        }
    }
};

void reportPerSecondOfAudio(benchmark::State& state)
{
    state.counters["audio_s"] = benchmark::Counter((double) state.iterations(), benchmark::Counter::kIsRate);
}

/** Weighting plus windows and histogram: one second of stereo audio. */
void BM_Loudness(benchmark::State& state)
{
    Programme p;
    KWeighting weighting;
    weighting.prepare(sampleRate);
    LoudnessMeter meter;
    meter.prepare(sampleRate);
    for (auto _ : state)
    {
        for (int i = 0; i < oneSecond; ++i)
        {
            const float kl = weighting.processSample(0, p.left[(size_t) i]);
            const float kr = weighting.processSample(1, p.right[(size_t) i]);
            meter.push((double) kl * kl + (double) kr * kr);
            if ((i + 1) % subBlock == 0)
                benchmark::DoNotOptimize(meter.momentary() + meter.shortTerm() + meter.integrated());
        }
    }
    reportPerSecondOfAudio(state);
}
BENCHMARK(BM_Loudness)->Unit(benchmark::kMicrosecond);

/** The whole output stage (gain, guard, every meter, loudness) in 10 ms sub-blocks. */
void BM_OutputStage(benchmark::State& state)
{
    Programme p;
    OutputStage stage;
    stage.prepare(sampleRate, -1.0f);
    auto left = p.left, right = p.right;
    for (auto _ : state)
    {
        for (int start = 0; start < oneSecond; start += subBlock)
        {
            const InputLevels input { 0.5f, 0.5f, 0.5f, 10.0, 10.0 };
            const auto& r = stage.process(left.data() + start, right.data() + start, subBlock, -1.0f, input, false);
            benchmark::DoNotOptimize(r.loudnessIntegrated);
        }
        benchmark::ClobberMemory();
    }
    reportPerSecondOfAudio(state);
}
BENCHMARK(BM_OutputStage)->Unit(benchmark::kMicrosecond);

/** The bypass meters (input levels, output meters and loudness, nothing written). */
void BM_BypassMeters(benchmark::State& state)
{
    Programme p;
    OutputStage stage;
    stage.prepare(sampleRate, 0.0f);
    for (auto _ : state)
        for (int start = 0; start < oneSecond; start += subBlock)
        {
            const auto& r = stage.measureBypass(p.left.data() + start, p.right.data() + start,
                                                p.right.data() + start, p.left.data() + start, subBlock, false);
            benchmark::DoNotOptimize(r.loudnessMomentary);
        }
    reportPerSecondOfAudio(state);
}
BENCHMARK(BM_BypassMeters)->Unit(benchmark::kMicrosecond);

/** Input analysis, activity, link and character smoothing. */
void BM_ConsoleLoad(benchmark::State& state)
{
    Programme p;
    ConsoleLoad stage;
    stage.prepare(sampleRate, 0.0f);
    for (auto _ : state)
        for (int start = 0; start < oneSecond; start += subBlock)
        {
            const auto levels = stage.analyseInput(p.left.data() + start, p.right.data() + start, subBlock);
            stage.setLink(0.3f, subBlock);
            benchmark::DoNotOptimize(stage.updateActivity(0.5f));
            benchmark::DoNotOptimize(stage.smoothCharacter(1.0f, subBlock));
            benchmark::DoNotOptimize(levels.energyLeft);
        }
    reportPerSecondOfAudio(state);
}
BENCHMARK(BM_ConsoleLoad)->Unit(benchmark::kMicrosecond);

/** A running gain-match measurement (it never completes: the switch is
    pressed again every second). */
void BM_GainMatch(benchmark::State& state)
{
    Programme p;
    GainMatch stage;
    stage.prepare(sampleRate);
    for (auto _ : state)
    {
        stage.setSwitch(false);
        stage.setSwitch(true);
        for (int start = 0; start < oneSecond; start += subBlock)
            benchmark::DoNotOptimize(
                stage.measure(p.left.data() + start, p.right.data() + start, subBlock, 12.0, 0.0f));
    }
    reportPerSecondOfAudio(state);
}
BENCHMARK(BM_GainMatch)->Unit(benchmark::kMicrosecond);
} // namespace
