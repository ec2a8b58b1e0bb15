#pragma once

// Helpers shared by the WaveNet test files: configurations of known shapes,
// random weight streams and a block runner.

#include "nam/container/container.h"
#include "nam/dsp.h"
#include "nam/get_dsp.h"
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
