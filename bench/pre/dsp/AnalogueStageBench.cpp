// Cost of the PRE's oversampled analogue path: the oversamplers' round trip
// alone, and per character the up-sampling, the character's per-sample stage
// with its DC blocker and the down-sampling (with the side path: the side
// values down-sampled by the second oversampler), each with the framework's
// oversampler and with the PRE's own. The NORMAL neural model of the same
// audio is measured in the same run as the yardstick. Each iteration processes
// one second of stereo audio in 480-sample blocks (or the given host block), so the time per iteration
// is the CPU time per second of audio.
#include "pre/dsp/AnalogueStage.h"
#include "pre/dsp/PreOversampler.h"
#include "pre/dsp/PreOversampling.h"

#include "bench/support/StereoSecond.h"
#include "host/PreampNamModel.h"
#include "resources/models/ModelResources.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int defaultBlock = 480;

/** The framework's oversampler or the PRE's own, behind one face. */
struct Oversamplers
{
    std::unique_ptr<juce::dsp::Oversampling<float>> framework, frameworkSide;
    std::unique_ptr<rezazu::pre::PreOversampler> own, ownSide;

    int block;

    Oversamplers(bool useOwn, double rate, int hostBlock = defaultBlock)
        : block(hostBlock)
    {
        if (useOwn)
        {
            own = std::make_unique<rezazu::pre::PreOversampler>(2, rate, block);
            ownSide = std::make_unique<rezazu::pre::PreOversampler>(2, rate, block);
        }
        else
        {
            framework = rezazu::pre::makePreOversampler(2, rate, block);
            frameworkSide = rezazu::pre::makePreOversampler(2, rate, block);
        }
    }

    double factor() const { return (double) (own ? own->getOversamplingFactor() : framework->getOversamplingFactor()); }

    juce::dsp::AudioBlock<float> up(juce::dsp::AudioBlock<float> b)
    {
        const juce::dsp::AudioBlock<const float> in(b);
        return own ? own->processSamplesUp(in) : framework->processSamplesUp(in);
    }

    /** The side block, primed as the processor primes it: the top-rate block
        of the side oversampler, whose pointers stay valid. */
    juce::dsp::AudioBlock<float> sideBlock()
    {
        juce::AudioBuffer<float> silence(2, block);
        silence.clear();
        const juce::dsp::AudioBlock<const float> in(silence);
        auto up = own ? ownSide->processSamplesUp(in) : frameworkSide->processSamplesUp(in);
        own ? ownSide->reset() : frameworkSide->reset();
        return up;
    }

    void down(juce::dsp::AudioBlock<float> b, juce::dsp::AudioBlock<float>* side)
    {
        if (own)
        {
            if (side != nullptr)
                own->processSamplesDownWith(*ownSide, b, *side);
            else
                own->processSamplesDown(b);
            return;
        }
        framework->processSamplesDown(b);
        if (side != nullptr)
            frameworkSide->processSamplesDown(*side);
    }
};

/** One second of the shared stereo programme at `rate` (repeated from the
    48 kHz second when longer). */
juce::AudioBuffer<float> secondAt(double rate, float level, bool swell)
{
    const auto base = rezazu::bench::stereoSecond(level, swell);
    juce::AudioBuffer<float> b(2, (int) rate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(c, i, base.getSample(c, i % base.getNumSamples()));
    return b;
}

/** The yardstick: the NORMAL model of API 512c (48 kHz file), stereo, on
    the shared programme. */
void BM_NormalModel(benchmark::State& state)
{
    const auto text = rezazu::resources::findModel("Api512Normal48.nam");
    rezazu::PreampNamModel model;
    constexpr int block = defaultBlock;
    if (!model.prepare(48000, block, text.data(), text.size(), "bench", 48000, 1) || !model.centreIdleOutput(0))
    {
        state.SkipWithError(model.getLastError().toRawUTF8());
        return;
    }
    juce::AudioBuffer<float> scratch(2, block);
    rezazu::bench::runSecond(state, rezazu::bench::stereoSecond(1.0f, true), block,
                             [&](juce::dsp::AudioBlock<float> b)
                             {
                                 for (int c = 0; c < 2; ++c)
                                     scratch.copyFrom(c, 0, b.getChannelPointer((size_t) c), (int) b.getNumSamples());
                                 model.processInPlace(scratch, 2);
                             });
}

/** range(0): 0 the framework's oversampler, 1 the PRE's own; range(1): the
    host rate; range(2): 1 with the side path's down-sampling beside. */
void BM_Oversampler(benchmark::State& state)
{
    const double rate = (double) state.range(1);
    constexpr int block = defaultBlock;
    Oversamplers os(state.range(0) != 0, rate);
    os.sideBlock(); // primed as the processor primes it
    const bool sidePath = state.range(2) != 0;
    juce::AudioBuffer<float> sideOut(2, block);
    rezazu::bench::runSecond(
        state, secondAt(rate, 1.0f, true), block,
        [&](juce::dsp::AudioBlock<float> b)
        {
            os.up(b);
            juce::dsp::AudioBlock<float> sideDown =
                juce::dsp::AudioBlock<float>(sideOut).getSubBlock(0, b.getNumSamples());
            os.down(b, sidePath ? &sideDown : nullptr);
        },
        rate);
    state.SetLabel(std::to_string((int) os.factor()) + "x");
}

/** range(0): 0 the framework's oversampler, 1 the PRE's own.
    range(1): internal character 0..7.
    range(2): 0 the default settings (headroom 20.4 dB), 1 hot (headroom
    0 dB, input +24 dB), both on the shared programme with a slow swell,
    2 hot with the side path (characters 0, 4, 5 and 7: the side values are
    written and down-sampled through the second oversampler).
    range(3): the host block size. */
void BM_AnalogueStage(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int internal = (int) state.range(1);
    const int mode = (int) state.range(2);
    const int block = (int) state.range(3);
    Oversamplers os(state.range(0) != 0, rate, block);

    rezazu::pre::AnalogueStage stage;
    stage.prepare(rate, rate * os.factor());
    const rezazu::pre::AnalogueBlockInputs inputs = mode == 0 ? rezazu::pre::AnalogueBlockInputs{0.15f, 0.0f, 100.0f}
                                                              : rezazu::pre::AnalogueBlockInputs{1.0f, 0.2f, 100.0f};
    auto side = os.sideBlock();
    float* sidePointers[2] = {side.getChannelPointer(0), side.getChannelPointer(1)};
    juce::AudioBuffer<float> sideOut(2, block);
    const bool sidePath = mode == 2 && rezazu::pre::AnalogueStage::hasSideValue(internal);

    rezazu::bench::runSecond(state, rezazu::bench::stereoSecond(1.0f, true), block,
                             [&](juce::dsp::AudioBlock<float> b)
                             {
                                 auto up = os.up(b);
                                 benchmark::DoNotOptimize(
                                     stage.process(up, internal, inputs, sidePath ? sidePointers : nullptr));
                                 juce::dsp::AudioBlock<float> sideDown =
                                     juce::dsp::AudioBlock<float>(sideOut).getSubBlock(0, b.getNumSamples());
                                 os.down(b, sidePath ? &sideDown : nullptr);
                             });
}

void oversamplerArguments(benchmark::internal::Benchmark* b)
{
    for (int own = 0; own < 2; ++own)
        for (int rate : {44100, 48000, 96000})
            for (int side = 0; side < 2; ++side)
                b->Args({own, rate, side});
}

void characterArguments(benchmark::internal::Benchmark* b)
{
    for (int own = 0; own < 2; ++own)
        for (int mode = 0; mode < 3; ++mode)
            for (int internal = 0; internal < 8; ++internal)
                if (mode < 2 || rezazu::pre::AnalogueStage::hasSideValue(internal))
                    b->Args({own, internal, mode, defaultBlock});
    // The PRE's own path at the host blocks the processor is measured at,
    // for the characters that cost most.
    for (int hostBlock : {64, 256, 4096})
        for (const auto& [internal, mode] : {std::pair{1, 0}, std::pair{5, 2}, std::pair{0, 2}})
            b->Args({1, internal, mode, hostBlock});
}
} // namespace

BENCHMARK(BM_NormalModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Oversampler)->Apply(oversamplerArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogueStage)->Apply(characterArguments)->Unit(benchmark::kMillisecond);
