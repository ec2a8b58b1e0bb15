/*
 * Turns a JSON model description into checked parameters and then into a WaveNet.
 * parse_config_json reads the top level and calls parse_layer_array_json for each entry of layers.
 * That function expands settings given once into one value per layer, fills in defaults, accepts
 * alternative spellings for the head and the gating, and ends by building a LayerArrayParams,
 * which checks again. Bad input surfaces as an exception, so no half-read config is returned.
 * WaveNetConfig::create then builds the model from the result and the weights.
 */
#include "wavenet_config.h"

#include "nam/get_dsp.h"
#include "nam/json_int.h"
#include "wavenet_model.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace nam::wavenet
{
namespace
{
using json = nlohmann::json;
using activations::ActivationConfig;
using activations::ActivationType;

// Lets a missing key be handled like an explicit null. The static object gives the returned
// reference something lasting to refer to, and both arms of the conditional are const json, so
// nothing is copied. For a value that isn't an object, find returns end(), so the result is null
// as well.
const json& valueOrNull(const json& j, const char* key)
{
    static const json null;
    const auto it = j.find(key);
    return it == j.end() ? null : *it;
}

// Treats an explicit null as absent, unlike contains, which is true for a key that holds null.
bool presentNotNull(const json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && !it->is_null();
}

std::string prefix(int i)
{
    return "Layer array " + std::to_string(i) + ": ";
}

// Stream formatting leaves out the decimals that std::to_string adds: 48000.0 prints as 48000, not
// 48000.000000.
std::string formatRate(double rate)
{
    std::ostringstream s;
    s << rate;
    return s.str();
}

// The match is exact and case-sensitive; any other text throws rather than falling back to
// ungated.
GatingMode parseGatingMode(const std::string& text)
{
    if (text == "none")
        return GatingMode::NONE;
    if (text == "gated")
        return GatingMode::GATED;
    if (text == "blended")
        return GatingMode::BLENDED;
    throw std::runtime_error("Invalid gating_mode: " + text);
}

// An absent key or a plain false means no FiLM. An object turns it on unless it says otherwise: {}
// gives an active block with shift and one group, although _FiLMParams itself defaults both flags
// to false. A plain true or a null is no shorthand for {}, as value() throws on both.
_FiLMParams parseFiLM(const json& layer, const char* key, int i)
{
    const auto it = layer.find(key);
    if (it == layer.end() || (it->is_boolean() && !it->get<bool>()))
        return {false, false, 1};
    // A value other than an object fails here with the library's type error.
    const bool active = it->value("active", true);
    const bool shift = it->value("shift", true);
    return {active, shift, json_int_or(*it, "groups", 1, prefix(i) + key + ".groups")};
}

// LayerArrayParams makes similar checks, but the message here also names the layer array, counted
// from 0.
void requirePositive(int i, const std::string& what, long value)
{
    if (value < 1)
        throw std::runtime_error(prefix(i) + what + " must be >= 1 (got " + std::to_string(value) + ")");
}
} // namespace

LayerArrayParams parse_layer_array_json(const json& layer, int i)
{
    const auto where = [i](const char* key) { return prefix(i) + key; };
    const int groups_input = json_int_or(layer, "groups_input", 1, where("groups_input"));
    const int groups_input_mixin = json_int_or(layer, "groups_input_mixin", 1, where("groups_input_mixin"));
    // Read before bottleneck and head1x1, which both default to it: channels 16 with no bottleneck
    // key gives a bottleneck of 16.
    const int channels = json_to_int(valueOrNull(layer, "channels"), where("channels"));
    const int bottleneck = json_int_or(layer, "bottleneck", channels, where("bottleneck"));

    Layer1x1Params layer1x1{true, 1};
    if (layer.contains("layer1x1"))
    {
        // Once the object is given, both keys are required, as at() throws for a missing one; the
        // defaults above hold only when layer1x1 is absent.
        const auto& l = layer.at("layer1x1");
        layer1x1.active = l.at("active").get<bool>();
        layer1x1.groups = json_to_int(l.at("groups"), where("layer1x1.groups"));
    }

    const int input_size = json_to_int(valueOrNull(layer, "input_size"), where("input_size"));
    const int condition_size = json_to_int(valueOrNull(layer, "condition_size"), where("condition_size"));

    int head_size = 0;
    int head_kernel_size = 1;
    bool head_bias = false;
    // A null head counts as missing and leads to the head_size form, which has no kernel size and
    // so keeps the 1 set above.
    if (presentNotNull(layer, "head"))
    {
        const auto& head = layer.at("head");
        if (!head.is_object())
            throw std::runtime_error(prefix(i) + "'head' must be a JSON object");
        head_size = json_to_int(head.at("out_channels"), where("head.out_channels"));
        head_kernel_size = json_to_int(head.at("kernel_size"), where("head.kernel_size"));
        head_bias = head.at("bias").get<bool>();
        // Checked on the spot because the positive checks further down leave head_kernel_size out.
        if (head_kernel_size < 1)
            throw std::runtime_error(prefix(i) + "head.kernel_size must be >= 1");
    }
    else
    {
        if (!layer.contains("head_size"))
            throw std::runtime_error(prefix(i) +
                                     "expected 'head' object with out_channels, kernel_size, and bias, or legacy "
                                     "'head_size' and 'head_bias'");
        head_size = json_to_int(layer.at("head_size"), where("head_size"));
        head_bias = layer.at("head_bias").get<bool>();
    }

    const json& dilationsJson = valueOrNull(layer, "dilations");
    // The layer count: single values are repeated n times below, and lists must have n entries. A
    // missing dilations key gives null, whose size is 0.
    const auto n = dilationsJson.size();

    std::vector<int> kernel_sizes;
    const bool hasKernelSize = layer.contains("kernel_size");
    const bool hasKernelSizes = layer.contains("kernel_sizes");
    if (hasKernelSize && hasKernelSizes)
        throw std::runtime_error(prefix(i) + "only one of kernel_size (int) or kernel_sizes (array) may be provided");
    if (hasKernelSizes)
    {
        const auto& ks = layer.at("kernel_sizes");
        if (!ks.is_array())
            throw std::runtime_error(prefix(i) + "kernel_sizes must be an array");
        kernel_sizes = json_to_int_list(ks, where("kernel_sizes"));
        if (kernel_sizes.size() != n)
            throw std::runtime_error(prefix(i) + "kernel_sizes array size (" + std::to_string(kernel_sizes.size()) +
                                     ") must match dilations size (" + std::to_string(n) + ")");
    }
    else if (hasKernelSize)
    {
        // With dilations [1, 2, 4], a kernel_size of 3 becomes {3, 3, 3}.
        kernel_sizes.assign(n, json_to_int(layer.at("kernel_size"), where("kernel_size")));
    }
    else
    {
        throw std::runtime_error(prefix(i) + "either kernel_size (int) or kernel_sizes (array) must be provided");
    }

    std::vector<ActivationConfig> activation_configs;
    const json& activation = valueOrNull(layer, "activation");
    // A list gives each layer its own activation; any other value is parsed once and shared by all
    // n layers.
    if (activation.is_array())
    {
        for (const auto& a : activation)
            activation_configs.push_back(ActivationConfig::from_json(a));
        if (activation_configs.size() != n)
            throw std::runtime_error(prefix(i) + "activation array size (" + std::to_string(activation_configs.size()) +
                                     ") must match dilations size (" + std::to_string(n) + ")");
    }
    else
    {
        activation_configs.assign(n, ActivationConfig::from_json(activation));
    }

    // Fills the slots of ungated layers. Layer creates no secondary activation in NONE mode, but
    // LayerArrayParams wants one entry per layer.
    const auto placeholder = ActivationConfig::simple(ActivationType::Sigmoid);
    std::vector<GatingMode> gating_modes;
    std::vector<ActivationConfig> secondary;
    const bool hasSecondary = layer.contains("secondary_activation");
    // Gating is looked for in order: a gating_mode list, a single gating_mode, the boolean gated,
    // then the ungated default. A gating_mode key therefore overrides gated.
    if (layer.contains("gating_mode") && layer.at("gating_mode").is_array())
    {
        const auto& modes = layer.at("gating_mode");
        for (std::size_t j = 0; j < modes.size(); ++j)
        {
            const auto mode = parseGatingMode(modes[j].get<std::string>());
            gating_modes.push_back(mode);
            if (mode == GatingMode::NONE)
            {
                secondary.push_back(placeholder);
            }
            else if (!hasSecondary)
            {
                secondary.push_back(ActivationConfig::simple(ActivationType::Sigmoid));
            }
            else if (layer.at("secondary_activation").is_array())
            {
                const auto& s = layer.at("secondary_activation");
                // Guards s[j], since operator[] on a const json array does no bounds check. The
                // layer's index picks the entry, not a count of gated layers: for modes none,
                // gated the second layer reads s[1], so a list of one entry throws here.
                if (s.size() < j + 1)
                    throw std::runtime_error(prefix(i) + "secondary_activation array size must be at least " +
                                             std::to_string(j + 1));
                secondary.push_back(ActivationConfig::from_json(s[j]));
            }
            else
            {
                secondary.push_back(ActivationConfig::from_json(layer.at("secondary_activation")));
            }
        }
        if (gating_modes.size() != n)
            throw std::runtime_error(prefix(i) + "gating_mode array size (" + std::to_string(gating_modes.size()) +
                                     ") must match dilations size (" + std::to_string(n) + ")");
        // Catches what the loop can't: with modes gated, none and a single secondary entry, the
        // ungated layer never looks for s[1], so only this comparison finds the list too short. It
        // also refuses a list that is too long.
        if (hasSecondary && layer.at("secondary_activation").is_array() && layer.at("secondary_activation").size() != n)
            throw std::runtime_error(prefix(i) + "secondary_activation array size (" +
                                     std::to_string(layer.at("secondary_activation").size()) +
                                     ") must match dilations size (" + std::to_string(n) + ")");
    }
    else if (layer.contains("gating_mode"))
    {
        const auto mode = parseGatingMode(layer.at("gating_mode").get<std::string>());
        gating_modes.assign(n, mode);
        if (mode == GatingMode::NONE)
            secondary.assign(n, placeholder);
        else if (hasSecondary)
            secondary.assign(n, ActivationConfig::from_json(layer.at("secondary_activation")));
        else
            secondary.assign(n, ActivationConfig::simple(ActivationType::Sigmoid));
    }
    else if (layer.contains("gated"))
    {
        // This form has no say over the secondary activation, which is Sigmoid even if
        // secondary_activation is given.
        const bool gated = layer.at("gated").get<bool>();
        gating_modes.assign(n, gated ? GatingMode::GATED : GatingMode::NONE);
        secondary.assign(n, ActivationConfig::simple(ActivationType::Sigmoid));
    }
    else
    {
        gating_modes.assign(n, GatingMode::NONE);
        secondary.assign(n, placeholder);
    }

    // Off by default. When the object is present, at() demands all three keys, even if active is
    // false.
    Head1x1Params head1x1{false, channels, 1};
    if (layer.contains("head1x1"))
    {
        const auto& h = layer.at("head1x1");
        head1x1.active = h.at("active").get<bool>();
        head1x1.out_channels = json_to_int(h.at("out_channels"), where("head1x1.out_channels"));
        head1x1.groups = json_to_int(h.at("groups"), where("head1x1.groups"));
    }

    const auto conv_pre = parseFiLM(layer, "conv_pre_film", i);
    const auto conv_post = parseFiLM(layer, "conv_post_film", i);
    const auto mixin_pre = parseFiLM(layer, "input_mixin_pre_film", i);
    const auto mixin_post = parseFiLM(layer, "input_mixin_post_film", i);
    const auto act_pre = parseFiLM(layer, "activation_pre_film", i);
    const auto act_post = parseFiLM(layer, "activation_post_film", i);
    const auto l1x1_post = parseFiLM(layer, "layer1x1_post_film", i);
    const auto h1x1_post = parseFiLM(layer, "head1x1_post_film", i);

    // Layer's constructor refuses this too, but without the array's index in its message.
    if (l1x1_post.active && !layer1x1.active)
        throw std::runtime_error(prefix(i) + "layer1x1_post_film cannot be active when layer1x1.active is false");

    std::vector<int> dilations = json_to_int_list(dilationsJson, where("dilations"));

    // Sizes that reach storage and history lengths must be positive; a zero or
    // negative one would make the layers read outside their buffers.
    requirePositive(i, "channels", channels);
    requirePositive(i, "bottleneck", bottleneck);
    requirePositive(i, "input_size", input_size);
    requirePositive(i, "condition_size", condition_size);
    requirePositive(i, "head_size", head_size);
    requirePositive(i, "groups_input", groups_input);
    requirePositive(i, "groups_input_mixin", groups_input_mixin);
    if (layer1x1.active)
        requirePositive(i, "layer1x1.groups", layer1x1.groups);
    if (head1x1.active)
    {
        requirePositive(i, "head1x1.out_channels", head1x1.out_channels);
        requirePositive(i, "head1x1.groups", head1x1.groups);
    }
    for (std::size_t l = 0; l < dilations.size(); ++l)
        requirePositive(i, "dilations[" + std::to_string(l) + "]", dilations[l]);
    for (std::size_t l = 0; l < kernel_sizes.size(); ++l)
        requirePositive(i, "kernel_sizes[" + std::to_string(l) + "]", kernel_sizes[l]);
    const char* filmNames[] = {"conv_pre_film",         "conv_post_film",      "input_mixin_pre_film",
                               "input_mixin_post_film", "activation_pre_film", "activation_post_film",
                               "layer1x1_post_film",    "head1x1_post_film"};
    // Must keep the order of filmNames, as the loop below pairs the two by index; a further slot
    // needs an entry in both and a higher bound than 8.
    const _FiLMParams* films[] = {&conv_pre, &conv_post, &mixin_pre, &mixin_post,
                                  &act_pre,  &act_post,  &l1x1_post, &h1x1_post};
    for (int f = 0; f < 8; ++f)
        if (films[f]->active)
            requirePositive(i, std::string(filmNames[f]) + ".groups", films[f]->groups);

    // Neighbouring int arguments and the eight FiLM arguments share their types, so the compiler
    // can't notice a swap; the order has to follow the constructor's declaration.
    return LayerArrayParams(input_size, condition_size, head_size, head_kernel_size, channels, bottleneck,
                            std::move(kernel_sizes), std::move(dilations), std::move(activation_configs),
                            std::move(gating_modes), head_bias, groups_input, groups_input_mixin, layer1x1, head1x1,
                            std::move(secondary), conv_pre, conv_post, mixin_pre, mixin_post, act_pre, act_post,
                            l1x1_post, h1x1_post);
}

WaveNetConfig parse_config_json(const json& config, double sampleRate)
{
    WaveNetConfig result;

    if (presentNotNull(config, "condition_dsp"))
    {
        // The nested model is created during parsing, and its expected rate has to equal
        // sampleRate exactly, with no tolerance.
        result.condition_dsp = nam::get_dsp(config.at("condition_dsp"));
        const double rate = result.condition_dsp->GetExpectedSampleRate();
        if (rate != sampleRate)
            throw std::runtime_error("Condition DSP expected sample rate (" + formatRate(rate) +
                                     ") doesn't match WaveNet expected sample rate (" + formatRate(sampleRate) + "!\n");
    }

    const json& layers = valueOrNull(config, "layers");
    // A missing or null layers value passes here: the loop over null runs zero times, and the
    // empty check below reports it.
    if (!layers.is_null() && !layers.is_array())
        throw std::runtime_error("WaveNet config: 'layers' must be an array");
    int i = 0;
    for (const auto& layer : layers)
        result.layer_array_params.push_back(parse_layer_array_json(layer, i++));

    result.with_head = presentNotNull(config, "head");
    if (!config.contains("head_scale"))
        throw std::runtime_error("WaveNet config: 'head_scale' is required");
    result.head_scale = config.at("head_scale").get<float>();
    result.in_channels = json_int_or(config, "in_channels", 1, "WaveNet config: in_channels");

    // Has to come before the head is read, because back() on an empty vector is undefined
    // behaviour.
    if (result.layer_array_params.empty())
        throw std::runtime_error("WaveNet config requires at least one layer array");
    if (result.in_channels < 1)
        throw std::runtime_error("WaveNet config: in_channels must be >= 1 (got " + std::to_string(result.in_channels) +
                                 ")");

    if (result.with_head)
    {
        const auto& head = config.at("head");
        HeadParams hp;
        // The head's input width is derived from the last array. An in_channels in the JSON is
        // only compared with it: with head_size 8, a given 8 or no value passes, and 4 throws.
        hp.in_channels = result.layer_array_params.back().head_size;
        if (presentNotNull(head, "in_channels"))
        {
            const int given = json_to_int(head.at("in_channels"), "WaveNet config: head.in_channels");
            if (given != hp.in_channels)
                throw std::runtime_error("WaveNet config: head.in_channels (" + std::to_string(given) +
                                         ") must equal last layer's head_size (" + std::to_string(hp.in_channels) +
                                         ")");
        }
        hp.channels = json_to_int(head.at("channels"), "WaveNet config: head.channels");
        hp.out_channels = json_to_int(head.at("out_channels"), "WaveNet config: head.out_channels");
        hp.kernel_sizes = json_to_int_list(head.at("kernel_sizes"), "WaveNet config: head.kernel_sizes");
        hp.activation_config = ActivationConfig::from_json(head.at("activation"));
        if (hp.kernel_sizes.empty())
            throw std::runtime_error("WaveNet config: head.kernel_sizes must be non-empty");
        if (hp.channels < 1 || hp.out_channels < 1)
            throw std::runtime_error("WaveNet config: head.channels and head.out_channels must be >= 1");
        result.head_params = std::move(hp);
    }
    return result;
}

// Call this once per parsed config: head_params and condition_dsp are handed over through
// std::move, so a second call may find them emptied. The weights arrive by value and are moved on,
// so a caller that moves them in avoids a copy.
std::unique_ptr<nam::DSP> WaveNetConfig::create(std::vector<float> weights, double sampleRate)
{
    return std::make_unique<WaveNet>(in_channels, layer_array_params, head_scale, with_head, std::move(head_params),
                                     std::move(weights), std::move(condition_dsp), sampleRate);
}
} // namespace nam::wavenet
