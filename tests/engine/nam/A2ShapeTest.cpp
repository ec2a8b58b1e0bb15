// Recognising the A2 shape, the fast configuration, the weight stream and
// the WaveNet architecture entry.

#include <gtest/gtest.h>

#include "TestModels.h"
#include "nam/get_dsp.h"
#include "nam/wavenet/a2_fast/a2_fast_model.h"
#include "nam/wavenet/a2_fast/a2_shape.h"

namespace
{
using namespace rezazu::test;
using nam::wavenet::a2_fast::A2FastModel;
using nam::wavenet::a2_fast::is_a2_shape;

// The reference points into the caller's config, so an edit through it changes that config in
// place.
json& layer(json& config)
{
    return config["layers"][0];
}

// Both channel counts are tried against both dilation tables, and each of the four combinations
// has to be recognised.
TEST(A2Shape, ShippedShapesPass)
{
    for (int channels : {3, 8})
        for (bool rate96 : {false, true})
        {
            // No real channel count is -1, so a match shows that the call wrote the output
            // argument.
            int reported = -1;
            EXPECT_TRUE(is_a2_shape(a2Config(channels, rate96), &reported));
            EXPECT_EQ(reported, channels);
        }
    // The channel output is optional: a caller that wants only the verdict may pass null.
    EXPECT_TRUE(is_a2_shape(a2Config(8), nullptr));
}

// Each case makes one small change to an 8-channel config that passes, so the verdict can be
// traced to that change. Several cases come in pairs that mark where the matcher stops being
// lenient, such as a key that is null against one that holds an empty array.
TEST(A2Shape, Mutations)
{
    // The edit works on the whole config rather than on the layer, because some cases change
    // top-level keys or replace the root value.
    struct Case
    {
        const char* what;
        std::function<void(json&)> mutate;
        bool passes;
    };
    // The two close slopes bracket the upper limit: 0.01000005 still passes and 0.0100001 does
    // not. Number types matter in some places and not in others: a kernel size of 6.0 is refused
    // although it equals 6, while a head scale may be the integer 1. An optional feature may be
    // null or absent, but "gating_mode" as an empty array is refused, since a list that is present
    // must describe the layers.
    const Case cases[] = {
        {"mixed dilation tables",
         [](json& c) {
             // Only the first seven entries come from the 96 kHz table. Values that are each valid
             // in one table or the other are not enough; the whole list has to follow a single
             // table.
             for (int i = 0; i < 7; ++i)
                 layer(c)["dilations"][i] = nam::wavenet::a2_fast::kDilations96[(size_t) i];
         },
         false},
        {"one changed dilation", [](json& c) { layer(c)["dilations"][22] = 240; }, false},
        {"slope within tolerance", [](json& c) { layer(c)["activation"][4]["negative_slope"] = 0.01000005; }, true},
        {"slope just outside", [](json& c) { layer(c)["activation"][4]["negative_slope"] = 0.0100001; }, false},
        {"slope far outside", [](json& c) { layer(c)["activation"][4]["negative_slope"] = 0.0101; }, false},
        {"slope missing", [](json& c) { layer(c)["activation"][4].erase("negative_slope"); }, false},
        {"other activation", [](json& c) { layer(c)["activation"][0]["type"] = "ReLU"; }, false},
        {"activation by name", [](json& c) { layer(c)["activation"][0] = "LeakyReLU"; }, false},
        {"22 activations", [](json& c) { layer(c)["activation"].erase(22); }, false},
        {"gating empty", [](json& c) { layer(c)["gating_mode"] = json::array(); }, false},
        {"gating null", [](json& c) { layer(c)["gating_mode"] = nullptr; }, true},
        {"gating absent", [](json& c) { layer(c).erase("gating_mode"); }, true},
        {"one gated layer", [](json& c) { layer(c)["gating_mode"][3] = "gated"; }, false},
        {"secondary null", [](json& c) { layer(c)["secondary_activation"] = nullptr; }, true},
        {"one secondary", [](json& c) { layer(c)["secondary_activation"][2] = "Sigmoid"; }, false},
        {"head1x1 as 0", [](json& c) { layer(c)["head1x1"] = 0; }, true},
        {"head1x1 absent", [](json& c) { layer(c).erase("head1x1"); }, true},
        {"head1x1 active", [](json& c) { layer(c)["head1x1"] = {{"active", true}}; }, false},
        {"film true", [](json& c) { layer(c)["conv_post_film"] = true; }, false},
        {"film false", [](json& c) { layer(c)["conv_post_film"] = false; }, true},
        {"film inactive with shift", [](json& c) { layer(c)["head1x1_post_film"] = {{"active", false}, {"shift", true}}; },
         true},
        {"film active", [](json& c) { layer(c)["activation_pre_film"] = {{"active", true}}; }, false},
        {"film number", [](json& c) { layer(c)["layer1x1_post_film"] = 1; }, false},
        {"film null", [](json& c) { layer(c)["input_mixin_pre_film"] = nullptr; }, true},
        {"kernel size 6.0", [](json& c) { layer(c)["kernel_sizes"][0] = 6.0; }, false},
        {"kernel size changed", [](json& c) { layer(c)["kernel_sizes"][14] = 6; }, false},
        {"kernel sizes absent", [](json& c) { layer(c).erase("kernel_sizes"); }, false},
        {"four channels",
         [](json& c) {
             // Channels and bottleneck change together, so they still agree and the refusal is
             // down to the count of four. A bottleneck that disagrees with the channels has its
             // own case below.
             layer(c)["channels"] = 4;
             layer(c)["bottleneck"] = 4;
         },
         false},
        {"bottleneck differs", [](json& c) { layer(c)["bottleneck"] = 3; }, false},
        {"two layer arrays", [](json& c) { c["layers"].push_back(c["layers"][0]); }, false},
        {"post-stack head", [](json& c) { c["head"] = json::object(); }, false},
        {"head scale absent", [](json& c) { c.erase("head_scale"); }, false},
        {"head scale text", [](json& c) { c["head_scale"] = "0.01"; }, false},
        {"head scale integer", [](json& c) { c["head_scale"] = 1; }, true},
        {"two input channels", [](json& c) { c["in_channels"] = 2; }, false},
        {"input size 2", [](json& c) { layer(c)["input_size"] = 2; }, false},
        {"no condition size", [](json& c) { layer(c).erase("condition_size"); }, false},
        {"layer1x1 inactive", [](json& c) { layer(c)["layer1x1"]["active"] = false; }, false},
        {"layer1x1 grouped", [](json& c) { layer(c)["layer1x1"]["groups"] = 2; }, false},
        {"layer1x1 absent", [](json& c) { layer(c).erase("layer1x1"); }, false},
        {"head of 8 taps", [](json& c) { layer(c)["head"]["kernel_size"] = 8; }, false},
        {"head without bias", [](json& c) { layer(c)["head"]["bias"] = false; }, false},
        {"legacy head only",
         [](json& c) {
             // The flat keys do not stand in for the "head" object: without it the shape is
             // refused, even though size and bias are given.
             layer(c).erase("head");
             layer(c)["head_size"] = 1;
             layer(c)["head_bias"] = true;
         },
         false},
        {"grouped input", [](json& c) { layer(c)["groups_input"] = 2; }, false},
        {"grouped mixin", [](json& c) { layer(c)["groups_input_mixin"] = 3; }, false},
        {"slimmable object", [](json& c) { layer(c)["slimmable"] = json::object(); }, false},
        {"slimmable absent", [](json& c) { layer(c).erase("slimmable"); }, true},
        {"layers not array", [](json& c) { c["layers"] = c["layers"][0]; }, false},
        {"not an object", [](json& c) { c = json::array(); }, false},
    };
    for (const auto& c : cases)
    {
        // A fresh config for each case keeps one mutation from leaking into the next.
        json config = a2Config(8);
        c.mutate(config);
        // The starting value -7 is one the matcher would not report, so an untouched output can be
        // told from a written one.
        int reported = -7;
        EXPECT_EQ(is_a2_shape(config, &reported), c.passes) << c.what;
        // On a refusal the output argument must keep the caller's value; it is written only when
        // the shape matches.
        EXPECT_EQ(reported, c.passes ? 8 : -7) << c.what;
    }
}

// A value of the wrong JSON type can raise the library's type_error instead of giving false, so a
// caller of is_a2_shape has to be ready for an exception as well as for a refusal.
TEST(A2Shape, LibraryTypeErrorsPassThrough)
{
    json config = a2Config(8);
    layer(config)["channels"] = "8";
    EXPECT_THROW(is_a2_shape(config, nullptr), json::type_error);

    // Starting again from a good config matters here: the text channel count left in the old one
    // would throw by itself and hide what the kernel sizes do.
    config = a2Config(8);
    json object = json::object();
    // With 23 members the object has the same size() as a list with one entry per layer, so a
    // length comparison alone would not turn it away. The error comes from using it as an array.
    for (int i = 0; i < 23; ++i)
    {
        std::string key = "k";
        key += std::to_string(i);
        object[key] = 6;
    }
    layer(config)["kernel_sizes"] = object;
    EXPECT_THROW(is_a2_shape(config, nullptr), json::type_error);
}

TEST(A2FastConfig, CreationErrors)
{
    json config = a2Config(8);
    layer(config)["channels"] = 4;
    layer(config)["bottleneck"] = 4;
    try
    {
        nam::wavenet::a2_fast::create_a2_fast_config(config, 48000);
        // Reached only if nothing was thrown; without it a missing exception would let the test
        // pass silently.
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "create_a2_fast_config: config does not match A2 shape");
    }

    // The constructor accepts four channels without complaint. The count is refused only in
    // create(), where a model type has to be chosen.
    nam::wavenet::a2_fast::A2FastConfig odd(4, nam::wavenet::a2_fast::kDilations);
    try
    {
        // The 100 weights are an arbitrary length, and the expected message names the channel
        // count, so that check comes before any complaint about the stream.
        odd.create(std::vector<float>(100), 48000);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "A2FastConfig: unsupported channel count 4");
    }
}

TEST(A2FastConfig, WeightStreamLength)
{
    // These totals count every float in the stream, including the head scale at its end. A change
    // to either number means that existing weight files no longer fit.
    EXPECT_EQ(nam::wavenet::a2_fast::weightCount(8), 12146);
    EXPECT_EQ(nam::wavenet::a2_fast::weightCount(3), 1871);

    for (int channels : {3, 8})
    {
        const auto weights = randomWeights(channels, 3);
        struct Case
        {
            // Floats added to the end of a correct stream, or cut from it when negative.
            int extra;
            std::string message;
        };
        // The second case removes everything and leaves an empty stream, which gives the same
        // message as one missing float. Leftovers are reported in bytes, at four per float: 1
        // extra gives 4 and 3 extra give 12.
        const Case cases[] = {{-1, "A2FastModel: weight stream exhausted"},
                              {-(int) weights.size(), "A2FastModel: weight stream exhausted"},
                              {1, "A2FastModel: weight stream has 4 trailing bytes"},
                              {3, "A2FastModel: weight stream has 12 trailing bytes"}};
        for (const auto& c : cases)
        {
            auto w = weights;
            // The sum is done in int because extra may be negative; only the result, which is
            // never below zero, is converted to size_t.
            w.resize((size_t) ((int) w.size() + c.extra), 0.5f);
            nam::wavenet::a2_fast::A2FastConfig config(channels, nam::wavenet::a2_fast::kDilations);
            try
            {
                config.create(w, 48000);
                ADD_FAILURE() << c.message;
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
        // The untouched stream must build, which shows that the refusals above came from the
        // length alone. The weight count does not depend on the dilation table, so the same
        // weights serve the 96 kHz one.
        nam::wavenet::a2_fast::A2FastConfig config(channels, nam::wavenet::a2_fast::kDilations96);
        auto model = config.create(weights, 96000);
        EXPECT_EQ(model->GetPrewarmSamples(), 12648);
        EXPECT_EQ(model->GetExpectedSampleRate(), 96000);
        EXPECT_EQ(model->NumInputChannels(), 1);
        EXPECT_EQ(model->NumOutputChannels(), 1);
    }
}

// The stream ends with the head scale, and that value must win over "head_scale" in the config.
// With all other weights zero, the 100 just before it reaches the output as a constant, so the
// result is 100 * 0.01 = 1. Had the config's 0.5 been used, it would be 50.
TEST(A2FastConfig, HeadScaleComesFromTheStream)
{
    std::vector<float> weights((size_t) nam::wavenet::a2_fast::weightCount(8), 0.0f);
    weights[weights.size() - 2] = 100.0f;
    weights[weights.size() - 1] = 0.01f;
    json file = a2File(8, false, weights);
    file["config"]["head_scale"] = 0.5;
    linkArchitectures();
    auto model = nam::get_dsp(file);
    // Reset announces the largest block, 16 frames, before process is called with that many.
    model->Reset(48000, 16);
    float in[16] = {}, out[16] = {};
    float* ip = in;
    float* op = out;
    model->process(&ip, &op, 16);
    EXPECT_FLOAT_EQ(out[15], 1.0f);
}

TEST(WaveNetEntry, Routes)
{
    linkArchitectures();
    const auto weights = randomWeights(8, 11);

    // The A2 shape builds the fast model.
    auto model = nam::get_dsp(a2File(8, false, weights));
    // The channel count is part of the type, so the cast checks both that the fast model was
    // chosen and that it has the right width.
    EXPECT_NE(dynamic_cast<A2FastModel<8>*>(model.get()), nullptr);
    model = nam::get_dsp(a2File(3, true, randomWeights(3, 2)));
    EXPECT_NE(dynamic_cast<A2FastModel<3>*>(model.get()), nullptr);

    // An unsupported slimmable method is refused before the shape test.
    json prune = a2File(8, false, weights);
    prune["config"]["layers"][0]["slimmable"] = {{"method", "prune"}};
    try
    {
        nam::get_dsp(prune);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "SlimmableWavenet: unsupported slimmable method 'prune'");
    }

    // Other shapes never reach the fast model: they are built by another
    // builder or refused.
    json changed = a2File(8, false, weights);
    // One dilation out of place is enough to leave the A2 shape; the weights stay the same.
    changed["config"]["layers"][0]["dilations"][3] = 18;
    std::unique_ptr<nam::DSP> other;
    try
    {
        other = nam::get_dsp(changed);
    }
    catch (const std::exception&)
    {
    }
    // If the build threw, the pointer is still null and the cast of null gives null, so the check
    // holds for both permitted outcomes.
    EXPECT_EQ(dynamic_cast<A2FastModel<8>*>(other.get()), nullptr);
}
} // namespace
