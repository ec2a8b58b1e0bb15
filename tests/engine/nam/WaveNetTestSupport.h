#pragma once

// Helpers shared by the WaveNet test files: configurations of known shapes,
// random weight streams and a block runner.

#include "nam/container/container.h"
#include "nam/dsp.h"
#include "nam/get_dsp.h"
#include "nam/wavenet/a2_fast/a2_shape.h"
#include "nam/wavenet/entry.h"
#include "nam/wavenet/wavenet_config.h"
#include "nam/wavenet/wavenet_model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace wavenet_test
{
using json = nlohmann::json;

/** Keeps the units that register the architectures in the test program. */
inline const bool kRegistered = []
{
    nam::wavenet::rezazu_force_link_registration();
    nam::container::rezazu_force_link_registration();
    return true;
}();

inline std::vector<float> randomWeights(std::size_t n, unsigned seed, float scale = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> w(n);
    for (auto& v : w)
        v = d(rng);
    return w;
}

inline std::vector<float> randomSignal(std::size_t n, unsigned seed, float amplitude = 0.5f)
{
    return randomWeights(n, seed, amplitude);
}

inline json modelFile(const json& config, std::vector<float> weights, double rate = 48000.0)
{
    return json{{"version", "0.5.0"},
                {"architecture", "WaveNet"},
                {"config", config},
                {"weights", std::move(weights)},
                {"sample_rate", rate}};
}

/** A WaveNet "config" of the A2 shape, as the shipped submodels write it. */
inline json a2Config(int channels, bool rate96 = false)
{
    namespace a2 = nam::wavenet::a2_fast;
    json activations = json::array();
    json modes = json::array();
    json secondary = json::array();
    for (int l = 0; l < a2::kNumLayers; ++l)
    {
        activations.push_back({{"type", "LeakyReLU"}, {"negative_slope", 0.01}});
        modes.push_back("none");
        secondary.push_back(nullptr);
    }
    json layer{{"input_size", 1},
               {"condition_size", 1},
               {"channels", channels},
               {"bottleneck", channels},
               {"head", {{"out_channels", 1}, {"kernel_size", 16}, {"bias", true}}},
               {"kernel_sizes", a2::kKernelSizes},
               {"dilations", rate96 ? a2::kDilations96 : a2::kDilations},
               {"activation", activations},
               {"gating_mode", modes},
               {"secondary_activation", secondary},
               {"layer1x1", {{"active", true}, {"groups", 1}}},
               {"head1x1", {{"active", false}, {"out_channels", channels}, {"groups", 1}}},
               {"groups_input", 1},
               {"groups_input_mixin", 1},
               {"slimmable", nullptr}};
    for (const char* film : {"conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                             "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film"})
        layer[film] = {{"active", false}, {"shift", true}, {"groups", 1}};
    return json{{"layers", json::array({layer})}, {"head", nullptr}, {"head_scale", 0.01}};
}

/** Number of weights a general WaveNet config takes (the head scale included). */
inline long generalWeightCount(const json& config, double rate = 48000.0)
{
    auto parsed = nam::wavenet::parse_config_json(config, rate);
    long count = 1;
    for (const auto& p : parsed.layer_array_params)
        count += nam::wavenet::detail::LayerArray(p).get_num_weights();
    if (parsed.head_params)
        count += nam::wavenet::detail::Head(*parsed.head_params).get_num_weights();
    return count;
}

/** Runs a mono model over a signal in blocks whose sizes come from sizes(). */
inline std::vector<float> runBlocks(nam::DSP& model, const std::vector<float>& input, int maxBlock,
                                    const std::function<int()>& sizes)
{
    std::vector<float> output(input.size(), 0.0f);
    std::vector<float> in((std::size_t) maxBlock), out((std::size_t) maxBlock);
    for (std::size_t t = 0; t < input.size();)
    {
        const int n = (int) std::min<std::size_t>((std::size_t) std::clamp(sizes(), 1, maxBlock), input.size() - t);
        std::copy_n(input.begin() + (long) t, n, in.begin());
        float* ip = in.data();
        float* op = out.data();
        model.process(&ip, &op, n);
        std::copy_n(out.begin(), n, output.begin() + (long) t);
        t += (std::size_t) n;
    }
    return output;
}

inline float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float m = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}
} // namespace wavenet_test
