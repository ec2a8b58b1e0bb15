// Fast A2 models against the straightforward reference network, and the
// machine's measured FMA peak for every vector width it has, all in one run
// and on one clock: rates are per second of CPU time, the peak too.
//
// Counters: samples_per_second (model samples processed per second),
// realtime_factor (samples per second over the model's rate), fma_fraction
// (the fast model's multiply-adds per second over the measured FMA peak of
// the vector width its kernels use, named in the label), and for the peak
// loops themselves fma_per_second.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include <nlohmann/json.hpp>

#include "A2Reference.h"
#include "FmaPeak.h"
#include "ModelResources.h"
#include "nam/container/container.h"
#include "nam/get_dsp.h"
#include "nam/simd_support.h"
#include "nam/wavenet/a2_fast/a2_shape.h"
#include "nam/wavenet/a2_fast/kernels.h"
#include "nam/wavenet/entry.h"

namespace
{
using json = nlohmann::json;

/** Multiply-adds per sample of a C-channel A2 network. */
double fmasPerSample(int channels)
{
    int kernelTaps = 0;
    for (int k : nam::wavenet::a2_fast::kKernelSizes)
        kernelTaps += k;
    return (double) channels * channels * (kernelTaps + 23) + 23.0 * channels + 16.0 * channels;
}

json submodelJson(bool rate96, int channels)
{
    nam::container::rezazu_force_link_registration();
    nam::wavenet::rezazu_force_link_registration();
    const auto bytes = rezazu::resources::findModel(rate96 ? "RozuraZurApi512Atomic96A2.nam" : "Api512Normal48.nam");
    const json file = json::parse(bytes.begin(), bytes.end());
    return file["config"]["submodels"][channels == 3 ? 0 : 1]["model"];
}

std::vector<float> noiseBlock(int n)
{
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> block((size_t) n);
    for (auto& v : block)
        v = noise(random);
    return block;
}

void setCounters(benchmark::State& state, int channels, double rate, bool fast)
{
    const double samples = (double) state.iterations() * (double) state.range(1);
    state.SetItemsProcessed((int64_t) samples);
    state.counters["samples_per_second"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["realtime_factor"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
    const int bits = nam::wavenet::a2_fast::kernels::active().vector_bits;
    if (fast && rezazu::bench::measuredFmaPeak(bits) > 0)
        state.counters["fma_fraction"] = benchmark::Counter(
            samples * fmasPerSample(channels) / rezazu::bench::measuredFmaPeak(bits), benchmark::Counter::kIsRate);
}

// Arguments: {rate96 (0/1), block size}
/** One prepared fast model with a block of noise in and room for a block out,
    from the benchmark arguments {rate96 (0/1), block size}. */
struct PreparedModel
{
    PreparedModel(const benchmark::State& state, int channels)
        : rate96(state.range(0) != 0), n((int) state.range(1)),
          model(nam::get_dsp(submodelJson(rate96, channels))), input(noiseBlock(n)), output((size_t) n)
    {
        model->Reset(rate(), n);
    }

    double rate() const { return rate96 ? 96000.0 : 48000.0; }

    void processBlock()
    {
        float* ip = input.data();
        float* op = output.data();
        model->process(&ip, &op, n);
    }

    const bool rate96;
    const int n;
    std::unique_ptr<nam::DSP> model;
    std::vector<float> input, output;
};

template <int C>
void BM_A2Fast(benchmark::State& state)
{
    PreparedModel prepared(state, C);
    for (auto _ : state)
    {
        prepared.processBlock();
        benchmark::DoNotOptimize(prepared.output.data());
    }
    const auto& kernels = nam::wavenet::a2_fast::kernels::active();
    state.SetLabel(std::string(kernels.name) + ", " + std::to_string(kernels.vector_bits) + "-bit");
    setCounters(state, C, prepared.rate(), true);
}

/** The same work on a chosen kernel set: 0 portable (the fallback without
    AVX2), 1 AVX2 (what a processor without AVX-512 runs). */
template <int C, int Kernels>
void BM_A2FastWith(benchmark::State& state)
{
    namespace kernels = nam::wavenet::a2_fast::kernels;
    const kernels::Table* table = Kernels == 0 ? &kernels::portable() : kernels::avx2();
    if (table == nullptr || (Kernels == 1 && !nam::simd::hasAvx2Fma()))
    {
        state.SkipWithError("kernel set not available on this processor");
        return;
    }
    kernels::force(table);
    BM_A2Fast<C>(state);
    kernels::force(nullptr);
}

template <int C>
void BM_A2Reference(benchmark::State& state)
{
    const bool rate96 = state.range(0) != 0;
    const int n = (int) state.range(1);
    const json sub = submodelJson(rate96, C);
    std::array<int, 23> dilations {};
    for (size_t i = 0; i < 23; ++i)
        dilations[i] = sub["config"]["layers"][0]["dilations"][i].get<int>();
    rezazu::reference::A2Reference<float> model(
        rezazu::reference::A2Weights<float>::fromStream(C, dilations, sub["weights"].get<std::vector<float>>()));
    auto input = noiseBlock(n);
    std::vector<float> output((size_t) n);
    for (auto _ : state)
    {
        model.process(input.data(), output.data(), n);
        benchmark::DoNotOptimize(output.data());
    }
    setCounters(state, C, rate96 ? 96000 : 48000, false);
}

// RestorePrewarmedState of one model that has just run a block (audio
// thread, at the first block after a pause). Arguments: {rate96 (0/1), block
// size}. bytes_written: the floats of history written per restore.
template <int C>
void BM_A2Restore(benchmark::State& state)
{
    PreparedModel prepared(state, C);
    for (auto _ : state)
    {
        state.PauseTiming();
        prepared.processBlock();
        state.ResumeTiming();
        prepared.model->RestorePrewarmedState();
    }
    const double frames = (double) prepared.model->GetPrewarmSamples(); // every layer reach plus the head reach of 15
    state.counters["bytes_written"] = frames * C * sizeof(float);
}

/** The FMA throughput loop of one vector width (argument: bits). */
void BM_FmaPeak(benchmark::State& state)
{
    const int bits = (int) state.range(0);
    if (!rezazu::bench::hasFmaWidth(bits))
    {
        state.SkipWithError("no FMA of this vector width on this processor");
        return;
    }
    const double peak = rezazu::bench::measuredFmaPeak(bits);
    for (auto _ : state)
        benchmark::DoNotOptimize(rezazu::bench::fmaPeakLoop(bits, 100000));
    state.counters["fma_per_second"] =
        benchmark::Counter((double) state.iterations() * 100000.0 * 12.0 * (bits / 32), benchmark::Counter::kIsRate);
    state.counters["measured_peak"] = peak;
}

void blockSizes(benchmark::internal::Benchmark* b)
{
    for (int rate96 : {0, 1})
        for (int n : {64, 512, 1032})
            b->Args({rate96, n});
    b->ArgNames({"rate96", "block"});
}

BENCHMARK(BM_FmaPeak)->Arg(128)->Arg(256)->Arg(512)->ArgName("bits");
BENCHMARK_TEMPLATE(BM_A2Fast, 3)->Apply(blockSizes);
BENCHMARK_TEMPLATE(BM_A2Fast, 8)->Apply(blockSizes);
// Chunks as the rate converters hand them to the models at 44.1 kHz (96 kHz
// and 48 kHz models), and a short odd block: blocks that end in a tail of
// one to three frames.
BENCHMARK_TEMPLATE(BM_A2Fast, 8)->Args({1, 279})->Args({0, 139})->Args({0, 7})->ArgNames({"rate96", "block"});
BENCHMARK_TEMPLATE(BM_A2FastWith, 3, 0)->Args({0, 512})->ArgNames({"rate96", "block"});
BENCHMARK_TEMPLATE(BM_A2FastWith, 8, 0)->Args({0, 512})->ArgNames({"rate96", "block"});
BENCHMARK_TEMPLATE(BM_A2FastWith, 3, 1)->Args({0, 64})->Args({0, 512})->ArgNames({"rate96", "block"});
BENCHMARK_TEMPLATE(BM_A2FastWith, 8, 1)->Args({0, 64})->Args({0, 512})->ArgNames({"rate96", "block"});
BENCHMARK_TEMPLATE(BM_A2Restore, 3)->Args({0, 136})->Args({1, 264})->ArgNames({"rate96", "block"});
BENCHMARK_TEMPLATE(BM_A2Restore, 8)->Args({0, 136})->Args({1, 264})->ArgNames({"rate96", "block"});
BENCHMARK_TEMPLATE(BM_A2Reference, 3)->Apply(blockSizes);
BENCHMARK_TEMPLATE(BM_A2Reference, 8)->Apply(blockSizes);
} // namespace
