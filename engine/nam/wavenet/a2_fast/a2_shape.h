#pragma once

#include <array>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/model_config.h"

namespace nam::wavenet::a2_fast
{
inline constexpr int kNumLayers = 23;
inline constexpr int kHeadTaps = 16;

/** Kernel size of each layer of the A2 shape. */
inline constexpr std::array<int, kNumLayers> kKernelSizes {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15,
                                                           6, 6, 6, 6, 6, 6, 6};
/** Dilations of the 48 kHz models. */
inline constexpr std::array<int, kNumLayers> kDilations {1, 3, 7, 17, 41, 101, 239, 1,  3, 7, 17, 41,
                                                         101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239};
/** Dilations of the 96 kHz models: every dilation above 1 doubled. */
inline constexpr std::array<int, kNumLayers> kDilations96 {1, 6, 14, 34, 82, 202, 478, 1,  6, 14, 34, 82,
                                                           202, 478, 1, 26, 1, 6, 14, 34, 82, 202, 478};

/** Number of values in the weight stream of a C-channel A2 model. */
constexpr int weightCount(int channels)
{
    int total = channels; // rechannel
    for (int k : kKernelSizes)
        total += channels * channels * k + channels + channels + channels * channels + channels;
    return total + kHeadTaps * channels + 2;
}

/** Samples of silence that settle a model with these dilations: the sum of
    the layer reaches plus the head's 15 samples of history. */
int prewarmSamplesFor(const std::array<int, kNumLayers>& dilations);

/** True when the WaveNet "config" object has exactly the A2 shape; the channel
    count (3 or 8) is then written through `channels` when it is not null.
    A different shape only gives false; JSON type errors are the library's. */
bool is_a2_shape(const nlohmann::json& config, int* channels);

/** The fast configuration of an A2-shaped WaveNet "config"; throws
    std::runtime_error when the shape test fails. */
std::unique_ptr<ModelConfig> create_a2_fast_config(const nlohmann::json& config, double sampleRate);

/** The parsed A2 configuration: channel count and the file's dilations. */
class A2FastConfig : public ModelConfig
{
public:
    A2FastConfig(int channels, const std::array<int, kNumLayers>& dilations);
    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override;

    int channels;
    std::array<int, kNumLayers> dilations;
};
} // namespace nam::wavenet::a2_fast
