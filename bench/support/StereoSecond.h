#pragma once

// One second of stereo programme at 48 kHz and a loop that runs a stage over
// it block by block: the iteration time is then the CPU time per second of
// audio. Shared by the processors' DSP benchmarks.

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

namespace rezazu::bench
{
inline constexpr double secondRate = 48000.0;

/** A low tone on the left and a high one on the right, each with a little
    noise; `level` scales both (1 gives peaks of about -5 dBFS), `swell` adds
    a slow 1.3 Hz swell of +-40 %. */
inline juce::AudioBuffer<float> stereoSecond(float level = 1.0f, bool swell = false)
{
    juce::AudioBuffer<float> b(2, (int) secondRate);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / secondRate;
        const float s = swell ? (float) (0.6 + 0.4 * std::sin(6.283185307 * 1.3 * t)) : 1.0f;
        b.setSample(0, i, level * s * ((float) (0.5 * std::sin(6.283185307 * 110.0 * t)) + noise(rng)));
        b.setSample(1, i, level * s * ((float) (0.4 * std::sin(6.283185307 * 2300.0 * t)) + noise(rng)));
    }
    return b;
}

/** Runs process(block) over a fresh copy of `source` in blocks of
    `blockSize` per iteration, and reports the audio seconds per second;
    `rate` is the source's sample rate. */
template <typename Process>
void runSecond(benchmark::State& state, const juce::AudioBuffer<float>& source, int blockSize, Process&& process,
               double rate = secondRate)
{
    juce::AudioBuffer<float> work(source.getNumChannels(), source.getNumSamples());
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        state.PauseTiming();
        work.makeCopyOf(source, true);
        state.ResumeTiming();
        juce::dsp::AudioBlock<float> all(work);
        for (int pos = 0; pos < work.getNumSamples(); pos += blockSize)
            process(all.getSubBlock((size_t) pos, (size_t) std::min(blockSize, work.getNumSamples() - pos)));
        benchmark::DoNotOptimize(work.getReadPointer(0));
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(source.getNumSamples() / rate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace rezazu::bench
