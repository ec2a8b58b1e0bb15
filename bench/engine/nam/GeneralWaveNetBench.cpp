// The general WaveNet against the fast A2 path on the same shipped 8-channel
// network (the general path is reached by dropping "bottleneck", which only
// the A2 shape test needs).
//
// Counters: samples_per_second, realtime_factor (samples per second over the
// model's rate); the paired benchmark also reports general_over_fast, the
// general path's time per block over the fast path's, measured block by block
// in the same loop.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "ModelResources.h"
#include "nam/container/container.h"
#include "nam/get_dsp.h"
#include "nam/wavenet/entry.h"

namespace
{
using json = nlohmann::json;

json eightChannelSubmodel()
{
    nam::container::rezazu_force_link_registration();
    nam::wavenet::rezazu_force_link_registration();
    const auto bytes = rezazu::resources::findModel("Neve1073Normal48.nam");
    const json file = json::parse(std::string(bytes.data(), bytes.size()));
    // Picks the first submodel whose first layer entry has 8 channels. The at() calls throw on a
    // missing key, so a file laid out differently ends in an exception instead of a benchmark of
    // another network.
    for (const auto& sub : file.at("config").at("submodels"))
        if (sub.at("model").at("config").at("layers").at(0).at("channels") == 8)
            return sub.at("model");
    throw std::runtime_error("no 8-channel submodel");
}

std::unique_ptr<nam::DSP> load(bool general)
{
    json file = eightChannelSubmodel();
    // The edit touches only this call's own copy of the JSON, so a model loaded with general =
    // false still sees the key.
    if (general)
        file["config"]["layers"][0].erase("bottleneck");
    auto model = nam::get_dsp(file);
    return model;
}

// One model with its own buffers, so two runners can alternate in one loop. The fixed seed gives
// runners of equal block size identical input.
struct Runner
{
    explicit Runner(bool general, int block)
        : model(load(general))
        , in((std::size_t) block)
        , out((std::size_t) block)
    {
        // Reset gets the same block size that run() later passes to process, as in.size(); keep
        // the two equal.
        model->Reset(48000.0, block);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (auto& v : in)
            v = d(rng);
    }

    void run()
    {
        float* ip = in.data();
        float* op = out.data();
        model->process(&ip, &op, (int) in.size());
        benchmark::DoNotOptimize(out.data());
    }

    std::unique_ptr<nam::DSP> model;
    std::vector<float> in, out;
};

void BM_Process(benchmark::State& state, bool general)
{
    const int block = (int) state.range(0);
    Runner runner(general, block);
    for (auto _ : state)
        runner.run();
    const double samples = (double) state.iterations() * block;
    state.counters["samples_per_second"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    // kIsRate divides by the elapsed time: 1000 blocks of 512 are 512000 samples, about 10.67 s of
    // audio, so a run of 0.1 s gives a factor near 107.
    state.counters["realtime_factor"] = benchmark::Counter(samples / 48000.0, benchmark::Counter::kIsRate);
}

// Alternating the two models block by block exposes both to the same changes in clock speed and
// load, which two separate runs would not.
void BM_GeneralOverFast(benchmark::State& state)
{
    const int block = (int) state.range(0);
    Runner fast(false, block);
    Runner general(true, block);
    double fastSeconds = 0, generalSeconds = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto t0 = clock::now();
        fast.run();
        const auto t1 = clock::now();
        general.run();
        const auto t2 = clock::now();
        fastSeconds += std::chrono::duration<double>(t1 - t0).count();
        generalSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // A ratio of summed times, not a mean of per-block ratios: 2 ms fast against 5 ms general
    // gives 2.5.
    state.counters["general_over_fast"] = fastSeconds > 0 ? generalSeconds / fastSeconds : 0.0;
    // Plain values without kIsRate, because they are already divided by each model's own seconds;
    // the benchmark's elapsed time covers both models together.
    state.counters["fast_realtime_factor"] =
        fastSeconds > 0 ? (double) state.iterations() * block / 48000.0 / fastSeconds : 0.0;
    state.counters["general_realtime_factor"] =
        generalSeconds > 0 ? (double) state.iterations() * block / 48000.0 / generalSeconds : 0.0;
}
} // namespace

BENCHMARK_CAPTURE(BM_Process, Fast8, false)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Process, General8, true)->Arg(64)->Arg(512);
BENCHMARK(BM_GeneralOverFast)->Arg(64)->Arg(512);
