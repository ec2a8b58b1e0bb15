/*
 * Checks WaveNet models whose layer arrays can be cut to fewer channels: which width a size
 * selects, what a cut network computes, what is refused, and how a new width reaches the audio
 * thread. Helpers build JSON configurations and load them through nam::get_dsp. For the numeric
 * check, cutCases pairs a full configuration with a hand-written narrow one, and padded spreads
 * the narrow network's random weights into the full layout, so both can be run on the same signal.
 * The last two tests use the call order the hand-over needs: Reset first, then SetSlimmableSize on
 * the preparing thread, with the switch taking effect inside process.
 */
#include "nam/slimmable_wavenet/slimmable_wavenet.h"

#include "WaveNetTestSupport.h"
#include "support/RealtimeCheck.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace wavenet_test;
using nam::slimmable_wavenet::SlimmableWavenet;
using nam::wavenet::GatingMode;
using nam::wavenet::LayerArrayParams;

namespace
{
// Two layers per array, one for each dilation. The head kernel stays at 1 because cutting an array
// with a longer one is refused; the tests change single keys of this base to reach other shapes.
json layerArray(int input, int channels, int bottleneck, int headSize)
{
    return json{{"input_size", input},
                {"condition_size", 1},
                {"channels", channels},
                {"bottleneck", bottleneck},
                {"head", {{"out_channels", headSize}, {"kernel_size", 1}, {"bias", true}}},
                {"dilations", {1, 2}},
                {"kernel_size", 3},
                {"activation", "Tanh"}};
}

// The list must rise strictly and end at the array's full channel count, or loading fails;
// ConfigurationErrors pins both rules.
json slimmable(std::vector<int> allowed)
{
    return json{{"method", "slice_channels_uniform"}, {"kwargs", {{"allowed_channels", allowed}}}};
}

// Loads through the general factory, so the test also covers the choice of SlimmableWavenet for a
// configuration with a "slimmable" entry.
std::unique_ptr<SlimmableWavenet> loadSlim(const json& config, std::vector<float> weights)
{
    auto model = nam::get_dsp(modelFile(config, std::move(weights)));
    auto* slim = dynamic_cast<SlimmableWavenet*>(model.get());
    if (slim == nullptr)
        throw std::runtime_error("not a slimmable WaveNet");
    // Ownership moves only after the cast has been checked: until here model still frees the
    // object if the throw above is taken. The raw pointer goes straight into the returned
    // unique_ptr.
    model.release();
    return std::unique_ptr<SlimmableWavenet>(slim);
}

// Takes the weight count separately from the configuration, so that a test can pass a wrong one on
// purpose.
std::string loadError(const json& config, std::size_t weights)
{
    return rezazu::test::messageOf([&] { nam::get_dsp(modelFile(config, randomWeights(weights, 1))); }, "loaded");
}

//==============================================================================
// Zero padding: a narrow network's weights placed into the full layout with zeros
// everywhere else. Zero channels stay zero through every layer kind, so the padded
// full network computes exactly what the narrow one computes; cutting it back must
// give the narrow weights.
using Mask = std::vector<bool>;

// Marks the kept output rows of a weight block. With halves = 2 the pattern repeats, as a gated
// layer's two halves are cut separately: full 4, kept 2 gives 1100 1100, not 11110000.
Mask firstRows(int full, int kept, int halves = 1)
{
    Mask m;
    for (int h = 0; h < halves; ++h)
        for (int r = 0; r < full; ++r)
            m.push_back(r < kept);
    return m;
}

// Walks the narrow weights once, front to back, while appending to the full ones. The blocks must
// therefore be requested in the order in which the model reads its weights; one block out of place
// shifts whatever follows.
struct Padder
{
    // A reference, so the narrow weights must outlive the Padder.
    const std::vector<float>& narrow;
    std::size_t pos = 0;
    std::vector<float> full;

    // Writes one matrix or convolution in the order row, input, tap, followed by the biases. Two
    // rows with the first kept, inFull 2, inKept 1, one tap and bias give n0 0 0 0, then n1 0,
    // using two narrow weights.
    void block(const Mask& rows, int inFull, int inKept, int taps, bool bias)
    {
        // A weight is taken only where both its row and its input survive. The test on keep comes
        // first, so pos does not move for a padded zero; at() throws if the narrow weights run
        // out.
        for (bool keep : rows)
            for (int m = 0; m < inFull; ++m)
                for (int k = 0; k < taps; ++k)
                    full.push_back(keep && m < inKept ? narrow.at(pos++) : 0.0f);
        if (bias)
            for (bool keep : rows)
                full.push_back(keep ? narrow.at(pos++) : 0.0f);
    }
};

// Emits one layer array: input rechannel, then per layer the convolution, condition mix-in,
// optional 1x1s and FiLM blocks, and last the head rechannel. c and b are the kept channels and
// bottleneck; inKept and headKept come from the neighbouring arrays.
void padArray(Padder& pad, const LayerArrayParams& p, int c, int b, int inKept, int headKept)
{
    // The condition inputs and the head 1x1 outputs are not cut, so their kept width equals their
    // full width below.
    const int S = p.condition_size;
    const int O = p.head1x1_params.out_channels;
    pad.block(firstRows(p.channels, c), p.input_size, inKept, 1, false);
    for (int l = 0; l < p.num_layers(); ++l)
    {
        // Gated and blended layers compute two rows per bottleneck channel, so the convolution and
        // the mix-in have 2 * bottleneck output rows.
        const int G = p.gating_modes[(std::size_t) l] == GatingMode::NONE ? 1 : 2;
        const Mask inner = firstRows(p.bottleneck, b, G);
        pad.block(inner, p.channels, c, p.kernel_sizes[(std::size_t) l], true);
        pad.block(inner, S, S, 1, false);
        if (p.layer1x1_params.active)
            pad.block(firstRows(p.channels, c), p.bottleneck, b, 1, true);
        if (p.head1x1_params.active)
            pad.block(firstRows(O, O), p.bottleneck, b, 1, true);
        // rows is taken by value, because a shift doubles it here while the caller's inner mask is
        // needed again for later blocks.
        auto film = [&](const nam::wavenet::_FiLMParams& f, Mask rows, bool present)
        {
            if (!present || !f.active)
                return;
            if (f.shift)
            {
                // Inserting a vector's own range into itself is undefined, hence the copy. The
                // shift rows follow the scale rows with the same cut: 110 becomes 110110.
                const Mask copy = rows;
                rows.insert(rows.end(), copy.begin(), copy.end());
            }
            pad.block(rows, S, S, 1, true);
        };
        film(p.conv_pre_film_params, firstRows(p.channels, c), true);
        film(p.conv_post_film_params, inner, true);
        film(p.input_mixin_pre_film_params, firstRows(S, S), true);
        film(p.input_mixin_post_film_params, inner, true);
        film(p.activation_pre_film_params, inner, true);
        // After the activation the two halves of a gated layer have become one, so this mask uses
        // the plain bottleneck rather than inner.
        film(p.activation_post_film_params, firstRows(p.bottleneck, b), true);
        // The FiLM after a 1x1 has weights only when that 1x1 exists, even if its own parameters
        // say active.
        film(p.layer1x1_post_film_params, firstRows(p.channels, c), p.layer1x1_params.active);
        film(p.head1x1_post_film_params, firstRows(O, O), p.head1x1_params.active);
    }
    // The head reads the head 1x1's output when there is one, which is copied whole; otherwise it
    // reads the bottleneck, which is cut.
    const int hin = p.head1x1_params.active ? O : p.bottleneck;
    const int hinKept = p.head1x1_params.active ? O : b;
    pad.block(firstRows(p.head_size, headKept), hin, hinKept, 1, p.head_bias);
}

struct CutCase
{
    const char* name;
    json full;   // full-width config (with slimmable lists)
    json narrow; // the same network written at the small width
    // Kept widths at size 0.0, one entry per layer array in both vectors.
    std::vector<int> channels;
    std::vector<int> bottlenecks;
};

std::vector<float> padded(const CutCase& cs, const std::vector<float>& narrowWeights)
{
    const auto params = nam::wavenet::parse_config_json(cs.full, 48000.0).layer_array_params;
    Padder pad{narrowWeights};
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        // Neighbouring arrays must agree on the cut: an array's input is the previous array's
        // channels, and its head output must match the next array's channels. For kept channels
        // {3, 2}, array 0 has inKept 1 and headKept 2, array 1 has inKept 3 and headKept 1.
        const int inKept = i == 0 ? params[i].input_size : cs.channels[i - 1];
        const int headKept = i + 1 < params.size() ? cs.channels[i + 1] : params[i].head_size;
        padArray(pad, params[i], cs.channels[i], cs.bottlenecks[i], inKept, headKept);
    }
    pad.full.push_back(narrowWeights.at(pad.pos++)); // head scale
    // A leftover weight means that padArray and the narrow configuration disagree on a block,
    // which would make the comparison meaningless.
    EXPECT_EQ(pad.pos, narrowWeights.size());
    return pad.full;
}

std::vector<CutCase> cutCases()
{
    std::vector<CutCase> cases;
    {
        // Gated and plain layers with FiLM blocks, with and without shift.
        json a = layerArray(1, 8, 8, 1);
        // One mode per layer, so padArray sees G = 2 for the first layer and G = 1 for the second.
        a["gating_mode"] = {"gated", "none"};
        a["conv_pre_film"] = {{"shift", false}};
        a["conv_post_film"] = json::object();
        a["input_mixin_pre_film"] = json::object();
        a["input_mixin_post_film"] = json::object();
        a["activation_pre_film"] = {{"shift", true}};
        a["activation_post_film"] = json::object();
        a["layer1x1_post_film"] = json::object();
        json full{{"layers", {a}}, {"head_scale", 0.7}};
        // Only the full configuration gets the list; the narrow one stays an ordinary fixed-width
        // WaveNet and serves as an independent reference.
        full["layers"][0]["slimmable"] = slimmable({3, 8});
        json narrow{{"layers", {a}}, {"head_scale", 0.7}};
        narrow["layers"][0]["channels"] = 3;
        narrow["layers"][0]["bottleneck"] = 3;
        cases.push_back({"gated with FiLM", full, narrow, {3}, {3}});
    }
    {
        // Blended layers, narrower bottleneck, head 1x1 with its FiLM (copied whole).
        json a = layerArray(1, 8, 4, 1);
        a["gating_mode"] = "blended";
        a["head1x1"] = {{"active", true}, {"out_channels", 2}, {"groups", 1}};
        a["head1x1_post_film"] = json::object();
        a["activation_post_film"] = {{"shift", true}};
        json full{{"layers", {a}}, {"head_scale", 0.7}};
        full["layers"][0]["slimmable"] = slimmable({3, 8});
        json narrow{{"layers", {a}}, {"head_scale", 0.7}};
        narrow["layers"][0]["channels"] = 3;
        // The bottleneck shrinks in proportion to the channels, rounded down: 4 * 3 / 8 = 1.5
        // gives 1.
        narrow["layers"][0]["bottleneck"] = 1;
        cases.push_back({"blended with head 1x1", full, narrow, {3}, {1}});
    }
    {
        // Two arrays: the second's input and the first's head follow the cut widths.
        json a0 = layerArray(1, 8, 8, 8);
        json a1 = layerArray(8, 8, 8, 1);
        a0["slimmable"] = slimmable({3, 8});
        a1["slimmable"] = slimmable({2, 4, 8});
        json full{{"layers", {a0, a1}}, {"head_scale", 0.7}};
        json narrow = full;
        for (auto& l : narrow["layers"])
            l.erase("slimmable");
        narrow["layers"][0]["channels"] = 3;
        narrow["layers"][0]["bottleneck"] = 3;
        // The first head must deliver the second array's kept 2 channels, and the second array's
        // input below takes the first one's kept 3. The final head output stays at 1.
        narrow["layers"][0]["head"]["out_channels"] = 2;
        narrow["layers"][1]["input_size"] = 3;
        narrow["layers"][1]["channels"] = 2;
        narrow["layers"][1]["bottleneck"] = 2;
        cases.push_back({"two arrays", full, narrow, {3, 2}, {3, 2}});
    }
    return cases;
}
} // namespace

TEST(SlimmableWaveNetTest, CutNetworkComputesWhatTheNarrowNetworkComputes)
{
    for (const auto& cs : cutCases())
    {
        const auto narrowWeights = randomWeights((std::size_t) generalWeightCount(cs.narrow), 21, 0.4f);
        auto narrow = nam::get_dsp(modelFile(cs.narrow, narrowWeights));
        const auto fullWeights = padded(cs, narrowWeights);
        auto slim = loadSlim(cs.full, fullWeights);

        narrow->Reset(48000.0, 64);
        slim->Reset(48000.0, 64);
        const auto input = randomSignal(600, 8, 0.7f);
        const auto expected = runBlocks(*narrow, input, 64, [] { return 64; });

        // Full width with zero padding already computes the narrow network ...
        EXPECT_LT(maxAbsDifference(runBlocks(*slim, input, 64, [] { return 64; }), expected), 1e-5f) << cs.name;

        // ... and the cut network is the narrow network itself.
        slim->SetSlimmableSize(0.0);
        // Size 0.0 selects the first entry of each list, which is what the cases hold in channels.
        EXPECT_EQ(slim->GetPublishedChannels(), cs.channels) << cs.name;
        // The full-width run has left audio in both histories, so both models are reset before the
        // second comparison.
        slim->Reset(48000.0, 64);
        narrow->Reset(48000.0, 64);
        const auto again = runBlocks(*narrow, input, 64, [] { return 64; });
        EXPECT_LT(maxAbsDifference(runBlocks(*slim, input, 64, [] { return 64; }), again), 1e-6f) << cs.name;
    }
}

TEST(SlimmableWaveNetTest, ChannelsForSizesAndBreakpoints)
{
    json one{{"layers", {layerArray(1, 8, 8, 1)}}, {"head_scale", 1.0}};
    one["layers"][0]["slimmable"] = slimmable({3, 8});
    auto slim = loadSlim(one, randomWeights((std::size_t) generalWeightCount(one), 1));
    EXPECT_EQ(slim->GetSlimmableSizeBreakpoints(), (std::vector<double>{0.5}));
    // With n entries, size s picks entry floor(s * n), held within the list. For {3, 8}, 0.49
    // gives 0.98 and so entry 0, while 0.5 gives entry 1. Sizes above 1 stay at the widest;
    // negative sizes and NaN fall to the narrowest.
    const std::pair<double, int> sizes[] = {{0.0, 3}, {0.49, 3},         {0.5, 8}, {1.0, 8},
                                            {2.0, 8}, {std::nan(""), 3}, {-1.0, 3}};
    for (const auto& [size, channels] : sizes)
        EXPECT_EQ(slim->_get_channels_for_slimmable_size(size), std::vector<int>{channels}) << size;

    // Lists of 2 and 3 entries switch at 1/2 and at 1/3 and 2/3; the model reports the merged,
    // sorted set.
    json two{{"layers", {layerArray(1, 8, 8, 8), layerArray(8, 8, 8, 1)}}, {"head_scale", 1.0}};
    two["layers"][0]["slimmable"] = slimmable({3, 8});
    two["layers"][1]["slimmable"] = slimmable({2, 4, 8});
    auto mixed = loadSlim(two, randomWeights((std::size_t) generalWeightCount(two), 1));
    EXPECT_EQ(mixed->GetSlimmableSizeBreakpoints(), (std::vector<double>{1.0 / 3.0, 0.5, 2.0 / 3.0}));
    // Two lists of equal length switch at the same size, which must be reported once.
    two["layers"][1]["slimmable"] = slimmable({3, 8});
    auto same = loadSlim(two, randomWeights((std::size_t) generalWeightCount(two), 1));
    EXPECT_EQ(same->GetSlimmableSizeBreakpoints(), (std::vector<double>{0.5}));

    // Without allowed_channels, widths 1 to 4 are all allowed: size 0.5 gives entry floor(0.5 * 4)
    // = 2, which is 3 channels, and there are three breakpoints.
    json defaults{{"layers", {layerArray(1, 4, 4, 1)}}, {"head_scale", 1.0}};
    defaults["layers"][0]["slimmable"] = {{"method", "slice_channels_uniform"}};
    auto implicit = loadSlim(defaults, randomWeights((std::size_t) generalWeightCount(defaults), 1));
    EXPECT_EQ(implicit->_get_channels_for_slimmable_size(0.5), std::vector<int>{3});
    EXPECT_EQ(implicit->GetSlimmableSizeBreakpoints(), (std::vector<double>{0.25, 0.5, 0.75}));
}

TEST(SlimmableWaveNetTest, KeptBottleneck)
{
    // Bottleneck, kept channels of 8, expected kept bottleneck. The share is rounded down but
    // never below 1: 4 * 3 / 8 = 1.5 gives 1, and 4 * 1 / 8 = 0.5 also gives 1.
    const std::tuple<int, int, int> cases[] = {{8, 3, 3}, {4, 3, 1}, {4, 1, 1}};
    for (const auto& [bottleneck, channels, expected] : cases)
    {
        json config{{"layers", {layerArray(1, 8, bottleneck, 1)}}, {"head_scale", 1.0}};
        config["layers"][0]["slimmable"] = slimmable({1, 3, 8});
        auto slim = loadSlim(config, randomWeights((std::size_t) generalWeightCount(config), 1));
        auto cut = slim->_create_wavenet_for_channels({channels});
        // These layers have no head 1x1, so the rows they hand to the head are the kept bottleneck
        // itself.
        EXPECT_EQ(cut->get_layer_arrays()[0].get_layers()[0].get_head_rows(), expected)
            << bottleneck << " " << channels;
    }
}

TEST(SlimmableWaveNetTest, ConfigurationErrors)
{
    json base{{"layers", {layerArray(1, 8, 8, 1)}}, {"head_scale", 1.0}};
    const std::size_t count = (std::size_t) generalWeightCount(base);
    struct Case
    {
        const char* name;
        json slim;
        std::string message;
    };
    // The weight count is right for these cases, so the message can only come from the list or the
    // method. {4, 4, 8} shows that a repeated entry counts as unsorted.
    const Case cases[] = {
        {"unsorted", slimmable({4, 4, 8}), "SlimmableWavenet: allowed_channels must be sorted ascending"},
        {"short", slimmable({2, 4}),
         "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array"},
        {"zero entry", slimmable({0, 8}), "SlimmableWavenet: allowed_channels entries must be >= 1"},
        {"method",
         {{"method", "slice_channels_random"}},
         "SlimmableWavenet: unsupported slimmable method 'slice_channels_random'"},
    };
    for (const auto& c : cases)
    {
        json config = base;
        config["layers"][0]["slimmable"] = c.slim;
        EXPECT_EQ(loadError(config, count), c.message) << c.name;
    }

    // The post-stack head has weights of its own, so the count is taken again from the changed
    // configuration.
    json headed = base;
    headed["layers"][0]["slimmable"] = slimmable({3, 8});
    headed["head"] = {{"channels", 2}, {"out_channels", 1}, {"kernel_sizes", {1}}, {"activation", "ReLU"}};
    EXPECT_EQ(loadError(headed, (std::size_t) generalWeightCount(headed)),
              "SlimmableWavenet: post-stack head is not supported");

    json wrongCount = base;
    wrongCount["layers"][0]["slimmable"] = slimmable({3, 8});
    // rfind from position 0 tests for a prefix, leaving the counts later in the message open.
    EXPECT_EQ(loadError(wrongCount, count + 1).rfind("Weight mismatch: assigned", 0), 0u);
}

// These shapes load and play at full width; the error comes only when a cut is asked for. The
// throw must leave the published network as it was.
TEST(SlimmableWaveNetTest, UncuttableShapesFailWhenSlimmedAndKeepTheCurrentNetwork)
{
    struct Case
    {
        const char* name;
        int conditionSize;
        std::function<void(json&)> change;
        std::string message;
    };
    // The mix-in and FiLM cases use two condition channels because a grouped convolution needs
    // input channels divisible by its groups.
    const Case cases[] = {
        {"head kernel", 1, [](json& a) { a["head"]["kernel_size"] = 3; },
         "SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not "
         "implemented)"},
        {"groups input", 1, [](json& a) { a["groups_input"] = 2; }, "SlimmableWavenet: groups_input > 1 not supported"},
        {"groups mixin", 2, [](json& a) { a["groups_input_mixin"] = 2; },
         "SlimmableWavenet: groups_input_mixin > 1 not supported"},
        {"layer 1x1 groups", 1,
         [](json& a) {
             a["layer1x1"] = {{"active", true}, {"groups", 2}};
         },
         "SlimmableWavenet: layer1x1 groups > 1 not supported"},
        {"head 1x1 groups", 1,
         [](json& a) {
             a["head1x1"] = {{"active", true}, {"out_channels", 2}, {"groups", 2}};
         },
         "SlimmableWavenet: head1x1 groups > 1 not supported"},
        {"FiLM groups", 2,
         [](json& a) {
             a["activation_post_film"] = {{"groups", 2}, {"shift", true}};
         },
         "SlimmableWavenet: FiLM groups > 1 not supported"},
    };
    for (const auto& c : cases)
    {
        json a = layerArray(c.conditionSize, 8, 8, 1);
        a["condition_size"] = c.conditionSize;
        c.change(a);
        a["slimmable"] = slimmable({4, 8});
        // The first array is conditioned on the model's input, so in_channels has to follow the
        // condition size.
        json config{{"layers", {a}}, {"head_scale", 1.0}, {"in_channels", c.conditionSize}};
        auto slim = loadSlim(config, randomWeights((std::size_t) generalWeightCount(config), 1));
        slim->Reset(48000.0, 32);
        try
        {
            slim->SetSlimmableSize(0.0);
            ADD_FAILURE() << c.name << ": cut";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        EXPECT_EQ(slim->GetPublishedChannels(), std::vector<int>{8}) << c.name;
        std::vector<float> in0(32, 0.1f), in1(32, -0.2f), out(32);
        // Two channels are supplied for both shapes; a model with one input uses just the first
        // pointer.
        float* ins[2] = {in0.data(), in1.data()};
        float* op = out.data();
        slim->process(ins, &op, 32);
        EXPECT_TRUE(std::isfinite(out.back())) << c.name;
    }
}

TEST(SlimmableWaveNetTest, StagedHandOverRetiresTheOldNetworkToThePreparingThread)
{
    // Follows one model through staging, switching and retiring, comparing its output bit for bit
    // with separate full and narrow reference networks.
    json config{{"layers", {layerArray(1, 8, 8, 1)}}, {"head_scale", 0.8}};
    config["layers"][0]["slimmable"] = slimmable({3, 8});
    const auto weights = randomWeights((std::size_t) generalWeightCount(config), 4);
    auto slim = loadSlim(config, weights);
    auto fullRef = loadSlim(config, weights);
    slim->Reset(48000.0, 32);
    fullRef->Reset(48000.0, 32);
    auto narrowRef = slim->_create_wavenet_for_channels({3});
    narrowRef->Reset(48000.0, 32);

    const auto input = randomSignal(32 * 6, 6);
    std::vector<float> in(32), out(32), ref(32);
    float* ip = in.data();
    float* op = out.data();
    float* rp = ref.data();
    auto block = [&](int b) { std::copy_n(input.begin() + b * 32, 32, in.begin()); };

    block(0);
    slim->process(&ip, &op, 32);
    fullRef->process(&ip, &rp, 32);
    EXPECT_EQ(out, ref);

    // Staged: the current width keeps running until the next block starts.
    slim->SetSlimmableSize(0.0);
    // The published width is the one last asked for, and it changes at once, before the audio side
    // has taken it over.
    EXPECT_EQ(slim->GetPublishedChannels(), std::vector<int>{3});
    slim->SetSlimmableSize(0.2); // same width again: nothing new is built
    block(1);
    {
        // The switch happens inside this block, so the old network may not be freed here; it is
        // set aside and counted as retired instead.
        rezazu::test::ScopedRealtimeCheck check;
        slim->process(&ip, &op, 32);
        EXPECT_TRUE(check.counts().clean()) << check.counts().allocations << " allocations, " << check.counts().frees
                                            << " frees, " << check.counts().locks << " locks";
    }
    // narrowRef has not heard block 0, so exact equality also shows that the new network starts
    // from its reset state and not from the earlier audio.
    narrowRef->process(&ip, &rp, 32);
    EXPECT_EQ(out, ref); // the first sample of this block already came from the narrow network
    EXPECT_EQ(slim->GetRetiredCount(), 1);

    // The preparing thread frees the retired network on its next call.
    slim->SetSlimmableSize(0.0);
    EXPECT_EQ(slim->GetRetiredCount(), 0);

    // Back to the full width while a narrower network waits: the waiting one is dropped.
    slim->SetSlimmableSize(1.0);
    EXPECT_EQ(slim->GetPublishedChannels(), std::vector<int>{8});
    // Three requests without a process call between them: only the last is taken over, and
    // replaced networks that never ran do not add to the retired count checked below.
    slim->SetSlimmableSize(0.0);
    slim->SetSlimmableSize(1.0);
    EXPECT_EQ(slim->GetPublishedChannels(), std::vector<int>{8});
    block(2);
    slim->process(&ip, &op, 32);
    EXPECT_EQ(slim->GetRetiredCount(), 1); // the narrow network, retired for the full one
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
}

// Changes the width from this thread while another runs audio, and requires finite output without
// allocation, freeing or locking on the audio side.
TEST(SlimmableWaveNetTest, SizeChangesWhileAudioRunsStaySound)
{
    json config{{"layers", {layerArray(1, 8, 8, 1)}}, {"head_scale", 0.8}};
    config["layers"][0]["slimmable"] = slimmable({2, 5, 8});
    auto slim = loadSlim(config, randomWeights((std::size_t) generalWeightCount(config), 4));
    slim->Reset(48000.0, 64);

    std::atomic<bool> stop{false};
    std::atomic<long> dirty{0};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            // Allocated before the loop, so that the buffers do not count against the realtime
            // check made for each block.
            std::vector<float> in(64, 0.25f), out(64);
            float* ip = in.data();
            float* op = out.data();
            while (!stop.load())
            {
                rezazu::test::ScopedRealtimeCheck check;
                slim->process(&ip, &op, 64);
                if (!check.counts().clean())
                    dirty.fetch_add(1);
                // The result goes into an atomic and is tested after the join, which keeps the
                // audio loop free of test-framework calls.
                if (!std::isfinite(out[63]))
                    finite.store(false);
            }
        });
    for (int i = 0; i < 150; ++i)
        slim->SetSlimmableSize((i % 3) / 3.0);
    stop.store(true);
    // The join must come before the results are read and before slim is destroyed, since the
    // thread uses both by reference.
    audio.join();
    EXPECT_EQ(dirty.load(), 0);
    EXPECT_TRUE(finite.load());
}
