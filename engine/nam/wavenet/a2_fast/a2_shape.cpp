/*
 * Decides whether a WaveNet "config" object has the one layout the fast model is built for, and
 * turns a matching one into a model. is_a2_shape runs its tests in order and gives false at the
 * first mismatch. create_a2_fast_config repeats that test before it reads the dilations, so the
 * A2FastConfig it returns holds 3 or 8 channels and one of the two dilation tables.
 * A2FastConfig::create then picks the A2FastModel instantiation for the channel count and loads
 * the weights into it. Nothing here keeps state between calls.
 */
#include "nam/wavenet/a2_fast/a2_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "nam/json_int.h"
#include "nam/wavenet/a2_fast/a2_fast_model.h"

namespace nam::wavenet::a2_fast
{
namespace
{
using json = nlohmann::json;

bool absentOrNull(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

// An empty array passes, so the caller also checks for 23 entries.
bool all_none_strings(const json& value)
{
    if (!value.is_array())
        return false;
    for (const auto& element : value)
        if (!element.is_string() || element.get<std::string>() != "none")
            return false;
    return true;
}

bool all_null(const json& value)
{
    if (!value.is_array())
        return false;
    for (const auto& element : value)
        if (!element.is_null())
            return false;
    return true;
}

// A FiLM entry counts as off when it is missing, null, false, or an object whose "active" is
// missing or false. A value of another kind, such as a number or a string, counts as on, so the
// shape is refused.
bool film_inactive(const json& layer, const char* key)
{
    const auto it = layer.find(key);
    if (it == layer.end() || it->is_null())
        return true;
    if (it->is_boolean())
        return !it->get<bool>();
    if (it->is_object())
        return !it->value("active", false);
    return false;
}

/** The list has 23 integer-typed entries equal to the table. */
bool integerListEquals(const json& list, const std::array<int, kNumLayers>& table)
{
    if (list.size() != (size_t) kNumLayers)
        return false;
    for (size_t i = 0; i < (size_t) kNumLayers; ++i)
    {
        const json& entry = list[i];
        // Floating-point entries such as 6.0 are refused. Comparing as long long keeps a wide
        // value from wrapping into a match: 4294967302 cut to 32 bits would read as 6.
        if (!entry.is_number_integer() || entry.get<long long>() != table[i])
            return false;
    }
    return true;
}

/** The integer at key, or fallback when absent. A number beyond the int range
    is no value of the A2 shape: it gives a value no step accepts, and the
    general reader then refuses the file with its own message. */
int shapeInt(const json& object, const char* key, int fallback)
{
    try
    {
        return json_int_or(object, key, fallback, key);
    }
    catch (const std::out_of_range&)
    {
        return std::numeric_limits<int>::min();
    }
}

bool activationsAreA2(const json& list)
{
    if (list.size() != (size_t) kNumLayers)
        return false;
    for (size_t i = 0; i < (size_t) kNumLayers; ++i)
    {
        const json& entry = list[i];
        if (!entry.is_object())
            return false;
        if (entry.value("type", std::string()) != "LeakyReLU")
            return false;
        // A missing slope reads as 0 and fails the test below, so the file has to state 0.01
        // itself.
        const float slope = entry.value("negative_slope", 0.0f);
        if (!(std::fabs(slope - 0.01f) <= 1e-7f))
            return false;
    }
    return true;
}
} // namespace

// A layer of kernel size k and dilation d looks back d * (k - 1) samples. For kDilations the 21
// layers of size 6 give 5 * 1227 = 6135, the two of size 15 give 14 * (1 + 13) = 196, and the head
// adds 15: 6346 samples.
int prewarmSamplesFor(const std::array<int, kNumLayers>& dilations)
{
    int total = kHeadTaps - 1;
    for (int l = 0; l < kNumLayers; ++l)
        total += dilations[(size_t) l] * (kKernelSizes[(size_t) l] - 1);
    return total;
}

bool is_a2_shape(const json& config, int* channels)
{
    if (!config.is_object())
        return false;

    // 1. exactly one layer array
    const auto layers = config.find("layers");
    if (layers == config.end() || !layers->is_array() || layers->size() != 1)
        return false;
    const json& L = (*layers)[0];
    if (!L.is_object())
        return false;

    // 2-4. no post-stack head, a numeric head scale, one input channel
    if (!absentOrNull(config, "head"))
        return false;
    // Only presence and type matter here. The value is not passed on, because the model takes its
    // head scale from the weight stream.
    const auto headScale = config.find("head_scale");
    if (headScale == config.end() || !headScale->is_number())
        return false;
    // The fallback decides what a missing key means: 1 lets it pass here, while the 0 used for the
    // sizes below makes a missing key fail.
    if (shapeInt(config, "in_channels", 1) != 1)
        return false;

    // 5-6. one input, one condition channel; 3 or 8 channels without bottleneck
    if (shapeInt(L, "input_size", 0) != 1 || shapeInt(L, "condition_size", 0) != 1)
        return false;
    const int width = shapeInt(L, "channels", 0);
    // Equality alone is not enough: two missing keys both read as 0, and two out-of-range ones
    // both as the int minimum. The test for 3 or 8 refuses those.
    if (width != shapeInt(L, "bottleneck", 0) || (width != 8 && width != 3))
        return false;

    // 7-8. the fixed kernel sizes and one of the two dilation tables
    const auto kernelSizes = L.find("kernel_sizes");
    if (kernelSizes == L.end() || !integerListEquals(*kernelSizes, kKernelSizes))
        return false;
    const auto dilations = L.find("dilations");
    if (dilations == L.end())
        return false;
    // The list must equal one table as a whole; a mix of 48 kHz and 96 kHz dilations fails.
    if (!integerListEquals(*dilations, kDilations) && !integerListEquals(*dilations, kDilations96))
        return false;

    // 9. LeakyReLU 0.01 everywhere
    const auto activations = L.find("activation");
    if (activations == L.end() || !activationsAreA2(*activations))
        return false;

    // 10-11. no gating, no secondary activation
    const auto gating = L.find("gating_mode");
    // A single string "none" has size 1 in the JSON library, so only a list with one entry per
    // layer passes.
    if (gating != L.end() && !gating->is_null() &&
        !(gating->size() == (size_t) kNumLayers && all_none_strings(*gating)))
        return false;
    const auto secondary = L.find("secondary_activation");
    if (secondary != L.end() && !secondary->is_null() &&
        !(secondary->size() == (size_t) kNumLayers && all_null(*secondary)))
        return false;

    // 12-14. no head 1x1, an active ungrouped layer 1x1, a 16-tap head with bias
    const auto head1x1 = L.find("head1x1");
    if (head1x1 != L.end() && head1x1->is_object() && head1x1->value("active", false))
        return false;
    const auto layer1x1 = L.find("layer1x1");
    if (layer1x1 == L.end() || !layer1x1->is_object() || !layer1x1->value("active", false) ||
        shapeInt(*layer1x1, "groups", 1) != 1)
        return false;
    const auto head = L.find("head");
    if (head == L.end() || !head->is_object() || shapeInt(*head, "out_channels", 0) != 1 ||
        shapeInt(*head, "kernel_size", 0) != 16 || !head->value("bias", false))
        return false;

    // 15. no FiLM anywhere
    for (const char* key : {"conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                            "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film"})
        if (!film_inactive(L, key))
            return false;

    // 16-17. no grouped inputs, not slimmable
    if (shapeInt(L, "groups_input", 1) != 1 || shapeInt(L, "groups_input_mixin", 1) != 1)
        return false;
    if (!absentOrNull(L, "slimmable"))
        return false;

    // Written only after the last test, so a refused config leaves the caller's variable
    // untouched.
    if (channels != nullptr)
        *channels = width;
    return true;
}

std::unique_ptr<ModelConfig> create_a2_fast_config(const json& config, double)
{
    int channels = 0;
    if (!is_a2_shape(config, &channels))
        throw std::runtime_error("create_a2_fast_config: config does not match A2 shape");

    const auto list = json_to_int_list(config["layers"][0]["dilations"], "A2 shape: dilations");
    std::array<int, kNumLayers> dilations{};
    std::copy(list.begin(), list.end(), dilations.begin()); // 23 entries, checked by the shape test
    return std::make_unique<A2FastConfig>(channels, dilations);
}

A2FastConfig::A2FastConfig(int channels_, const std::array<int, kNumLayers>& dilations_)
    : channels(channels_)
    , dilations(dilations_)
{
}

// The channel count is a template parameter of the model, so the run-time value selects the
// instantiation here. set_weights_ throws when the stream length is wrong; the half-built model is
// then freed and the exception reaches the caller. By weightCount, 8 channels take 12146 values
// and 3 channels 1871.
std::unique_ptr<DSP> A2FastConfig::create(std::vector<float> weights, double sampleRate)
{
    std::unique_ptr<DSP> model;
    if (channels == 8)
    {
        auto fast = std::make_unique<A2FastModel<8>>(dilations, sampleRate);
        fast->set_weights_(weights);
        model = std::move(fast);
    }
    else if (channels == 3)
    {
        auto fast = std::make_unique<A2FastModel<3>>(dilations, sampleRate);
        fast->set_weights_(weights);
        model = std::move(fast);
    }
    else
    {
        // The constructor is public and stores any channel count unchecked, so this branch can be
        // reached without going through the shape test.
        throw std::runtime_error("A2FastConfig: unsupported channel count " + std::to_string(channels));
    }
    weights.clear();
    weights.shrink_to_fit();
    return model;
}
} // namespace nam::wavenet::a2_fast
