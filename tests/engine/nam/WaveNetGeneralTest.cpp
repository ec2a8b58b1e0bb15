/*
 * Checks whole WaveNet models built from in-memory JSON: output values, error texts, prewarm
 * lengths, restores, allocations and damaged configurations. A test builds a config with tinyArray
 * or featureConfig, pairs it with a flat weight stream in load, then examines the output or,
 * through loadError, the thrown message. The stream is positional: array by array, then the
 * post-stack head if there is one, then a final value for the scale, so a config and its weights
 * have to change together. Models are Reset before they process, which sets the block size they
 * are prepared for.
 */
#include "nam/wavenet/wavenet_model.h"

#include "RestoreCheck.h"
#include "WaveNetTestSupport.h"
#include "support/RealtimeCheck.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace wavenet_test;
using nam::wavenet::WaveNet;

namespace
{
// Describes one layer with kernel size 1 and dilation 1, so an output depends on the current
// sample alone. With sizes (1, 1, 1) it takes 8 weights: input rechannel 1, conv 1 plus bias 1,
// mixin 1, layer1x1 1 plus bias 1, head rechannel 1 plus bias 1. The model adds one for the scale,
// which is why streams of 9 recur below.
json tinyArray(int input, int channels, int headSize)
{
    return json{{"input_size", input},  {"condition_size", 1},
                {"channels", channels}, {"head", {{"out_channels", headSize}, {"kernel_size", 1}, {"bias", true}}},
                {"dilations", {1}},     {"kernel_size", 1},
                {"activation", "Tanh"}};
}

std::unique_ptr<nam::DSP> load(const json& config, std::vector<float> weights, double rate = 48000.0)
{
    return nam::get_dsp(modelFile(config, std::move(weights), rate));
}

// Gives the exception's text if loading throws and "loaded" if it doesn't, so one string
// comparison covers both outcomes.
std::string loadError(const json& config, std::vector<float> weights)
{
    return rezazu::test::messageOf([&] { load(config, std::move(weights)); }, "loaded");
}

// Feeds a block of a single sample. State would carry over between calls, so the tests that
// compare this result with a closed formula use kernel size 1 throughout, where earlier samples
// have no influence.
float runOne(nam::DSP& model, float x)
{
    float y = 0.0f;
    float* in = &x;
    float* out = &y;
    model.process(&in, &out, 1);
    return y;
}

// A general model that uses every feature: two arrays, gating and blending,
// per-channel PReLU, grouped convolutions, head 1x1, all eight FiLM slots with
// and without shift, a condition model and a post-stack head.
json featureConfig()
{
    // Maps the mono input to two channels, which both arrays below take in as condition_size 2.
    json condition =
        json{{"layers", json::array({json{{"input_size", 1},
                                          {"condition_size", 1},
                                          {"channels", 2},
                                          {"head", {{"out_channels", 2}, {"kernel_size", 2}, {"bias", true}}},
                                          {"dilations", {1, 2}},
                                          {"kernel_size", 2},
                                          {"activation", "Tanh"}}})},
             {"head_scale", 1.0}};
    // Sizes have to chain across the stages. Array 0's 4 channels are array 1's input_size, its 4
    // head outputs match array 1's 4 channels because they are added into that array's head sum,
    // and array 1's 2 head outputs are the post-stack head's in_channels. Changing one side
    // without the other makes the model fail to load.
    json array0{{"input_size", 1},
                {"condition_size", 2},
                {"channels", 4},
                {"bottleneck", 2},
                {"groups_input", 2},
                {"groups_input_mixin", 2},
                {"layer1x1", {{"active", true}, {"groups", 2}}},
                {"head1x1", {{"active", true}, {"out_channels", 3}, {"groups", 1}}},
                {"head", {{"out_channels", 4}, {"kernel_size", 3}, {"bias", true}}},
                {"dilations", {1, 3, 2}},
                {"kernel_sizes", {3, 2, 3}},
                {"activation", {"Tanh", {{"type", "PReLU"}, {"negative_slopes", {0.1, 0.2}}}, "SiLU"}},
                {"gating_mode", {"gated", "blended", "none"}},
                {"secondary_activation", {"Sigmoid", "Hardtanh", "Sigmoid"}},
                {"conv_pre_film", json::object()},
                {"conv_post_film", {{"shift", false}, {"groups", 2}}},
                {"input_mixin_pre_film", json::object()},
                {"input_mixin_post_film", {{"groups", 2}}},
                {"activation_pre_film", json::object()},
                {"activation_post_film", {{"shift", false}}},
                {"layer1x1_post_film", json::object()},
                {"head1x1_post_film", json::object()}};
    json array1{{"input_size", 4},
                {"condition_size", 2},
                {"channels", 4},
                {"head", {{"out_channels", 2}, {"kernel_size", 1}, {"bias", false}}},
                {"dilations", {2, 5}},
                {"kernel_size", 2},
                {"activation", "LeakyHardtanh"}};
    // The condition model is embedded as a complete model file with its own weights, so these are
    // not part of the outer stream. The fixed seed 5 yields the same condition model on every
    // call, which lets separately loaded models be compared.
    json config{{"layers", json::array({array0, array1})},
                {"head",
                 {{"in_channels", 2},
                  {"channels", 3},
                  {"out_channels", 1},
                  {"kernel_sizes", {2, 1}},
                  {"activation", "Softsign"}}},
                {"head_scale", 0.3},
                {"condition_dsp", modelFile(condition, randomWeights((std::size_t) generalWeightCount(condition), 5))}};
    return config;
}
} // namespace

TEST(WaveNetModelTest, HeadScaleAndPostStackHeadByHand)
{
    // rechannel wr, conv wc bc, mixin wm, layer1x1 w1 b1, head rechannel wh bh; head scale s.
    const float wr = 0.9f, wc = 0.6f, bc = -0.1f, wm = 0.4f, w1 = 1.1f, b1 = 0.2f, wh = 1.3f, bh = 0.05f;
    // The 123.0 is deliberately far from the 0.5 that ends the weight stream: if the config's
    // scale were applied instead, the results would be far outside the tolerance.
    json config{{"layers", json::array({tinyArray(1, 1, 1)})}, {"head_scale", 123.0}};
    auto plain = load(config, {wr, wc, bc, wm, w1, b1, wh, bh, 0.5f}); // the stream's last value is the scale
    plain->Reset(48000.0, 16);
    // For x = 0.25 the argument is 0.6 * 0.9 * 0.25 - 0.1 + 0.4 * 0.25 = 0.135, so z is about
    // 0.1342 and the model gives 0.5 * (1.3 * 0.1342 + 0.05), about 0.1122. w1 and b1 don't appear
    // because they shape only the residual output, which nothing reads after the last array.
    auto z = [&](double x) { return std::tanh(wc * wr * x + bc + wm * x); };
    for (float x : {0.25f, -0.7f, 1.0f})
        EXPECT_NEAR(runOne(*plain, x), 0.5 * (wh * z(x) + bh), 1e-6) << x;

    // With a post-stack head the scale applies to the head's input: y = wp * relu(s * h) + bp.
    config["head"] = {{"channels", 1}, {"out_channels", 1}, {"kernel_sizes", {1}}, {"activation", "ReLU"}};
    const float wp = -2.0f, bp = 0.125f;
    // The head's wp and bp sit between the array's weights and the scale. At x = 0.25 the result
    // is -2 * 0.1122 + 0.125, about -0.099. At x = -0.7 the scaled value is negative, ReLU cuts it
    // to 0 and only the bias 0.125 is left, so both sides of the activation are exercised.
    auto headed = load(config, {wr, wc, bc, wm, w1, b1, wh, bh, wp, bp, 0.5f});
    headed->Reset(48000.0, 16);
    for (float x : {0.25f, -0.7f, 1.0f})
    {
        const double h = wh * z(x) + bh;
        EXPECT_NEAR(runOne(*headed, x), wp * std::max(0.0, 0.5 * h) + bp, 1e-6) << x;
    }
}

TEST(WaveNetModelTest, SecondArrayStartsFromTheFirstArraysHeadOutput)
{
    json config{{"layers", json::array({tinyArray(1, 1, 1), tinyArray(1, 1, 1)})}, {"head_scale", 1.0}};
    // array 0: wr wc bc wm w1 b1 wh bh; array 1 the same layout; then the scale
    const std::vector<float> w{0.9f,  0.6f, -0.1f, 0.4f, 1.1f,  0.2f, 1.3f,  0.05f, 0.7f,
                               -0.5f, 0.3f, 0.2f,  0.8f, -0.1f, 0.6f, 0.01f, 2.0f};
    auto model = load(config, w);
    model->Reset(48000.0, 4);
    for (double x : {0.3, -0.45})
    {
        // Follows both signal paths by hand. The residual output out0 goes through the second
        // array's rechannel w[8], while the head output h0 joins z1 before the second head
        // rechannel w[14]. Both mixins take the original x as their condition, not the first
        // array's output. w[12] and w[13] form the second array's layer1x1, whose result is not
        // read.
        const double x0 = w[0] * x;
        const double z0 = std::tanh(w[1] * x0 + w[2] + w[3] * x);
        const double out0 = x0 + w[4] * z0 + w[5];
        const double h0 = w[6] * z0 + w[7];
        const double x1 = w[8] * out0;
        const double z1 = std::tanh(w[9] * x1 + w[10] + w[11] * x);
        const double h1 = w[14] * (h0 + z1) + w[15];
        EXPECT_NEAR(runOne(*model, (float) x), 2.0 * h1, 1e-5) << x;
    }
}

TEST(WaveNetModelTest, WeightCountMessages)
{
    const json config = featureConfig();
    const long count = generalWeightCount(config);
    // One weight short and one too many give different messages: the first can state only what was
    // provided, the second also how many were used. The exact count then has to load, which shows
    // that generalWeightCount and the loader agree, the scale included.
    EXPECT_EQ(loadError(config, randomWeights((std::size_t) count - 1, 1)),
              "Weight mismatch: provided " + std::to_string(count - 1) + " weights, but the model expects more.");
    EXPECT_EQ(loadError(config, randomWeights((std::size_t) count + 1, 1)),
              "Weight mismatch: assigned " + std::to_string(count) + " weights, but " + std::to_string(count + 1) +
                  " were provided.");
    EXPECT_EQ(loadError(config, randomWeights((std::size_t) count, 1)), "loaded");
}

TEST(WaveNetModelTest, PrewarmLength)
{
    json config{{"layers", json::array({tinyArray(1, 2, 1)})}, {"head_scale", 1.0}};
    config["layers"][0]["dilations"] = {1, 2, 4, 8};
    config["layers"][0]["kernel_size"] = 3;
    auto model = load(config, randomWeights((std::size_t) generalWeightCount(config), 2));
    // One sample plus each layer's look-back, (kernel size - 1) * dilation: 1 + 2 * (1 + 2 + 4 +
    // 8) = 31.
    EXPECT_EQ(model->GetPrewarmSamples(), 31);
    EXPECT_NE(dynamic_cast<WaveNet*>(model.get()), nullptr);

    // A condition model whose own prewarm is 100 starts the count.
    json condition{{"layers", json::array({tinyArray(1, 1, 1)})}, {"head_scale", 1.0}};
    // One layer with dilation 99 and kernel size 2 reaches back 99 samples, hence 1 + 99 = 100 for
    // the condition model.
    condition["layers"][0]["dilations"] = {99};
    condition["layers"][0]["kernel_size"] = 2;
    json withCondition = config;
    withCondition["condition_dsp"] =
        modelFile(condition, randomWeights((std::size_t) generalWeightCount(condition), 3));
    // The count is taken from the config without the condition model, because that model brings
    // its own weights and condition_size is still 1.
    auto conditioned = load(withCondition, randomWeights((std::size_t) generalWeightCount(config), 2));
    // The condition model's 100 replaces the starting 1 and the four layers add their 30, so the
    // starting sample isn't counted twice.
    EXPECT_EQ(conditioned->GetPrewarmSamples(), 100 + 30);

    json headed = config;
    headed["head"] = {{"channels", 2}, {"out_channels", 1}, {"kernel_sizes", {3, 2}}, {"activation", "ReLU"}};
    auto withHead = load(headed, randomWeights((std::size_t) generalWeightCount(headed), 2));
    // The post-stack head's kernels add (3 - 1) + (2 - 1) = 3 samples.
    EXPECT_EQ(withHead->GetPrewarmSamples(), 31 + 3);
}

TEST(WaveNetModelTest, ConstructionShapeChecks)
{
    json condition{{"layers", json::array({tinyArray(1, 2, 2)})}, {"head_scale", 1.0}};
    json config{{"layers", json::array({tinyArray(1, 1, 1)})},
                {"head_scale", 1.0},
                {"condition_dsp", modelFile(condition, randomWeights((std::size_t) generalWeightCount(condition), 3))}};
    // The condition model puts out 2 channels where the array expects 1. Nine weights are exactly
    // what the outer model takes, so the shape is the sole reason to refuse it. The text is
    // compared literally, unbalanced bracket and newline included.
    EXPECT_EQ(loadError(config, randomWeights(9, 1)),
              "condition_size of layer 0 (1) doesn't match output channels of condition DSP (2!\n");

    json chained{{"layers", json::array({tinyArray(1, 1, 1), tinyArray(1, 2, 1)})}, {"head_scale", 1.0}};
    // 100 weights are far more than these two arrays take, yet the message is about the shape: the
    // shape check has to come before the count check.
    EXPECT_EQ(loadError(chained, randomWeights(100, 1)),
              "channels of layer 1 (2) doesn't match head_size of preceding layer (1!\n");

    json wrongInput{{"layers", json::array({tinyArray(2, 1, 1)})}, {"head_scale", 1.0}};
    EXPECT_NE(loadError(wrongInput, randomWeights(10, 1)).find("input_size of layer array 0"), std::string::npos);

    json wrongCondition{{"layers", json::array({tinyArray(1, 1, 1)})}, {"head_scale", 1.0}};
    wrongCondition["layers"][0]["condition_size"] = 3;
    EXPECT_NE(loadError(wrongCondition, randomWeights(12, 1)).find("condition_size of layer array 0"),
              std::string::npos);

    const auto params = nam::wavenet::parse_config_json(
                            json{{"layers", json::array({tinyArray(1, 1, 1)})}, {"head_scale", 1.0}}, 48000.0)
                            .layer_array_params;
    // Calls the constructor directly, because here the flag and the optional head can be made to
    // contradict each other. The nine weights fit the single tiny array plus the scale, so the
    // consistent call gets through to "built" and the others stop at their own check.
    auto message = [&](bool withHead, std::optional<nam::wavenet::HeadParams> head)
    {
        try
        {
            WaveNet(1, params, 1.0f, withHead, std::move(head), std::vector<float>(9, 0.1f), nullptr, 48000.0);
        }
        catch (const std::runtime_error& e)
        {
            return std::string(e.what());
        }
        return std::string("built");
    };
    // in_channels is 2 while the tiny array's head gives 1, which is the mismatch expected from
    // message(true, head).
    nam::wavenet::HeadParams head{
        2, 2, 1, {1}, nam::activations::ActivationConfig::simple(nam::activations::ActivationType::ReLU)};
    EXPECT_EQ(message(true, std::nullopt), "WaveNet: with_head is true but head configuration is missing");
    EXPECT_EQ(message(true, head), "WaveNet head in_channels (2) must match last layer array head_size (1)");
    EXPECT_EQ(message(false, head), "WaveNet: head configuration provided but with_head is false");
    EXPECT_EQ(message(false, std::nullopt), "built");
    try
    {
        WaveNet(1, {}, 1.0f, false, std::nullopt, {}, nullptr, 48000.0);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "WaveNet requires at least one layer array");
    }
}

TEST(WaveNetModelTest, EachOutputChannelReceivesItsHeadRow)
{
    json config{{"layers", json::array({tinyArray(1, 1, 2)})}, {"head_scale", 1.0}};
    // head rechannel rows: [w, 2w], bias [b, 2b]
    auto model = load(config, {0.9f, 0.6f, -0.1f, 0.4f, 1.1f, 0.2f, 0.7f, 1.4f, 0.05f, 0.1f, 1.0f});
    // Has to be fatal: process is handed exactly two output pointers below.
    ASSERT_EQ(model->NumOutputChannels(), 2);
    model->Reset(48000.0, 8);
    float in[3] = {0.2f, -0.4f, 0.9f};
    float out0[3], out1[3];
    float* ip = in;
    float* ops[2] = {out0, out1};
    model->process(&ip, ops, 3);
    // Exact equality is justified because row 1 has twice the weight and twice the bias of row 0,
    // and doubling a binary float loses no precision. Swapped rows or a bias taken from the wrong
    // row would break the ratio.
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(out1[t], 2.0f * out0[t]);
}

TEST(WaveNetModelTest, FeatureModelIsBlockSizeInvariantFiniteAndRealtimeSafe)
{
    const json config = featureConfig();
    auto reference = load(config, randomWeights((std::size_t) generalWeightCount(config), 9));
    auto split = load(config, randomWeights((std::size_t) generalWeightCount(config), 9));
    const int maxBlock = 96;
    // Both models carry the same weights but are prepared for different block sizes, so a
    // difference in output can come only from how the signal is cut up. The reference runs in
    // blocks of 1024, 1024 and 952.
    reference->Reset(48000.0, 1024);
    split->Reset(48000.0, maxBlock);

    const auto input = randomSignal(3000, 4);
    const auto whole = runBlocks(*reference, input, 1024, [] { return 1024; });
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sizes(1, maxBlock);
    // Declared outside the inner scope because it is compared after the check has ended. The
    // result of runBlocks is moved in, which takes over its buffer and adds no allocation to the
    // three permitted: the output and the two scratch blocks.
    std::vector<float> pieces;
    {
        rezazu::test::ScopedRealtimeCheck check;
        pieces = runBlocks(*split, input, maxBlock, [&] { return sizes(rng); });
        // runBlocks allocates only its own result and scratch, before processing starts.
        EXPECT_LE(check.counts().allocations, 3);
        EXPECT_EQ(check.counts().locks, 0);
    }
    EXPECT_LT(maxAbsDifference(whole, pieces), 1e-5f);
    float peak = 0.0f;
    for (float v : whole)
    {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::abs(v));
    }
    // Guards against a model that puts out nothing but zeros, which would be finite and
    // independent of block size too.
    EXPECT_GT(peak, 0.0f);

    // Silence in after settling gives a constant (the network's idle output).
    const auto silent = runBlocks(*reference, std::vector<float>(2000, 0.0f), 1024, [] { return 500; });
    // The reference still holds the end of the random signal when the silence begins. Array 0's
    // layers look back 1 * 2 + 3 * 1 + 2 * 2 = 9 samples and array 1's 2 + 5 = 7, so by sample
    // 1500 that signal has long left the histories and the last 500 outputs should be level.
    EXPECT_NEAR(silent.back(), silent[1500], 1e-6f);
}

TEST(WaveNetModelTest, RestoreReturnsEveryHistoryToItsPrewarmedState)
{
    // Every dilated convolution, the head rechannels with kernel 3, the
    // post-stack head and the condition model keep history; a restore must
    // bring all of them back, with and without a prewarm to return to.
    const json config = featureConfig();
    // Drawn once and reused by the loading lambda, so each model it makes is identical and
    // differences can come only from state.
    const auto weights = randomWeights((std::size_t) generalWeightCount(config), 9);
    for (const bool prewarm : {true, false})
    {
        SCOPED_TRACE(prewarm ? "prewarmed" : "not prewarmed");
        rezazu::test::expectRestoreMatchesFresh([&] { return load(config, weights); },
                                                [](nam::DSP& model, bool withPrewarm)
                                                {
                                                    // Set before Reset, since Reset is the call that
                                                    // acts on it.
                                                    model.SetPrewarmOnReset(withPrewarm);
                                                    model.Reset(48000.0, 96);
                                                },
                                                prewarm, 96, {96, 1, 17, 64});
    }
}

TEST(WaveNetModelTest, ProcessingNeitherAllocatesNorLocks)
{
    const json config = featureConfig();
    auto model = load(config, randomWeights((std::size_t) generalWeightCount(config), 9));
    model->Reset(48000.0, 256);
    // Buffers are allocated before the check begins, so whatever it counts comes from process.
    std::vector<float> in(256, 0.1f), out(256);
    float* ip = in.data();
    float* op = out.data();
    rezazu::test::ScopedRealtimeCheck check;
    // Goes down to one sample and back up to the full 256, so storage that shrank with a small
    // block and grew again would show up as an allocation.
    for (int n : {256, 1, 77, 256, 13})
        model->process(&ip, &op, n);
    EXPECT_TRUE(check.counts().clean()) << check.counts().allocations << " allocations, " << check.counts().locks
                                        << " locks";
}

TEST(WaveNetModelTest, LongerBlockThanPreparedRegrowsInsteadOfOverrunning)
{
    json config{{"layers", json::array({tinyArray(1, 2, 1)})}, {"head_scale", 1.0}};
    config["layers"][0]["dilations"] = {3, 5};
    config["layers"][0]["kernel_size"] = 3;
    auto model = load(config, randomWeights((std::size_t) generalWeightCount(config), 2));
    model->Reset(48000.0, 8);
    // Blocks of 64 go to a model prepared for 8. Kernel size 3 with dilations 3 and 5 needs 6 and
    // 10 samples of history, so the stored past has to survive alongside the longer block.
    const auto out = runBlocks(*model, randomSignal(200, 1), 64, [] { return 64; });
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(WaveNetModelTest, DamagedFilesWithAbsurdSizesAreRefusedBeforeAllocating)
{
    // Huge widths with a handful of weights: refused by the weight count, not by running out of memory.
    json wide{{"layers", json::array({tinyArray(1, 1, 1)})}, {"head_scale", 1.0}};
    // Two billion still fits a 32-bit int, whose limit is 2147483647, so the number itself is
    // readable. The product of channels and bottleneck is 4e18.
    wide["layers"][0]["channels"] = 2000000000;
    wide["layers"][0]["bottleneck"] = 2000000000;
    EXPECT_EQ(loadError(wide, randomWeights(9, 1)), "Weight mismatch: provided 9 weights, but the model expects more.");

    json headed{{"layers", json::array({tinyArray(1, 1, 1)})}, {"head_scale", 1.0}};
    headed["head"] = {{"channels", 1000000000}, {"out_channels", 1}, {"kernel_sizes", {3, 3}}, {"activation", "ReLU"}};
    EXPECT_EQ(loadError(headed, randomWeights(9, 1)),
              "Weight mismatch: provided 9 weights, but the model expects more.");

    // A reach of billions of samples would need a history of gigabytes.
    json far{{"layers", json::array({tinyArray(1, 1, 1)})}, {"head_scale", 1.0}};
    far["layers"][0]["dilations"] = {1000000000};
    far["layers"][0]["kernel_size"] = 3;
    // Kernel size 3 brings the tiny array to 10 weights, 11 with the scale, so the count is right
    // and the look-back is the only reason for refusal: 1000000000 * (3 - 1) = 2000000000, over
    // the limit of 1048576.
    EXPECT_EQ(loadError(far, randomWeights(11, 1)),
              "LayerArrayParams: layer 0 looks too far back (dilation x (kernel size - 1) = 2000000000, at most "
              "1048576)");
}

TEST(WaveNetModelTest, NonFiniteInputIsStoredAsSilence)
{
    const json config = featureConfig();
    const auto weights = randomWeights((std::size_t) generalWeightCount(config), 9);
    auto damaged = load(config, weights);
    auto clean = load(config, weights);
    damaged->Reset(48000.0, 64);
    clean->Reset(48000.0, 64);
    auto input = randomSignal(640, 12);
    auto cleaned = input;
    for (std::size_t i : {3u, 100u, 101u, 400u})
    {
        // Even indices (100, 400) get NaN and odd ones (3, 101) infinity, so both kinds occur,
        // also side by side at 100 and 101.
        input[i] = i % 2 == 0 ? std::nanf("") : std::numeric_limits<float>::infinity();
        cleaned[i] = 0.0f;
    }
    const auto out = runBlocks(*damaged, input, 64, [] { return 64; });
    const auto expected = runBlocks(*clean, cleaned, 64, [] { return 64; });
    // Compares every sample exactly, which works because both models use the same weights and
    // block size. A bad value kept in a history would spoil later samples, and a NaN in the output
    // would fail by itself since it equals nothing.
    EXPECT_EQ(out, expected);
}

TEST(WaveNetModelTest, MutatedConfigsLoadAndRunOrFailCleanly)
{
    // Every number, boolean and string in the feature configuration is replaced,
    // one at a time, by awkward values; each load either fails with an exception
    // or gives a model that runs and stays finite.
    const json base = featureConfig();
    std::vector<json::json_pointer> leaves;
    const json flat = base.flatten();
    // flatten yields one JSON pointer per leaf, and an empty object counts as a leaf, so the FiLM
    // slots given as {} are replaced too. The condition model's weights are left out, as each
    // number would be a leaf of its own.
    for (auto it = flat.begin(); it != flat.end(); ++it)
        if (it.key().find("/condition_dsp/weights") == std::string::npos)
            leaves.emplace_back(it.key());
    const json awkward[] = {-1, 0, 1, 3, 1000000, 2.5, true, nullptr, "x"};

    int loaded = 0, refused = 0;
    for (const auto& leaf : leaves)
        for (const auto& value : awkward)
        {
            json config = base;
            config[leaf] = value;
            // Used when the count can't be worked out because parsing or construction throws. load
            // is still called, so the refusal being tested is the loader's own.
            long count = 100;
            try
            {
                count = generalWeightCount(config);
            }
            catch (const std::exception&)
            {
            }
            // A value such as 1000000 can ask for an enormous stream. Passing 100 weights instead
            // turns that into a count mismatch, so the test doesn't build or run such a model.
            if (count > 200000)
                count = 100;
            std::unique_ptr<nam::DSP> model;
            try
            {
                model = load(config, randomWeights((std::size_t) count, 3));
            }
            catch (const std::exception&)
            {
                ++refused;
                continue;
            }
            ++loaded;
            model->SetPrewarmOnReset(false); // long reaches would make the prewarm the whole test
            model->Reset(48000.0, 64);
            // A mutation can change the channel counts, for example an out_channels of 3 in the
            // post-stack head, so the buffers follow what the loaded model reports. The pointers
            // are collected after the outer vectors have their final size and stay valid.
            std::vector<std::vector<float>> ins((std::size_t) model->NumInputChannels(), randomSignal(64, 2));
            std::vector<std::vector<float>> outs((std::size_t) model->NumOutputChannels(), std::vector<float>(64));
            std::vector<float*> ip, op;
            for (auto& v : ins)
                ip.push_back(v.data());
            for (auto& v : outs)
                op.push_back(v.data());
            model->process(ip.data(), op.data(), 64);
            for (const auto& v : outs)
                for (float x : v)
                    ASSERT_TRUE(std::isfinite(x)) << leaf.to_string() << " = " << value.dump();
        }
    // Both outcomes have to occur, or the loop would prove little. Some replacements equal the
    // original value, such as 1 for an input_size of 1, and have to load.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}
