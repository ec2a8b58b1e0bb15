// Cost of the BUS's zero-latency stereo convolution with a response as long as
// the master chain's at 48 kHz (2177 taps): CPU time per second of stereo
// audio for each partition size and call length.
#include "bus/dsp/StereoConvolution.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr int rate = 48000;

/** range(0) = partition size, range(1) = samples per call. */
void BM_StereoConvolutionSecond(benchmark::State& state)
{
    const int partition = (int) state.range(0);
    const int call = (int) state.range(1);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    juce::AudioBuffer<float> response(2, 2177);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample(ch, i, u(rng) * std::exp(-0.003f * (float) i));
    rezazu::dsp::StereoConvolution convolution;
    convolution.prepare(response, partition);

    juce::AudioBuffer<float> audio(2, rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rate; ++i)
            audio.setSample(ch, i, 0.3f * u(rng));
    for (auto _ : state)
    {
        for (int pos = 0; pos < rate; pos += call)
            convolution.process(audio.getWritePointer(0, pos), audio.getWritePointer(1, pos),
                                juce::jmin(call, rate - pos));
        benchmark::DoNotOptimize(audio.getReadPointer(0));
    }
}
BENCHMARK(BM_StereoConvolutionSecond)
    ->ArgsProduct({{16, 32, 64, 128, 256, 512}, {16, 64, 480}})
    ->Unit(benchmark::kMillisecond);
} // namespace
