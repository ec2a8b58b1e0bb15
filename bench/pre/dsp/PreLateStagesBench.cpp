// Cost of the PRE's host-rate stages: the low cut per slope (steady and
// gliding), the console supply step (sag branch with compensation, quiet
// branch), stereo ALIVE, and the dry/wet mix. Each iteration processes one
// second of stereo audio at 48 kHz in 480-sample blocks, so the time per
// iteration is the CPU time per second of audio.
#include "pre/dsp/DryWetMix.h"
#include "pre/dsp/MusicalLowCut.h"
#include "pre/dsp/StereoAlive.h"
#include "pre/dsp/SupplySag.h"

#include "bench/support/StereoSecond.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

/** Runs process(channel pointers, block index) over the shared second. */
template <typename Process>
void runSecond(benchmark::State& state, Process&& process)
{
    int blockIndex = 0;
    rezazu::bench::runSecond(state, rezazu::bench::stereoSecond(), block,
                             [&](juce::dsp::AudioBlock<float> b)
                             {
                                 float* channels[2] = {b.getChannelPointer(0), b.getChannelPointer(1)};
                                 process(channels, blockIndex++);
                             });
}

/** range(0): slope 0, 1 or 2; range(1): 1 to glide between 40 and 300 Hz
    every 100 ms (a new design every 16 samples while gliding). */
void BM_LowCut(benchmark::State& state)
{
    rezazu::dsp::MusicalLowCut cut;
    cut.prepare(rate, 2);
    const int slope = (int) state.range(0);
    const bool gliding = state.range(1) != 0;
    runSecond(state, [&](float* const* ch, int k)
              { cut.process(ch, 2, block, 1.0f, gliding && k % 20 < 10 ? 300.0f : 40.0f, 0, slope); });
}

/** range(0): 1 "alive" on (sag branch, compensation), 0 off (quiet branch). */
void BM_ConsoleSupply(benchmark::State& state)
{
    rezazu::pre::SupplySag sag;
    sag.prepare(rate, block, 2, 1100.0);
    sag.consoleSupply.supplyTarget = 2.5;
    sag.consoleSupply.othersEnergy = 3.0;
    const bool alive = state.range(0) != 0;
    runSecond(state,
              [&](float* const* ch, int)
              {
                  if (sag.process(ch, 2, block, alive, 0.15f, 0.0f))
                      sag.compensate(ch, 2, block);
              });
}

void BM_StereoAlive(benchmark::State& state)
{
    rezazu::pre::StereoAlive alive;
    alive.prepare(rate);
    runSecond(state, [&](float* const* ch, int) { alive.process(ch, 2, block, true, 2.5f, 0); });
}

void BM_DryWetMix(benchmark::State& state)
{
    rezazu::pre::DryWetMix mix;
    mix.prepare(rate, block, 2, 1100.0);
    juce::AudioBuffer<float> dry(2, block);
    runSecond(state,
              [&](float* const* ch, int)
              {
                  for (int k = 0; k < 2; ++k)
                      dry.copyFrom(k, 0, ch[k], block);
                  mix.pushDry(dry.getArrayOfReadPointers(), 2, block);
                  mix.mix(ch, 2, block, 0.7f);
              });
}
} // namespace

BENCHMARK(BM_LowCut)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({0, 1})->Args({1, 1})->Args({2, 1})->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ConsoleSupply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoAlive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DryWetMix)->Unit(benchmark::kMillisecond);
