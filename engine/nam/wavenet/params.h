#pragma once

#include "nam/activations.h"

#include <cstdint>
#include <vector>

namespace nam::wavenet
{
/** How a layer forms its activated signal. */
enum class GatingMode : std::int32_t
{
    NONE = 0,   // bottleneck rows through the activation
    GATED = 1,  // 2 x bottleneck rows: act(upper) * secondary(lower)
    BLENDED = 2 // 2 x bottleneck rows: secondary(lower) blends act(upper) with upper
};

/** One FiLM slot of a layer. */
struct _FiLMParams
{
    bool active = false;
    bool shift = false;
    int groups = 1;
};

struct Layer1x1Params
{
    bool active = true;
    int groups = 1;
};

struct Head1x1Params
{
    bool active = false;
    int out_channels = 0;
    int groups = 1;
};

/** Longest history one layer may read, in samples (about 22 s at 48 kHz); a
    damaged file must not make a layer allocate gigabytes of history. */
inline constexpr long kMaxLayerReach = 1L << 20;

/** Parameters of one layer array, checked on construction (std::invalid_argument).

    Besides the length checks, every size must be positive: a zero or negative
    channel count, bottleneck, condition size, kernel size or dilation would give
    negative history lengths and reads outside storage. A layer's reach
    (dilation x (kernel size - 1)) is at most kMaxLayerReach.
*/
struct LayerArrayParams
{
    LayerArrayParams(int input_size, int condition_size, int head_size, int head_kernel_size, int channels,
                     int bottleneck, std::vector<int>&& kernel_sizes, std::vector<int>&& dilations,
                     std::vector<activations::ActivationConfig>&& activation_configs,
                     std::vector<GatingMode>&& gating_modes, bool head_bias, int groups_input, int groups_input_mixin,
                     Layer1x1Params layer1x1_params, Head1x1Params head1x1_params,
                     std::vector<activations::ActivationConfig>&& secondary_activation_configs,
                     _FiLMParams conv_pre_film_params, _FiLMParams conv_post_film_params,
                     _FiLMParams input_mixin_pre_film_params, _FiLMParams input_mixin_post_film_params,
                     _FiLMParams activation_pre_film_params, _FiLMParams activation_post_film_params,
                     _FiLMParams layer1x1_post_film_params, _FiLMParams head1x1_post_film_params);

    int input_size;
    int condition_size;
    int head_size;
    int head_kernel_size;
    int channels;
    int bottleneck;
    std::vector<int> kernel_sizes;
    std::vector<int> dilations;
    std::vector<activations::ActivationConfig> activation_configs;
    std::vector<GatingMode> gating_modes;
    bool head_bias;
    int groups_input;
    int groups_input_mixin;
    Layer1x1Params layer1x1_params;
    Head1x1Params head1x1_params;
    std::vector<activations::ActivationConfig> secondary_activation_configs;
    _FiLMParams conv_pre_film_params;
    _FiLMParams conv_post_film_params;
    _FiLMParams input_mixin_pre_film_params;
    _FiLMParams input_mixin_post_film_params;
    _FiLMParams activation_pre_film_params;
    _FiLMParams activation_post_film_params;
    _FiLMParams layer1x1_post_film_params;
    _FiLMParams head1x1_post_film_params;

    int num_layers() const noexcept { return (int) dilations.size(); }
};

/** The post-stack head. */
struct HeadParams
{
    int in_channels = 0;
    int channels = 0;
    int out_channels = 0;
    std::vector<int> kernel_sizes;
    activations::ActivationConfig activation_config;
};

/** The slice of LayerArrayParams for one layer. */
struct LayerParams
{
    LayerParams(const LayerArrayParams& p, int layer);

    int condition_size;
    int channels;
    int bottleneck;
    int kernel_size;
    int dilation;
    activations::ActivationConfig activation_config;
    GatingMode gating_mode;
    int groups_input;
    int groups_input_mixin;
    Layer1x1Params layer1x1_params;
    Head1x1Params head1x1_params;
    activations::ActivationConfig secondary_activation_config;
    _FiLMParams conv_pre_film_params;
    _FiLMParams conv_post_film_params;
    _FiLMParams input_mixin_pre_film_params;
    _FiLMParams input_mixin_post_film_params;
    _FiLMParams activation_pre_film_params;
    _FiLMParams activation_post_film_params;
    _FiLMParams layer1x1_post_film_params;
    _FiLMParams head1x1_post_film_params;
};
} // namespace nam::wavenet
