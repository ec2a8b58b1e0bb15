// Cost of the oversampled saturation, glue and sweet stages and of the bare
// 4x round trip. Each iteration processes one second of stereo audio at
// 48 kHz, so the time per iteration is the CPU time per second of audio.
#include "bus/dsp/BusOversampling.h"
#include "bus/dsp/GlueCompressor.h"
#include "bus/dsp/SaturationStage.h"
#include "bus/dsp/SweetEq.h"

#include "bench/support/StereoSecond.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr double rate = 48000.0;

template <typename Process>
void runSecond(benchmark::State& state, Process&& process)
{
    // The first benchmark argument is taken as the block length, so each benchmark in this file
    // must put its block size in range(0) and any mode switch in range(1).
    rezazu::bench::runSecond(state, rezazu::bench::stereoSecond(), (int) state.range(0), process);
}

void BM_OversamplingRoundTrip(benchmark::State& state)
{
    rezazu::dsp::BusOversampling os(2, (int) state.range(0));
    runSecond(state,
              [&](juce::dsp::AudioBlock<float> b)
              {
                  // Nothing touches the oversampled signal between the two calls, so this time is
                  // the floor against which the shaping stages can be judged.
                  os.processSamplesUp(juce::dsp::AudioBlock<const float>(b));
                  os.processSamplesDown(b);
              });
}

// Bundles the stage with the oversampler, delay and scratch buffer that its process call borrows.
// Blocks may be shorter than the constructor's block but not longer, because work holds only that
// many samples.
struct SaturationBench
{
    rezazu::bus::SaturationStage stage;
    rezazu::dsp::BusOversampling os;
    rezazu::bus::SaturationStage::AlignDelay delay{1024};
    juce::AudioBuffer<float> work;

    explicit SaturationBench(int block)
    {
        os.prepare(2, block);
        delay.prepare({rate, (juce::uint32) block, 2});
        // The delay length comes from the oversampler's latency, so this has to follow os.prepare.
        delay.setDelay(os.getLatencyInSamples());
        work.setSize(2, block);
        stage.prepare(rate);
    }

    void operator()(juce::dsp::AudioBlock<float> b, const rezazu::bus::SaturationInputs& in)
    {
        // The scratch block is cut to the length of b, so both cover the same number of samples.
        stage.process(b, juce::dsp::AudioBlock<float>(work).getSubBlock(0, b.getNumSamples()), os, delay, in);
    }
};

// range(1): 0 at rest (skip: round trip only), 1 shaping, 2 shaping with the
// DEEP breathing supply.
void BM_SaturationStage(benchmark::State& state)
{
    SaturationBench s((int) state.range(0));
    const auto mode = state.range(1);
    const rezazu::bus::SaturationInputs in =
        mode == 0 ? rezazu::bus::SaturationInputs{} : rezazu::bus::SaturationInputs{0.8f, 0.6f, 0.3f, 1.4f};
    // Modes 1 and 2 share the same inputs, so the difference between their times is the cost of
    // breathing.
    s.stage.setBreathe(mode == 2 ? 2.0f : 0.0f);
    runSecond(state, [&](juce::dsp::AudioBlock<float> b) { s(b, in); });
}

void BM_Glue(benchmark::State& state)
{
    rezazu::bus::GlueCompressor glue;
    glue.prepare(rate, 0.55f);
    const bool ramping = state.range(1) != 0;
    int k = 0;
    runSecond(state,
              [&](juce::dsp::AudioBlock<float> b)
              {
                  // The target flips every 10 calls, which is 100 ms at 480 samples: calls 1 to 9
                  // ask for 0.9, calls 10 to 19 for 0.2, and call 20 returns to 0.9.
                  if (ramping)
                      glue.setGlue(++k % 20 < 10 ? 0.9f : 0.2f);
                  glue.process(b, {1.0f, true, 150.0f, 0.6f});
              });
}

void BM_SweetEq(benchmark::State& state)
{
    rezazu::bus::SweetEq eq;
    eq.prepare(rate, true, 100.0f);
    const bool gliding = state.range(1) != 0;
    int k = 0;
    runSecond(state,
              [&](juce::dsp::AudioBlock<float> b)
              {
                  // The value flips every 6 calls, or 60 ms at 480 samples. One second is 100
                  // calls, not a multiple of 12, and k carries on, so successive iterations start
                  // at different points of the cycle.
                  if (gliding)
                      eq.setParameters(true, ++k % 12 < 6 ? 200.0f : 20.0f);
                  eq.process(b);
              });
}
} // namespace

BENCHMARK(BM_OversamplingRoundTrip)->Arg(480)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaturationStage)
    ->Args({480, 0})
    ->Args({480, 1})
    ->Args({480, 2})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glue)->Args({480, 0})->Args({480, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweetEq)->Args({480, 0})->Args({480, 1})->Unit(benchmark::kMillisecond);
