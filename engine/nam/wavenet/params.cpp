/*
 * Checks the settings of a layer array once, on construction, and cuts them into slices for single
 * layers. LayerArrayParams stores its arguments first and then validates the members, throwing at
 * the first bad one, so a finished object has lists of equal length, at least one layer and
 * positive sizes. LayerParams relies on that and indexes the lists without checks of its own.
 * Whether the optional blocks fit together is left to Layer's constructor.
 */
#include "params.h"

#include <stdexcept>
#include <string>

namespace nam::wavenet
{
namespace
{
// Here d is the number of dilations, which sets the number of layers; the list called name must
// have one entry for each.
void checkLength(const char* name, std::size_t length, std::size_t d)
{
    if (length != d)
        throw std::invalid_argument("LayerArrayParams: dilations size (" + std::to_string(d) + ") must match " + name +
                                    " size (" + std::to_string(length) + ")");
}

void checkPositive(const char* name, long value)
{
    if (value < 1)
        throw std::invalid_argument(std::string("LayerArrayParams: ") + name + " must be >= 1 (got " +
                                    std::to_string(value) + ")");
}
} // namespace

LayerArrayParams::LayerArrayParams(
    int input_size_, int condition_size_, int head_size_, int head_kernel_size_, int channels_, int bottleneck_,
    std::vector<int>&& kernel_sizes_, std::vector<int>&& dilations_,
    std::vector<activations::ActivationConfig>&& activation_configs_, std::vector<GatingMode>&& gating_modes_,
    bool head_bias_, int groups_input_, int groups_input_mixin_, Layer1x1Params layer1x1_params_,
    Head1x1Params head1x1_params_, std::vector<activations::ActivationConfig>&& secondary_activation_configs_,
    _FiLMParams conv_pre, _FiLMParams conv_post, _FiLMParams input_mixin_pre, _FiLMParams input_mixin_post,
    _FiLMParams activation_pre, _FiLMParams activation_post, _FiLMParams layer1x1_post, _FiLMParams head1x1_post)
    : input_size(input_size_)
    , condition_size(condition_size_)
    , head_size(head_size_)
    , head_kernel_size(head_kernel_size_)
    , channels(channels_)
    , bottleneck(bottleneck_)
    , kernel_sizes(kernel_sizes_)
    , dilations(dilations_)
    , activation_configs(activation_configs_)
    , gating_modes(gating_modes_)
    , head_bias(head_bias_)
    , groups_input(groups_input_)
    , groups_input_mixin(groups_input_mixin_)
    , layer1x1_params(layer1x1_params_)
    , head1x1_params(head1x1_params_)
    , secondary_activation_configs(secondary_activation_configs_)
    , conv_pre_film_params(conv_pre)
    , conv_post_film_params(conv_post)
    , input_mixin_pre_film_params(input_mixin_pre)
    , input_mixin_post_film_params(input_mixin_post)
    , activation_pre_film_params(activation_pre)
    , activation_post_film_params(activation_post)
    , layer1x1_post_film_params(layer1x1_post)
    , head1x1_post_film_params(head1x1_post)
{
    if (head_kernel_size < 1)
        throw std::invalid_argument("LayerArrayParams: head_kernel_size must be >= 1");
    // Together with the length checks below, this guarantees at least one layer. LayerArray
    // depends on it, since its _get_channels gives 0 rows for layer_outputs when there are none.
    if (kernel_sizes.empty())
        throw std::invalid_argument("LayerArrayParams: kernel_sizes must not be empty");
    const auto d = dilations.size();
    checkLength("kernel_sizes", kernel_sizes.size(), d);
    checkLength("activation_configs", activation_configs.size(), d);
    checkLength("gating_modes", gating_modes.size(), d);
    // Required even for ungated layers, which never use their entry, so that one index serves all
    // the lists.
    checkLength("secondary_activation_configs", secondary_activation_configs.size(), d);

    checkPositive("input_size", input_size);
    checkPositive("condition_size", condition_size);
    checkPositive("head_size", head_size);
    checkPositive("channels", channels);
    checkPositive("bottleneck", bottleneck);
    checkPositive("groups_input", groups_input);
    checkPositive("groups_input_mixin", groups_input_mixin);
    // The numbers of an inactive block go unchecked because Layer never builds it; an inactive
    // head1x1 may keep its default out_channels of 0.
    if (layer1x1_params.active)
        checkPositive("layer1x1.groups", layer1x1_params.groups);
    if (head1x1_params.active)
    {
        checkPositive("head1x1.out_channels", head1x1_params.out_channels);
        checkPositive("head1x1.groups", head1x1_params.groups);
    }
    for (const auto* film : {&conv_pre_film_params, &conv_post_film_params, &input_mixin_pre_film_params,
                             &input_mixin_post_film_params, &activation_pre_film_params, &activation_post_film_params,
                             &layer1x1_post_film_params, &head1x1_post_film_params})
        if (film->active)
            checkPositive("FiLM groups", film->groups);
    for (std::size_t l = 0; l < d; ++l)
    {
        // With dilation 4, a kernel size of 0 would give a reach of -4 and slip under the limit
        // below, so it is refused first.
        if (kernel_sizes[l] < 1)
            throw std::invalid_argument("LayerArrayParams: kernel_sizes[" + std::to_string(l) + "] must be >= 1 (got " +
                                        std::to_string(kernel_sizes[l]) + ")");
        if (dilations[l] < 1)
            throw std::invalid_argument("LayerArrayParams: dilations[" + std::to_string(l) + "] must be >= 1 (got " +
                                        std::to_string(dilations[l]) + ")");
        // The distance in frames from the newest sample to the oldest one read. Kernel 3 at
        // dilation 512 reaches back 1024; at dilation 524288 it reaches 1048576, exactly
        // kMaxLayerReach, and still passes. Kernel 1 reaches back 0.
        const long reach = (long) dilations[l] * (kernel_sizes[l] - 1);
        if (reach > kMaxLayerReach)
            throw std::invalid_argument("LayerArrayParams: layer " + std::to_string(l) +
                                        " looks too far back (dilation x (kernel size - 1) = " + std::to_string(reach) +
                                        ", at most " + std::to_string(kMaxLayerReach) + ")");
        // An enum with a fixed underlying type can hold any std::int32_t, so a cast value may
        // match no enumerator. Layer would build neither gating block for such a value, yet its
        // Process would take the blending branch and use a null pointer.
        const int mode = (int) gating_modes[l];
        if (mode < 0 || mode > 2)
            throw std::invalid_argument("LayerArrayParams: invalid gating mode " + std::to_string(mode));
    }
}

// Kernel size, dilation, activation, gating mode and secondary activation come from entry l; the
// other members are the same for every layer. The caller must keep l between 0 and num_layers() -
// 1, as LayerArray's loop does, because the vectors' operator[] checks nothing.
LayerParams::LayerParams(const LayerArrayParams& p, int l)
    : condition_size(p.condition_size)
    , channels(p.channels)
    , bottleneck(p.bottleneck)
    , kernel_size(p.kernel_sizes[(std::size_t) l])
    , dilation(p.dilations[(std::size_t) l])
    , activation_config(p.activation_configs[(std::size_t) l])
    , gating_mode(p.gating_modes[(std::size_t) l])
    , groups_input(p.groups_input)
    , groups_input_mixin(p.groups_input_mixin)
    , layer1x1_params(p.layer1x1_params)
    , head1x1_params(p.head1x1_params)
    , secondary_activation_config(p.secondary_activation_configs[(std::size_t) l])
    , conv_pre_film_params(p.conv_pre_film_params)
    , conv_post_film_params(p.conv_post_film_params)
    , input_mixin_pre_film_params(p.input_mixin_pre_film_params)
    , input_mixin_post_film_params(p.input_mixin_post_film_params)
    , activation_pre_film_params(p.activation_pre_film_params)
    , activation_post_film_params(p.activation_post_film_params)
    , layer1x1_post_film_params(p.layer1x1_post_film_params)
    , head1x1_post_film_params(p.head1x1_post_film_params)
{
}
} // namespace nam::wavenet
