/*
 * Checks how WaveNet configs are parsed: which ones are refused and with what exact text, and
 * which defaults and expansions the accepted ones receive. A test starts from a small valid
 * config, applies an edit, and hands the result to parse_config_json. Refusals are turned into a
 * kind and a message that can be compared, while accepted configs are inspected field by field.
 * The last test skips JSON and calls the LayerArrayParams constructor directly, where broken rules
 * surface as std::invalid_argument instead of the std::runtime_error seen from the parser.
 */
#include "nam/wavenet/wavenet_config.h"

#include "WaveNetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using json = nlohmann::json;
using nam::activations::ActivationType;
using nam::wavenet::GatingMode;
using nam::wavenet::parse_config_json;

namespace
{
// A valid array with two layers, since dilations has two entries. Activation and kernel_size are
// single values that the parser spreads over the layers, so a case can change the number of
// dilations without touching them. Gating, FiLM, 1x1 and group keys are left out, which leaves
// their defaults in force until a case sets them.
json baseArray()
{
    return json{{"input_size", 1},
                {"condition_size", 1},
                {"channels", 2},
                {"bottleneck", 2},
                {"head", {{"out_channels", 1}, {"kernel_size", 1}, {"bias", true}}},
                {"dilations", {1, 2}},
                {"kernel_size", 2},
                {"activation", "Tanh"}};
}

// Builds a fresh config per call, so an edit cannot leak into another case. The callback gets the
// whole config, not just the layer array, and can therefore also change the top-level head,
// head_scale or condition_dsp.
json configWith(const std::function<void(json&)>& change)
{
    json config{{"layers", json::array({baseArray()})}, {"head_scale", 0.5}};
    change(config);
    return config;
}

// Returns a reference into the config, so assignments through it change the config itself. The
// "layers" array must still hold its first element.
json& layer0(json& config)
{
    return config["layers"][0];
}

// The result of one parse in comparable form. The kind is "none" when nothing was thrown, and
// otherwise names the family of the exception.
struct Outcome
{
    std::string kind;
    std::string message;
};

// Separates the parser's own errors from those of the JSON library. The three caught types do not
// derive from one another, so the order of the handlers does not affect the result. An exception
// outside these families passes through and fails the calling test. The parsed config is
// discarded; tests that need its fields call the parser directly.
Outcome parseOutcome(const json& config, double rate = 48000.0)
{
    try
    {
        parse_config_json(config, rate);
    }
    catch (const std::invalid_argument& e)
    {
        return {"invalid_argument", e.what()};
    }
    catch (const json::exception& e)
    {
        return {"json", e.what()};
    }
    catch (const std::runtime_error& e)
    {
        return {"runtime_error", e.what()};
    }
    return {"none", ""};
}
} // namespace

// Compares whole messages, so rewording one in the parser means updating its row here. The kind
// must be runtime_error as well: an error raised by the JSON library or an escaping
// invalid_argument fails the row even if the parse was refused.
TEST(WaveNetConfigTest, BadConfigsFailWithTheirMessages)
{
    // One row of the table: a label printed on failure, the edit that breaks the valid config, and
    // the full expected text. std::function lets lambdas of different types share one array.
    struct Case
    {
        const char* name;
        std::function<void(json&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"head not an object", [](json& c) { layer0(c)["head"] = 3; }, "Layer array 0: 'head' must be a JSON object"},
        {"head kernel 0", [](json& c) { layer0(c)["head"]["kernel_size"] = 0; },
         "Layer array 0: head.kernel_size must be >= 1"},
        {"no head form", [](json& c) { layer0(c).erase("head"); },
         "Layer array 0: expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and "
         "'head_bias'"},
        {"both kernel keys",
         [](json& c) {
             // The base array already has kernel_size, so adding the list makes both forms
             // present.
             layer0(c)["kernel_sizes"] = {2, 2};
         },
         "Layer array 0: only one of kernel_size (int) or kernel_sizes (array) may be provided"},
        {"kernel_sizes not array",
         [](json& c)
         {
             // kernel_size is removed first; otherwise the rule against giving both keys would be
             // broken too.
             layer0(c).erase("kernel_size");
             layer0(c)["kernel_sizes"] = 3;
         },
         "Layer array 0: kernel_sizes must be an array"},
        {"kernel_sizes length",
         [](json& c)
         {
             // Three dilations against two kernels gives the (2) and (3) in the message. The
             // activation stays a single string, so it causes no length error of its own.
             layer0(c).erase("kernel_size");
             layer0(c)["dilations"] = {1, 2, 4};
             layer0(c)["kernel_sizes"] = {3, 3};
         },
         "Layer array 0: kernel_sizes array size (2) must match dilations size (3)"},
        {"no kernel key", [](json& c) { layer0(c).erase("kernel_size"); },
         "Layer array 0: either kernel_size (int) or kernel_sizes (array) must be provided"},
        {"activation length", [](json& c) { layer0(c)["activation"] = {"Tanh"}; },
         "Layer array 0: activation array size (1) must match dilations size (2)"},
        {"capital gating mode", [](json& c) { layer0(c)["gating_mode"] = "Gated"; }, "Invalid gating_mode: Gated"},
        {"unknown mode in array",
         [](json& c) {
             // The valid first entry shows that later elements are checked too. This message
             // quotes the bad value without a layer array prefix.
             layer0(c)["gating_mode"] = {"none", "gate"};
         },
         "Invalid gating_mode: gate"},
        {"secondary too short",
         [](json& c)
         {
             // The gated layer has index 1 and needs the secondary entry at that index, so a list
             // of one is too short and the message asks for at least 2.
             layer0(c)["gating_mode"] = {"none", "gated"};
             layer0(c)["secondary_activation"] = {"Sigmoid"};
         },
         "Layer array 0: secondary_activation array size must be at least 2"},
        {"mode count", [](json& c) { layer0(c)["gating_mode"] = {"none"}; },
         "Layer array 0: gating_mode array size (1) must match dilations size (2)"},
        {"secondary length",
         [](json& c)
         {
             // Three entries do cover the gated layer at index 1, so the minimum length is met and
             // the exact comparison with the two dilations is what fails.
             layer0(c)["gating_mode"] = {"none", "gated"};
             layer0(c)["secondary_activation"] = {"ReLU", "Sigmoid", "Tanh"};
         },
         "Layer array 0: secondary_activation array size (3) must match dilations size (2)"},
        {"1x1 post FiLM without 1x1",
         [](json& c)
         {
             // An empty FiLM object counts as active, so it conflicts with the 1x1 layer switched
             // off on the line before.
             layer0(c)["layer1x1"] = {{"active", false}, {"groups", 1}};
             layer0(c)["layer1x1_post_film"] = json::object();
         },
         "Layer array 0: layer1x1_post_film cannot be active when layer1x1.active is false"},
        {"second array index",
         [](json& c)
         {
             // The first array stays valid and the second is a copy with a single fault, which
             // proves that the index in the message follows the array being parsed.
             c["layers"].push_back(baseArray());
             c["layers"][1]["activation"] = {"Tanh", "Tanh", "Tanh"};
         },
         "Layer array 1: activation array size (3) must match dilations size (2)"},
        {"no arrays", [](json& c) { c["layers"] = json::array(); }, "WaveNet config requires at least one layer array"},
        {"null arrays", [](json& c) { c["layers"] = nullptr; }, "WaveNet config requires at least one layer array"},
        {"head input rows",
         [](json& c)
         {
             // The base layer's head has one output channel, so a post-stack head that declares
             // two inputs cannot be connected to it.
             c["head"] = {{"in_channels", 2},
                          {"channels", 4},
                          {"out_channels", 1},
                          {"kernel_sizes", {3}},
                          {"activation", "ReLU"}};
         },
         "WaveNet config: head.in_channels (2) must equal last layer's head_size (1)"},
        {"head kernels empty",
         [](json& c) {
             // in_channels is left out here, and the expected error is still the one about the
             // empty kernel list.
             c["head"] = {
                 {"channels", 4}, {"out_channels", 1}, {"kernel_sizes", json::array()}, {"activation", "ReLU"}};
         },
         "WaveNet config: head.kernel_sizes must be non-empty"},
        // Sizes that would give negative history lengths or empty storage.
        {"zero channels", [](json& c) { layer0(c)["channels"] = 0; }, "Layer array 0: channels must be >= 1 (got 0)"},
        {"negative bottleneck", [](json& c) { layer0(c)["bottleneck"] = -2; },
         "Layer array 0: bottleneck must be >= 1 (got -2)"},
        {"zero dilation",
         [](json& c) {
             // The bad value is in second place, so the message must report index 1; the next row
             // puts it first and expects index 0.
             layer0(c)["dilations"] = {1, 0};
         },
         "Layer array 0: dilations[1] must be >= 1 (got 0)"},
        {"negative dilation",
         [](json& c) {
             layer0(c)["dilations"] = {-3, 1};
         },
         "Layer array 0: dilations[0] must be >= 1 (got -3)"},
        {"zero kernel", [](json& c) { layer0(c)["kernel_size"] = 0; },
         "Layer array 0: kernel_sizes[0] must be >= 1 (got 0)"},
        {"negative kernel in list",
         [](json& c)
         {
             // The list is as long as the dilations, so the length check passes and the value
             // check on its second entry is reached.
             layer0(c).erase("kernel_size");
             layer0(c)["kernel_sizes"] = {2, -1};
         },
         "Layer array 0: kernel_sizes[1] must be >= 1 (got -1)"},
        {"zero condition size", [](json& c) { layer0(c)["condition_size"] = 0; },
         "Layer array 0: condition_size must be >= 1 (got 0)"},
        {"zero input size", [](json& c) { layer0(c)["input_size"] = 0; },
         "Layer array 0: input_size must be >= 1 (got 0)"},
        {"zero head size", [](json& c) { layer0(c)["head"]["out_channels"] = 0; },
         "Layer array 0: head_size must be >= 1 (got 0)"},
        {"zero groups", [](json& c) { layer0(c)["groups_input"] = 0; },
         "Layer array 0: groups_input must be >= 1 (got 0)"},
        {"zero head1x1 outputs",
         [](json& c) {
             // The block has to be active for this row; a zero output count is then refused.
             layer0(c)["head1x1"] = {{"active", true}, {"out_channels", 0}, {"groups", 1}};
         },
         "Layer array 0: head1x1.out_channels must be >= 1 (got 0)"},
        {"zero FiLM groups",
         [](json& c) {
             // "active" is not given, and a FiLM object without that key counts as active, so its
             // group count is checked.
             layer0(c)["conv_post_film"] = {{"groups", 0}};
         },
         "Layer array 0: conv_post_film.groups must be >= 1 (got 0)"},
    };
    // EXPECT is used instead of ASSERT so that one failing row does not hide the rows after it.
    for (const auto& c : cases)
    {
        const auto outcome = parseOutcome(configWith(c.change));
        EXPECT_EQ(outcome.kind, "runtime_error") << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
    }
}

// These faults surface as exceptions of the JSON library, so just the kind is compared and not
// that library's wording. A key that is present but null is an error for groups_input and
// conv_pre_film, although leaving either out is accepted.
TEST(WaveNetConfigTest, WrongTypesAndMissingKeysFailInTheJsonLibrary)
{
    const std::function<void(json&)> changes[] = {
        [](json& c) { layer0(c).erase("channels"); },
        [](json& c) { layer0(c)["conv_pre_film"] = true; },
        [](json& c) { layer0(c)["conv_pre_film"] = nullptr; },
        [](json& c) { layer0(c)["groups_input"] = nullptr; },
        [](json& c) {
            // Once the layer1x1 object is given, its groups key is required; the default of one
            // group applies when the whole object is absent.
            layer0(c)["layer1x1"] = {{"active", true}};
        },
        [](json& c) {
            // The object form of the head needs its kernel_size; the implied kernel of 1 belongs
            // to the older head_size form.
            layer0(c)["head"] = {{"out_channels", 1}, {"bias", true}};
        },
        [](json& c) { layer0(c)["gating_mode"] = 3; },
        [](json& c) { layer0(c)["dilations"] = "1,2"; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i)
        EXPECT_EQ(parseOutcome(configWith(changes[i])).kind, "json") << i;

    // Requires a failure but leaves its kind open, so the missing key may be reported by either
    // the parser or the JSON library.
    EXPECT_NE(parseOutcome(configWith([](json& c) { c.erase("head_scale"); })).kind, "none");
    // Activation names are case-sensitive: "Tanh" from the base array parses, "tanh" does not.
    EXPECT_EQ(parseOutcome(configWith([](json& c) { layer0(c)["activation"] = "tanh"; })).message,
              "Unknown activation type: tanh");
}

TEST(WaveNetConfigTest, DefaultsAndExpansions)
{
    // The missing bottleneck must fall back to the channel count, 2, and the single kernel size 3
    // must be repeated for the three dilations as {3, 3, 3}. A null top-level head means the same
    // as no head.
    auto cfg = parse_config_json(configWith(
                                     [](json& c)
                                     {
                                         layer0(c).erase("bottleneck");
                                         layer0(c)["dilations"] = {1, 2, 4};
                                         layer0(c)["kernel_size"] = 3;
                                         c["head"] = nullptr;
                                     }),
                                 48000.0);
    // Has to stop the test on failure, because the next line takes a reference to the first
    // element.
    ASSERT_EQ(cfg.layer_array_params.size(), 1u);
    const auto& p = cfg.layer_array_params[0];
    EXPECT_EQ(p.bottleneck, 2);
    EXPECT_EQ(p.kernel_sizes, (std::vector<int>{3, 3, 3}));
    // The two 1x1 blocks have opposite defaults when left out: layer1x1 is on with one group,
    // while head1x1 is off but still gets an output count of 2.
    EXPECT_TRUE(p.layer1x1_params.active);
    EXPECT_EQ(p.layer1x1_params.groups, 1);
    EXPECT_FALSE(p.head1x1_params.active);
    EXPECT_EQ(p.head1x1_params.out_channels, 2);
    EXPECT_EQ(p.groups_input, 1);
    for (auto mode : p.gating_modes)
        EXPECT_EQ(mode, GatingMode::NONE);
    EXPECT_FALSE(cfg.with_head);
    EXPECT_EQ(cfg.in_channels, 1);
    EXPECT_FLOAT_EQ(cfg.head_scale, 0.5f);
    EXPECT_FALSE(p.conv_pre_film_params.active);

    // The older form gives head_size and head_bias as separate keys and has no kernel key, so the
    // kernel size must come out as 1.
    auto legacy = parse_config_json(configWith(
                                        [](json& c)
                                        {
                                            layer0(c).erase("head");
                                            layer0(c)["head_size"] = 1;
                                            layer0(c)["head_bias"] = true;
                                        }),
                                    48000.0);
    EXPECT_EQ(legacy.layer_array_params[0].head_kernel_size, 1);
    EXPECT_TRUE(legacy.layer_array_params[0].head_bias);
}

// Covers the three ways to choose gating: the "gated" flag, one mode string for the whole array,
// and a list with one mode per layer.
TEST(WaveNetConfigTest, GatingModesAndSecondaryActivations)
{
    // The flag gates both layers and fixes the secondary activation to Sigmoid, ignoring the ReLU
    // given in the config.
    auto gatedBool = parse_config_json(configWith(
                                           [](json& c)
                                           {
                                               layer0(c)["gated"] = true;
                                               layer0(c)["secondary_activation"] = "ReLU";
                                           }),
                                       48000.0);
    for (std::size_t l = 0; l < 2; ++l)
    {
        EXPECT_EQ(gatedBool.layer_array_params[0].gating_modes[l], GatingMode::GATED);
        EXPECT_EQ(gatedBool.layer_array_params[0].secondary_activation_configs[l].type, ActivationType::Sigmoid);
    }

    // With the string form the same ReLU is honoured. The pair of cases keeps the two forms from
    // being merged by mistake.
    auto gatedString = parse_config_json(configWith(
                                             [](json& c)
                                             {
                                                 layer0(c)["gating_mode"] = "gated";
                                                 layer0(c)["secondary_activation"] = "ReLU";
                                             }),
                                         48000.0);
    EXPECT_EQ(gatedString.layer_array_params[0].secondary_activation_configs[1].type, ActivationType::ReLU);

    // Lists are matched by position, so layer 1 gets both the blended mode and Softsign while
    // layer 0 stays ungated.
    auto mixed = parse_config_json(configWith(
                                       [](json& c)
                                       {
                                           layer0(c)["gating_mode"] = {"none", "blended"};
                                           layer0(c)["secondary_activation"] = {"ReLU", "Softsign"};
                                       }),
                                   48000.0);
    EXPECT_EQ(mixed.layer_array_params[0].gating_modes[0], GatingMode::NONE);
    EXPECT_EQ(mixed.layer_array_params[0].gating_modes[1], GatingMode::BLENDED);
    EXPECT_EQ(mixed.layer_array_params[0].secondary_activation_configs[1].type, ActivationType::Softsign);

    // A gated layer without a secondary_activation key falls back to Sigmoid.
    auto defaultGate = parse_config_json(configWith(
                                             [](json& c) {
                                                 layer0(c)["gating_mode"] = {"gated", "none"};
                                             }),
                                         48000.0);
    EXPECT_EQ(defaultGate.layer_array_params[0].secondary_activation_configs[0].type, ActivationType::Sigmoid);
}

// The slots cover the accepted forms. An empty object turns FiLM on with shift and one group, and
// an object without "active" is also on but keeps its own shift and groups. The value false, an
// object with "active" false, and a missing key turn it off.
TEST(WaveNetConfigTest, FiLMSlots)
{
    auto cfg = parse_config_json(configWith(
                                     [](json& c)
                                     {
                                         layer0(c)["conv_pre_film"] = json::object();
                                         layer0(c)["conv_post_film"] = false;
                                         layer0(c)["activation_post_film"] = {{"shift", false}, {"groups", 2}};
                                         layer0(c)["head1x1_post_film"] = {{"active", false}};
                                     }),
                                 48000.0);
    const auto& p = cfg.layer_array_params[0];
    EXPECT_TRUE(p.conv_pre_film_params.active);
    EXPECT_TRUE(p.conv_pre_film_params.shift);
    EXPECT_EQ(p.conv_pre_film_params.groups, 1);
    EXPECT_FALSE(p.conv_post_film_params.active);
    EXPECT_FALSE(p.input_mixin_pre_film_params.active);
    EXPECT_TRUE(p.activation_post_film_params.active);
    EXPECT_FALSE(p.activation_post_film_params.shift);
    EXPECT_EQ(p.activation_post_film_params.groups, 2);
    EXPECT_FALSE(p.head1x1_post_film_params.active);
}

// in_channels is 1 to match the single output of the base layer's head, as the parser requires.
// The two output channels show that the post-stack head may widen the signal.
TEST(WaveNetConfigTest, PostStackHead)
{
    auto cfg = parse_config_json(configWith(
                                     [](json& c)
                                     {
                                         c["head"] = {{"in_channels", 1},
                                                      {"channels", 4},
                                                      {"out_channels", 2},
                                                      {"kernel_sizes", {3, 1}},
                                                      {"activation", "ReLU"}};
                                     }),
                                 48000.0);
    ASSERT_TRUE(cfg.with_head);
    // Checked before the optional is dereferenced below, which would be undefined behaviour on an
    // empty one.
    ASSERT_TRUE(cfg.head_params.has_value());
    EXPECT_EQ(cfg.head_params->in_channels, 1);
    EXPECT_EQ(cfg.head_params->channels, 4);
    EXPECT_EQ(cfg.head_params->out_channels, 2);
    EXPECT_EQ(cfg.head_params->kernel_sizes, (std::vector<int>{3, 1}));
}

// The same condition model is parsed twice and only the outer rate changes, so the first failure
// can be blamed on the rate alone and not on a malformed nested model.
TEST(WaveNetConfigTest, ConditionModelRateMustMatch)
{
    // The nested network is cut down to one layer of one channel with kernel 1, so its weights can
    // be counted by hand: 1 + 2 + 1 + 2 + 2 + 1 = 9. Changing a size here means changing the
    // length of the weight vector below.
    json conditionConfig = configWith([](json&) {});
    conditionConfig["layers"][0]["channels"] = 1;
    conditionConfig["layers"][0]["bottleneck"] = 1;
    conditionConfig["layers"][0]["dilations"] = {1};
    conditionConfig["layers"][0]["kernel_size"] = 1;
    // rechannel 1, conv 1+1, mixin 1, layer1x1 1+1, head 1+1, head scale
    json condition{{"version", "0.5.0"},
                   {"architecture", "WaveNet"},
                   {"config", conditionConfig},
                   {"weights", std::vector<float>(9, 0.5f)},
                   {"sample_rate", 48000}};
    const auto outcome = parseOutcome(configWith([&](json& c) { c["condition_dsp"] = condition; }), 96000.0);
    EXPECT_EQ(outcome.kind, "runtime_error");
    // The text is compared whole, including the newline at its end.
    EXPECT_EQ(outcome.message,
              "Condition DSP expected sample rate (48000) doesn't match WaveNet expected sample rate (96000!\n");

    auto ok = parse_config_json(configWith([&](json& c) { c["condition_dsp"] = condition; }), 48000.0);
    // A null pointer here would mean that the nested model was accepted but never built.
    ASSERT_NE(ok.condition_dsp, nullptr);
}

// Each refused call breaks one rule, so its message identifies the check that fired. The value
// checks share their wording with the parser's messages, minus the layer array prefix.
TEST(LayerArrayParamsTest, ConstructorChecks)
{
    using nam::activations::ActivationConfig;
    using nam::wavenet::_FiLMParams;
    using nam::wavenet::LayerArrayParams;
    // Exposes the arguments under test, with the last three giving the lengths of the activation,
    // mode and secondary lists. The remaining constructor arguments are fixed to valid values, so
    // they cannot cause a refusal.
    auto make = [](int headKernel, std::vector<int> kernels, std::vector<int> dilations, std::size_t acts,
                   std::size_t modes, std::size_t secondary)
    {
        const auto a = ActivationConfig::simple(ActivationType::Tanh);
        return LayerArrayParams(1, 1, 1, headKernel, 2, 2, std::move(kernels), std::move(dilations),
                                std::vector<ActivationConfig>(acts, a),
                                std::vector<GatingMode>(modes, GatingMode::NONE), true, 1, 1, {true, 1}, {false, 2, 1},
                                std::vector<ActivationConfig>(secondary, a), {}, {}, {}, {}, {}, {}, {}, {});
    };
    // Returns the exception text, or a fixed phrase if the call succeeds, so both outcomes can be
    // checked with one string comparison. Other exception types are not caught and fail the test.
    auto message = [&](std::function<void()> f)
    {
        try
        {
            f();
        }
        catch (const std::invalid_argument& e)
        {
            return std::string(e.what());
        }
        return std::string("no invalid_argument");
    };
    EXPECT_EQ(message([&] { make(0, {2}, {1}, 1, 1, 1); }), "LayerArrayParams: head_kernel_size must be >= 1");
    // The other lists are empty as well, so their lengths agree and only the rule against
    // emptiness is broken.
    EXPECT_EQ(message([&] { make(1, {}, {}, 0, 0, 0); }), "LayerArrayParams: kernel_sizes must not be empty");
    EXPECT_EQ(message(
                  [&] {
                      make(1, {2, 2}, {1}, 1, 1, 1);
                  }),
              "LayerArrayParams: dilations size (1) must match kernel_sizes size (2)");
    EXPECT_EQ(message([&] { make(1, {2}, {1}, 3, 1, 1); }),
              "LayerArrayParams: dilations size (1) must match activation_configs size (3)");
    EXPECT_EQ(message([&] { make(1, {2}, {1}, 1, 2, 1); }),
              "LayerArrayParams: dilations size (1) must match gating_modes size (2)");
    EXPECT_EQ(message([&] { make(1, {2}, {1}, 1, 1, 0); }),
              "LayerArrayParams: dilations size (1) must match secondary_activation_configs size (0)");
    // The lists have one entry each here and in the next call, so the length checks pass and the
    // values themselves are judged.
    EXPECT_EQ(message([&] { make(1, {2}, {0}, 1, 1, 1); }), "LayerArrayParams: dilations[0] must be >= 1 (got 0)");
    EXPECT_EQ(message([&] { make(1, {-1}, {1}, 1, 1, 1); }), "LayerArrayParams: kernel_sizes[0] must be >= 1 (got -1)");
    // The control case: the same helper with valid arguments must not throw, which shows that the
    // fixed arguments did not cause the refusals above.
    EXPECT_EQ(message([&] { make(1, {2}, {1}, 1, 1, 1); }), "no invalid_argument");
}
