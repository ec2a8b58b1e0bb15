// Cost of the PRE's oversampled analogue stage per character: up-sampling,
// the character's per-sample stage with its DC blocker, down-sampling, as the
// processor runs it at 48 kHz (8x, the oversamplers it prepares). Each
// iteration processes one second of stereo audio in 480-sample blocks, so the
// time per iteration is the CPU time per second of audio.
#include "pre/dsp/AnalogueStage.h"
#include "pre/dsp/PreOversampling.h"

#include "bench/support/StereoSecond.h"

#include <benchmark/benchmark.h>


namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

/** range(0): internal character 0..7, or -1 for the bare round trip.
    range(1): 0 the default settings (headroom 20.4 dB), 1 hot (headroom
    0 dB, input +24 dB), both on the shared programme with a slow swell,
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

    rezazu::bench::runSecond(state, rezazu::bench::stereoSecond(1.0f, true), block,
                             [&](juce::dsp::AudioBlock<float> b)
                             {
                                 auto up = oversampler->processSamplesUp(juce::dsp::AudioBlock<const float>(b));
                                 if (internal >= 0)
                                     benchmark::DoNotOptimize(
                                         stage.process(up, internal, inputs, sidePath ? sidePointers : nullptr));
                                 oversampler->processSamplesDown(b);
                                 if (sidePath)
                                 {
                                     juce::dsp::AudioBlock<float> sideBlock(sideOut);
                                     sideOversampler->processSamplesDown(sideBlock);
                                 }
                             });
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
