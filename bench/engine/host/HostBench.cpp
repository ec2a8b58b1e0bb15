// Model host benchmarks: resampler pairs, stereo processing of the PRE's
// NORMAL and HIGH paths at host 48 kHz, the resampler's share of the model
// it feeds, quality-set preparation (parse / build / prewarm) and the heap a
// prepared quality set holds for several host block sizes, and the return of
// whole sets to their idle state when processing resumes.

#include "ModelResources.h"
#include "host/ModelTextParser.h"
#include "host/ParsedModelCache.h"
#include "host/PreampNamModel.h"
#include "host/PreampQualityModel.h"
#include "host/ResamplingContainer.h"
#include "nam/dsp.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* characters[] = {"Api512",        "Neve1073",   "ADesignsP1", "Electrodyne2501",
                                      "FocusriteRed1", "GreatRiver", "Ssl4000",    "Transformer"};

std::span<const char> normalText(const char* character)
{
    return rezazu::resources::findModel(std::string(character) + "Normal48.nam");
}

std::span<const char> highText(const char* character)
{
    return rezazu::resources::findModel("RozuraZur" + std::string(character) + "Atomic96A2.nam");
}

void fillSignal(juce::AudioBuffer<float>& buffer, double rate)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, 0.5f * (float) std::sin(2.0 * 3.141592653589793 * 220.0 * i / rate));
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// One channel through an up/down pair with a copying model, 512-frame host blocks.
void BM_ResamplerPair(benchmark::State& state)
{
    const double host = (double) state.range(0);
    const double model = (double) state.range(1);
    constexpr int block = 512;
    dsp::ResamplingContainer<float, 1, 12> pair(model);
    pair.prepare(host, block);
    std::vector<float> in(block), out(block);
    for (int i = 0; i < block; ++i)
        in[(std::size_t) i] = std::sin(0.05f * (float) i);
    auto copy = [](float** a, float** b, int n) { std::copy(a[0], a[0] + n, b[0]); };
    for (auto _ : state)
    {
        pair.process(in.data(), out.data(), block, copy);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["realtime_x"] =
        benchmark::Counter((double) block / host, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ResamplerPair)
    ->Args({44100, 48000})
    ->Args({48000, 44100})
    ->Args({48000, 96000})
    ->Args({96000, 48000})
    ->Args({44100, 96000})
    ->Args({96000, 44100});

// The PRE's neural paths at host 48 kHz: NORMAL (48 kHz model, no conversion)
// and HIGH (96 kHz model behind the resampler pair), stereo.
void BM_ProcessStereoAt48k(benchmark::State& state)
{
    const bool high = state.range(0) != 0;
    const int block = (int) state.range(1);
    const auto text = high ? highText("Api512") : normalText("Api512");
    rezazu::PreampNamModel model;
    if (!model.prepare(48000, block, text.data(), text.size(), "bench", high ? 96000 : 48000, 1) ||
        !model.centreIdleOutput(0))
    {
        state.SkipWithError(model.getLastError().toRawUTF8());
        return;
    }
    juce::AudioBuffer<float> buffer(2, block);
    fillSignal(buffer, 48000);
    for (auto _ : state)
    {
        model.processInPlace(buffer, 2);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetLabel(high ? "HIGH 96k model" : "NORMAL 48k model");
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["realtime_x"] =
        benchmark::Counter((double) block / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProcessStereoAt48k)->Args({0, 512})->Args({1, 512})->Args({0, 128})->Args({1, 128});

// The resampler pair's cost as a share of the model it feeds, for the same
// host audio (512-frame host blocks, one channel), measured in one run. Each
// round times, 20 host blocks each:
//   model: the model alone on the model-rate samples those host blocks
//          become, in the model host's chunks;
//   pair:  a resampler pair prepared and driven exactly as the model host
//          drives its own (same sub-blocks, same chunk limit) around a
//          copying model;
//   path:  the whole model host path (pair, model and buffer copies).
// src_share_pct = pair / model is the figure the pair is held to;
// in_situ_pct = (path - model) / model is everything conversion adds when it
// runs between model calls, whose caches it shares.
void BM_ResamplerShareOfModel(benchmark::State& state)
{
    const double host = (double) state.range(0);
    const bool high = state.range(1) != 0;
    const double modelRate = high ? 96000.0 : 48000.0;
    constexpr int block = 512;
    constexpr int blocksPerRound = 20;
    const auto text = high ? highText("Api512") : normalText("Api512");
    rezazu::PreampNamModel model;
    if (!model.prepare(host, block, text.data(), text.size(), "bench", modelRate, 1) || model.getModel(0) == nullptr)
    {
        state.SkipWithError(model.getLastError().toRawUTF8());
        return;
    }
    const int subBlock = model.getSubBlock();
    const int chunk = model.getModelChunk();
    dsp::ResamplingContainer<float, 1, 12> pair(modelRate);
    pair.prepare(host, subBlock, chunk);

    juce::AudioBuffer<float> buffer(1, block);
    fillSignal(buffer, host);
    std::vector<float> out(block);
    std::vector<float> modelIn((std::size_t) chunk), modelOut((std::size_t) chunk);
    for (int i = 0; i < chunk; ++i)
        modelIn[(std::size_t) i] = 0.5f * (float) std::sin(2.0 * 3.141592653589793 * 220.0 * i / modelRate);
    nam::DSP& dsp = *model.getModel(0);
    auto copy = [](float** a, float** b, int n) { std::copy(a[0], a[0] + n, b[0]); };
    const double ratio = modelRate / host;

    double modelOnly = 0.0, pairOnly = 0.0, path = 0.0;
    long hostBlocks = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        for (int b = 0; b < blocksPerRound; ++b, ++hostBlocks)
        {
            // The model samples this host block becomes, on average exactly
            // ratio x block.
            int samples = (int) (std::floor((double) (hostBlocks + 1) * block * ratio) -
                                 std::floor((double) hostBlocks * block * ratio));
            while (samples > 0)
            {
                const int n = std::min(samples, chunk);
                float* in = modelIn.data();
                float* o = modelOut.data();
                dsp.process(&in, &o, n);
                samples -= n;
            }
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int b = 0; b < blocksPerRound; ++b)
            for (int pos = 0; pos < block; pos += subBlock)
                pair.process(buffer.getReadPointer(0) + pos, out.data() + pos, std::min(subBlock, block - pos),
                             copy);
        auto t2 = std::chrono::steady_clock::now();
        for (int b = 0; b < blocksPerRound; ++b)
            model.processInPlace(buffer, 1);
        auto t3 = std::chrono::steady_clock::now();
        modelOnly += seconds(t1 - t0);
        pairOnly += seconds(t2 - t1);
        path += seconds(t3 - t2);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(modelOut.data());
    }
    const double perBlock = 1e6 / (double) std::max<long>(1, hostBlocks);
    state.counters["src_share_pct"] = 100.0 * pairOnly / std::max(1e-12, modelOnly);
    state.counters["in_situ_pct"] = 100.0 * (path - modelOnly) / std::max(1e-12, modelOnly);
    state.counters["pair_us"] = pairOnly * perBlock;
    state.counters["model_us"] = modelOnly * perBlock;
    state.SetLabel(std::string(high ? "HIGH 96k" : "NORMAL 48k") + " model, host " + std::to_string((int) host));
}
BENCHMARK(BM_ResamplerShareOfModel)
    ->Args({48000, 1})
    ->Args({44100, 1})
    ->Args({44100, 0})
    ->Args({96000, 0})
    ->Unit(benchmark::kMillisecond);

// Parsing one model text (what a cache miss costs): the JSON library alone,
// and the model text reader the cache uses (weights read apart).
void BM_ParseModelText(benchmark::State& state)
{
    const bool library = state.range(0) == 0;
    const auto text = highText("Api512");
    for (auto _ : state)
        if (library)
            benchmark::DoNotOptimize(nlohmann::json::parse(text.begin(), text.end()));
        else
            benchmark::DoNotOptimize(rezazu::parseModelText(text.data(), text.size()));
    state.SetLabel(std::to_string(text.size()) + (library ? " bytes, JSON library" : " bytes, model text reader"));
}
BENCHMARK(BM_ParseModelText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// PreampQualityModel::prepare of one PRE character (HIGH and NORMAL, stereo),
// at host 48 kHz, 512 frames:
//   cold:      a fresh set with an empty parse cache (parse + build + prewarm);
//   shared:    a fresh set while another set holds the parsed texts (build + prewarm);
//   reprepare: the same set again (prewarm only).
void BM_QualityPrepare(benchmark::State& state)
{
    const int mode = (int) state.range(0);
    const auto high = highText("Api512");
    const auto normal = normalText("Api512");
    auto holder = std::make_unique<rezazu::PreampQualityModel>();
    holder->prepare(48000, 512, high.data(), high.size(), normal.data(), normal.size(), "bench", false);
    auto same = std::make_unique<rezazu::PreampQualityModel>();
    same->prepare(48000, 512, high.data(), high.size(), normal.data(), normal.size(), "bench", false);
    if (mode == 0)
        holder.reset();

    for (auto _ : state)
    {
        if (mode == 2)
        {
            same->prepare(48000, 512, high.data(), high.size(), normal.data(), normal.size(), "bench", false);
            continue;
        }
        state.PauseTiming();
        auto set = std::make_unique<rezazu::PreampQualityModel>();
        if (mode == 0)
        {
            same.reset();
            rezazu::ParsedModelCache::clear();
        }
        state.ResumeTiming();
        if (!set->prepare(48000, 512, high.data(), high.size(), normal.data(), normal.size(), "bench", false))
            state.SkipWithError(set->lastError().toRawUTF8());
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    state.SetLabel(mode == 0   ? "cold: parse+build+prewarm"
                   : mode == 1 ? "shared parse: build+prewarm"
                               : "reprepare: prewarm");
}
BENCHMARK(BM_QualityPrepare)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Heap held by prepared quality sets at host 48 kHz: one character, and a
// whole PRE instance (eight characters, HIGH and NORMAL, two channels).
void BM_QualityMemory(benchmark::State& state)
{
    const int block = (int) state.range(0);
    const int sets = (int) state.range(1);
    double megabytes = 0.0;
    for (auto _ : state)
    {
        malloc_trim(0);
        const auto before = mallinfo2();
        std::vector<std::unique_ptr<rezazu::PreampQualityModel>> prepared;
        for (int i = 0; i < sets; ++i)
        {
            const auto high = highText(characters[i]);
            const auto normal = normalText(characters[i]);
            prepared.push_back(std::make_unique<rezazu::PreampQualityModel>());
            if (!prepared.back()->prepare(48000, block, high.data(), high.size(), normal.data(), normal.size(),
                                          characters[i], false))
                state.SkipWithError(prepared.back()->lastError().toRawUTF8());
        }
        const auto after = mallinfo2();
        megabytes =
            (double) ((long long) (after.uordblks + after.hblkhd) - (long long) (before.uordblks + before.hblkhd)) /
            (1024.0 * 1024.0);
    }
    state.counters["heap_MB"] = megabytes;
    state.SetLabel(sets == 1 ? "one character" : "PRE instance (8 characters)");
}
BENCHMARK(BM_QualityMemory)
    ->Args({128, 1})
    ->Args({512, 1})
    ->Args({2048, 1})
    ->Args({4096, 1})
    ->Args({128, 8})
    ->Args({512, 8})
    ->Args({2048, 8})
    ->Args({4096, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// restoreIdleState of prepared quality sets after they have run audio, as at
// the first block after a host bypass (audio thread):
//   0: the BUS transformer set (ECO, NORMAL, HIGH; stereo) at host 48 kHz;
//   1: the same at host 44.1 kHz (every slot converts rates);
//   2: a whole PRE instance at host 48 kHz (eight characters, NORMAL and HIGH).
// Between restores each set runs one 512-frame block in every slot (not timed),
// so the restore writes memory that audio has just used.
void BM_QualityRestore(benchmark::State& state)
{
    const int mode = (int) state.range(0);
    const double host = mode == 1 ? 44100.0 : 48000.0;
    constexpr int block = 512;
    std::vector<std::unique_ptr<rezazu::PreampQualityModel>> sets;
    const int count = mode == 2 ? 8 : 1;
    for (int i = 0; i < count; ++i)
    {
        const char* character = mode == 2 ? characters[i] : "Transformer";
        const auto high = highText(character);
        const auto normal = normalText(character);
        sets.push_back(std::make_unique<rezazu::PreampQualityModel>());
        if (!sets.back()->prepare(host, block, high.data(), high.size(), normal.data(), normal.size(), character,
                                  mode != 2))
            state.SkipWithError(sets.back()->lastError().toRawUTF8());
    }
    juce::AudioBuffer<float> buffer(2, block);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (auto& set : sets)
            for (auto& slot : set->slots)
                if (slot.isReady())
                {
                    fillSignal(buffer, host);
                    slot.processInPlace(buffer, 2);
                }
        state.ResumeTiming();
        for (auto& set : sets)
            set->restoreIdleState();
    }
    state.SetLabel(mode == 0   ? "BUS set, 48 kHz"
                   : mode == 1 ? "BUS set, 44.1 kHz"
                               : "PRE instance (8 characters), 48 kHz");
}
BENCHMARK(BM_QualityRestore)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
} // namespace
