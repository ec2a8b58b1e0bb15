// Cost of the PRE's oversampled analogue stage per character: up-sampling,
// the character's per-sample stage with its DC blocker, down-sampling, as the
// processor runs it at 48 kHz (8x, the oversamplers it prepares). Each
// iteration processes one second of stereo audio in 480-sample blocks, so the
// time per iteration is the CPU time per second of audio.
#include "pre/dsp/AnalogueStage.h"
#include "pre/dsp/PreOversampling.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

juce::AudioBuffer<float> programme(float level)
{
    juce::AudioBuffer<float> b(2, (int) rate);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float swell = (float) (0.6 + 0.4 * std::sin(6.283185307 * 1.3 * t));
        b.setSample(0, i, level * swell * ((float) std::sin(6.283185307 * 110.0 * t) + noise(rng)));
        b.setSample(1, i, level * swell * ((float) std::sin(6.283185307 * 2300.0 * t) + noise(rng)));
    }
    return b;
}

/** range(0): internal character 0..7, or -1 for the bare round trip.
    range(1): 0 the default settings (headroom 20.4 dB) on programme at
    -6 dBFS, 1 hot (headroom 0 dB, input +24 dB) on programme at -6 dBFS,
    2 hot with the side path (characters 0, 4, 5 and 7: the side values are
    written and down-sampled through the second oversampler). */
void BM_AnalogueStage(benchmark::State& state)
{
    const int internal = (int) state.range(0);
    const int mode = (int) state.range(1);
    auto oversampler = rezazu::pre::makePreOversampler(2, rate, block);
    auto sideOversampler = rezazu::pre::makePreOversampler(2, rate, block);
    const double oversampledRate = rate * (double) oversampler->getOversamplingFactor();

    rezazu::pre::AnalogueStage stage;
    stage.prepare(rate, oversampledRate);
    const rezazu::pre::AnalogueBlockInputs inputs = mode == 0 ? rezazu::pre::AnalogueBlockInputs{0.15f, 0.0f, 100.0f}
                                                              : rezazu::pre::AnalogueBlockInputs{1.0f, 0.2f, 100.0f};

    // The side block lives in the side oversampler: prime it once, as the
    // processor does, and keep its channel pointers.
    juce::AudioBuffer<float> sideSource(2, block);
    sideSource.clear();
    auto sideUp = sideOversampler->processSamplesUp(juce::dsp::AudioBlock<const float>(sideSource));
    float* sidePointers[2] = {sideUp.getChannelPointer(0), sideUp.getChannelPointer(1)};
    sideOversampler->reset();
    juce::AudioBuffer<float> sideOut(2, block);
    const bool sidePath = mode == 2 && internal >= 0 && rezazu::pre::AnalogueStage::hasSideValue(internal);

    const auto source = programme(0.5f);
    juce::AudioBuffer<float> work(2, source.getNumSamples());
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        state.PauseTiming();
        work.makeCopyOf(source, true);
        state.ResumeTiming();

        juce::dsp::AudioBlock<float> all(work);
        for (int pos = 0; pos < work.getNumSamples(); pos += block)
        {
            auto b = all.getSubBlock((size_t) pos, (size_t) block);
            auto up = oversampler->processSamplesUp(juce::dsp::AudioBlock<const float>(b));
            if (internal >= 0)
                benchmark::DoNotOptimize(stage.process(up, internal, inputs, sidePath ? sidePointers : nullptr));
            oversampler->processSamplesDown(b);
            if (sidePath)
            {
                juce::dsp::AudioBlock<float> sideBlock(sideOut);
                sideOversampler->processSamplesDown(sideBlock);
            }
        }
        benchmark::DoNotOptimize(work.getReadPointer(0));
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void characterArguments(benchmark::internal::Benchmark* b)
{
    b->Args({-1, 0});
    for (int mode = 0; mode < 3; ++mode)
        for (int internal = 0; internal < 8; ++internal)
            if (mode < 2 || rezazu::pre::AnalogueStage::hasSideValue(internal))
                b->Args({internal, mode});
}
} // namespace

BENCHMARK(BM_AnalogueStage)->Apply(characterArguments)->Unit(benchmark::kMillisecond);
