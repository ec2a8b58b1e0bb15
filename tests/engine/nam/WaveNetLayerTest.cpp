/*
 * Checks a single WaveNet layer, its FiLM stages and its gating against values worked out by hand.
 * A test fills a LayerShape, makeLayer turns it into a prepared layer with a given weight list,
 * and Process is followed by reading the residual output and the head output. The weights are
 * positional: conv, conv bias, mixin, layer1x1 with bias, head1x1 with bias, then FiLM, with
 * absent parts left out. Matrices hold one channel per row and one sample per column.
 */
#include "nam/film.h"
#include "nam/gating_activations.h"
#include "nam/wavenet/layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using nam::activations::ActivationConfig;
using nam::activations::ActivationType;
using nam::wavenet::_FiLMParams;
using nam::wavenet::GatingMode;
using nam::wavenet::LayerArrayParams;
using nam::wavenet::LayerParams;
using nam::wavenet::detail::Layer;
using Matrix = Eigen::MatrixXf;

namespace
{
// The defaults describe the smallest layer, with 5 weights: conv and its bias, mixin, layer1x1 and
// its bias. Tests change just the fields they are about. films is indexed in processing order:
// before and after conv, before and after mixin, before and after activation, after layer1x1,
// after head1x1.
struct LayerShape
{
    int C = 1, B = 1, S = 1, K = 1, dilation = 1;
    GatingMode mode = GatingMode::NONE;
    ActivationType act = ActivationType::Tanh;
    ActivationType secondary = ActivationType::Sigmoid;
    bool layer1x1 = true;
    bool head1x1 = false;
    int headOut = 1;
    _FiLMParams films[8] = {};
};

LayerArrayParams arrayParams(const LayerShape& s)
{
    // Wraps the shape as an array of one layer, so every per-layer list has a single element and
    // makeLayer picks index 0.
    return LayerArrayParams(1, s.S, 1, 1, s.C, s.B, {s.K}, {s.dilation}, {ActivationConfig::simple(s.act)}, {s.mode},
                            true, 1, 1, {s.layer1x1, 1}, {s.head1x1, s.headOut, 1},
                            {ActivationConfig::simple(s.secondary)}, s.films[0], s.films[1], s.films[2], s.films[3],
                            s.films[4], s.films[5], s.films[6], s.films[7]);
}

Layer makeLayer(const LayerShape& s, std::vector<float> weights)
{
    Layer layer(LayerParams(arrayParams(s), 0));
    // Checked before the weights are read, because set_weights_ walks a bare iterator that has no
    // end to stop at. It is EXPECT rather than ASSERT since the function returns a value, which a
    // fatal assertion doesn't allow.
    EXPECT_EQ(layer.get_num_weights(), (long) weights.size());
    nam::weights_it it = weights.begin();
    layer.set_weights_(it);
    // Prepares for 8 samples; the tests pass at most 4 per call.
    layer.SetMaxBufferSize(8);
    return layer;
}

Matrix row(std::initializer_list<float> values)
{
    Matrix m(1, (Eigen::Index) values.size());
    int i = 0;
    for (float v : values)
        m(0, i++) = v;
    return m;
}

double sigmoid(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}
} // namespace

TEST(WaveNetLayerTest, PlainLayerIsInputPlusOneByOneOfActivatedSum)
{
    // conv w=0.8 b=0.1, mixin 0.5, layer1x1 w=1.5 b=-0.2
    Layer layer = makeLayer(LayerShape{}, {0.8f, 0.1f, 0.5f, 1.5f, -0.2f});
    const Matrix x = row({0.3f, -1.0f, 2.0f});
    const Matrix c = row({1.0f, 0.5f, -0.25f});
    layer.Process(x, c, 3);
    for (int t = 0; t < 3; ++t)
    {
        // At t = 0 the sum is 0.8 * 0.3 + 0.1 + 0.5 * 1 = 0.84, z is about 0.6858 and the next
        // layer gets 0.3 + 1.5 * 0.6858 - 0.2, about 1.1287.
        const double z = std::tanh(0.8 * x(0, t) + 0.1 + 0.5 * c(0, t));
        EXPECT_NEAR(layer.GetOutputNextLayer()(0, t), x(0, t) + 1.5 * z - 0.2, 1e-6) << t;
        EXPECT_NEAR(layer.GetHeadContribution()(0, t), z, 1e-6) << t; // head reads z itself
        EXPECT_EQ(layer.GetOutputHead()(0, t), 0.0f);                 // and output_head stays zero
    }
}

TEST(WaveNetLayerTest, DilatedConvolutionUsesHistory)
{
    LayerShape s;
    s.K = 2;
    s.dilation = 2;
    s.act = ActivationType::ReLU;
    // conv taps [w_old=2, w_now=1], bias 0, mixin 0, 1x1 w=1 b=0
    Layer layer = makeLayer(s, {2.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f});
    const Matrix x = row({1.0f, 0.0f, 0.0f, 0.0f});
    const Matrix c = Matrix::Zero(1, 4);
    layer.Process(x, c, 4);
    // The impulse at t = 0 shows up twice. At once it gives w_now * 1 = 1 plus the residual 1; two
    // samples later the old tap gives 2 with no residual. The zero at t = 1 fixes the dilation,
    // and the history before the first sample counts as zero.
    const float expected[] = {1.0f + 1.0f, 0.0f, 2.0f, 0.0f};
    for (int t = 0; t < 4; ++t)
        EXPECT_FLOAT_EQ(layer.GetOutputNextLayer()(0, t), expected[t]) << t;
}

TEST(WaveNetLayerTest, GatedIsTanhOfUpperTimesSigmoidOfLower)
{
    LayerShape s;
    s.mode = GatingMode::GATED;
    // conv rows [upper 0.7, lower -1.2], bias [0.1, 0.3], mixin [0.4, 0.9], 1x1 w=2 b=0.5
    Layer layer = makeLayer(s, {0.7f, -1.2f, 0.1f, 0.3f, 0.4f, 0.9f, 2.0f, 0.5f});
    const Matrix x = row({0.5f, -0.6f, 1.3f});
    const Matrix c = row({-0.2f, 0.8f, 0.0f});
    layer.Process(x, c, 3);
    for (int t = 0; t < 3; ++t)
    {
        // Gating doubles the conv and mixin rows but not the 1x1, hence 8 weights. At t = 0, a =
        // 0.35 + 0.1 - 0.08 = 0.37 and b = -0.6 + 0.3 - 0.18 = -0.48, so g is about 0.354 * 0.382
        // = 0.135 and the residual output about 1.271. Unlike in the plain layer, the output head
        // is filled here.
        const double a = 0.7 * x(0, t) + 0.1 + 0.4 * c(0, t);
        const double b = -1.2 * x(0, t) + 0.3 + 0.9 * c(0, t);
        const double g = std::tanh(a) * sigmoid(b);
        EXPECT_NEAR(layer.GetOutputHead()(0, t), g, 1e-6) << t;
        EXPECT_NEAR(layer.GetHeadContribution()(0, t), g, 1e-6) << t;
        EXPECT_NEAR(layer.GetOutputNextLayer()(0, t), x(0, t) + 2.0 * g + 0.5, 1e-6) << t;
    }
}

TEST(WaveNetLayerTest, BlendedMixesActivatedAndRawByAlpha)
{
    // Two channels; the lower half gives alpha through Hardtanh: row 0 -> 1, row 1 -> clamps.
    LayerShape s;
    s.C = 2;
    s.B = 2;
    s.mode = GatingMode::BLENDED;
    s.act = ActivationType::Tanh;
    s.secondary = ActivationType::ReLU; // alpha = max(lower, 0)
    // conv (2 in, 4 out, K=1): upper rows copy the inputs, lower rows are constant via bias.
    std::vector<float> w{1, 0, 0,     1,     0, 0, 0, 0, // weights by output row then input
                         0, 0, 0.25f, -3.0f,             // bias: upper 0, alpha 0.25 and negative -> 0
                         0, 0, 0,     0,                 // mixin
                         1, 0, 0,     1,     0, 0};      // layer1x1 identity, no bias
    Layer layer = makeLayer(s, w);
    Matrix x(2, 2);
    x << 0.9f, -2.0f, 1.5f, 0.3f;
    const Matrix c = Matrix::Zero(1, 2);
    layer.Process(x, c, 2);
    for (int t = 0; t < 2; ++t)
    {
        // With x = 0.9 this is 0.25 * 0.7163 + 0.75 * 0.9, about 0.854. The raw part is the upper
        // half before activation, which equals x because the conv copies it.
        EXPECT_NEAR(layer.GetOutputHead()(0, t), 0.25 * std::tanh(x(0, t)) + 0.75 * x(0, t), 1e-6);
        EXPECT_FLOAT_EQ(layer.GetOutputHead()(1, t), x(1, t)); // alpha 0: the raw value
    }

    // alpha = 1 everywhere gives the activated upper half.
    nam::gating_activations::BlendingActivation blend(
        nam::activations::Activation::get_activation(std::string("Tanh")),
        nam::activations::Activation::get_activation(std::string("Hardtanh")), 1);
    // Row 0 is the value to blend and row 1 the input for alpha. The entries 5, 1 and 2 all clamp
    // to 1 under Hardtanh, and the two input rows give one output row.
    Matrix in(2, 3);
    in << 0.5f, -1.0f, 3.0f, 5.0f, 1.0f, 2.0f;
    Matrix out(1, 3);
    blend.apply(in, out);
    for (int t = 0; t < 3; ++t)
        EXPECT_FLOAT_EQ(out(0, t), std::tanh(in(0, t)));
}

TEST(WaveNetLayerTest, FiLMScalesAndShifts)
{
    // condition 1 row -> scale rows [2c, -c] and offsets [1, c + 0.5]
    nam::FiLM shifted(1, 2, true);
    // Scale rows come first, then offset rows, then the biases in the same order. With c = 0.5 and
    // x = 1, row 0 becomes 1 * (2 * 0.5) + 1 = 2.
    std::vector<float> w{2.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f};
    nam::weights_it it = w.begin();
    shifted.set_weights_(it);
    // set_weights_ moves the caller's iterator past what it used, which is how consecutive parts
    // share one stream. Stopping short of the end would shift the weights of whatever follows.
    EXPECT_EQ(it, w.end());
    shifted.SetMaxBufferSize(4);
    Matrix x(2, 2);
    x << 1.0f, 2.0f, 3.0f, 4.0f;
    const Matrix c = row({0.5f, -1.0f});
    shifted.Process(x, c, 2);
    for (int t = 0; t < 2; ++t)
    {
        EXPECT_FLOAT_EQ(shifted.GetOutput()(0, t), x(0, t) * 2.0f * c(0, t) + 1.0f);
        EXPECT_FLOAT_EQ(shifted.GetOutput()(1, t), x(1, t) * -c(0, t) + c(0, t) + 0.5f);
    }
    // Writes the result back into x, so it has to come after the loop that still compares against
    // the original values.
    shifted.Process_(x, c, 2);
    EXPECT_FLOAT_EQ(x(0, 0), 2.0f);

    nam::FiLM scaleOnly(1, 1, false);
    // Without shift there are no offset rows, just one scale weight and its bias: 3 * 1 + 0.5 =
    // 3.5.
    std::vector<float> w2{3.0f, 0.5f};
    it = w2.begin();
    scaleOnly.set_weights_(it);
    scaleOnly.SetMaxBufferSize(2);
    Matrix y = row({2.0f});
    scaleOnly.Process(y, row({1.0f}), 1);
    EXPECT_FLOAT_EQ(scaleOnly.GetOutput()(0, 0), 2.0f * 3.5f);
}

TEST(WaveNetLayerTest, LayerOneByOnePostFiLMInGatedMode)
{
    LayerShape s;
    s.mode = GatingMode::GATED;
    s.films[6] = {true, true, 1}; // layer1x1_post_film with shift
    // conv [0.5, 1], bias [0, 0], mixin [0, 0], 1x1 w=2 b=0, FiLM: scale = 3c, offset = 1
    Layer layer = makeLayer(s, {0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f});
    const Matrix x = row({0.4f, -0.8f});
    const Matrix c = row({0.5f, 2.0f});
    layer.Process(x, c, 2);
    for (int t = 0; t < 2; ++t)
    {
        const double g = std::tanh(0.5 * x(0, t)) * sigmoid(x(0, t));
        // The FiLM works on the 1x1 result before the residual is added, so x is neither scaled
        // nor shifted twice. At t = 0, g is about 0.1182 and the output 0.4 + 0.2363 * 1.5 + 1,
        // about 1.7545.
        EXPECT_NEAR(layer.GetOutputNextLayer()(0, t), x(0, t) + (2.0 * g) * 3.0 * c(0, t) + 1.0, 1e-6) << t;
    }
}

TEST(WaveNetLayerTest, EveryFiLMSlotActsWhereItShould)
{
    // Each slot alone, scale-only, with a scale of 2 from the condition (c = 1):
    // the expected residual output follows from where the slot multiplies.
    const Matrix x = row({0.3f});
    const Matrix c = row({1.0f});
    struct Case
    {
        int slot;
        double expected;
    };
    const double a = 0.3;
    auto f = [](double v) { return std::tanh(v); };
    // The expected values are about 1.222 for slots 0 and 1, 1.280 for 2 and 3, 1.289 for 4 and
    // 2.023 for 5 and 6. Paired slots agree because the conv has no bias and the mixin and 1x1
    // just pass their input on, so doubling before or after them is the same.
    const Case cases[] = {
        {0, a + f(2 * a + 1)},   // conv pre: input doubled before the convolution
        {1, a + f(2 * a + 1)},   // conv post: convolution result doubled
        {2, a + f(a + 2)},       // mixin pre: condition doubled
        {3, a + f(a + 2)},       // mixin post: mixin result doubled
        {4, a + f(2 * (a + 1))}, // activation pre
        {5, a + 2 * f(a + 1)},   // activation post
        {6, a + 2 * f(a + 1)},   // layer 1x1 post
    };
    for (const auto& cs : cases)
    {
        LayerShape s;
        s.films[cs.slot] = {true, false, 1};
        // conv w=1 (bias 0), mixin w=1, 1x1 identity, FiLM scale 2*c with bias 0
        Layer layer = makeLayer(s, {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 2.0f, 0.0f});
        layer.Process(x, c, 1);
        EXPECT_NEAR(layer.GetOutputNextLayer()(0, 0), cs.expected, 1e-6) << cs.slot;
    }

    LayerShape s;
    s.head1x1 = true;
    s.films[7] = {true, false, 1};
    // The head1x1 pair (1, 0) comes after the layer1x1 pair and before the FiLM. This slot acts on
    // the head branch alone, so the head output is read: 2 * tanh(1.3), about 1.723.
    Layer layer = makeLayer(s, {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f});
    layer.Process(x, c, 1);
    EXPECT_NEAR(layer.GetOutputHead()(0, 0), 2 * f(a + 1), 1e-6);
}

TEST(WaveNetLayerTest, LayerWithoutOneByOne)
{
    LayerShape bad;
    bad.C = 2;
    bad.B = 1;
    bad.layer1x1 = false;
    try
    {
        Layer layer(LayerParams(arrayParams(bad), 0));
        FAIL() << "built";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "When layer1x1.active is false, bottleneck (1) must equal channels (2)");
    }

    LayerShape postFilm;
    postFilm.layer1x1 = false;
    postFilm.films[6] = {true, true, 1};
    // A FiLM after layer1x1 has nothing to act on when layer1x1 is off, so this combination is
    // refused at construction.
    EXPECT_THROW(Layer(LayerParams(arrayParams(postFilm), 0)), std::invalid_argument);

    LayerShape headFilm;
    headFilm.films[7] = {true, true, 1};
    try
    {
        Layer layer(LayerParams(arrayParams(headFilm), 0));
        FAIL() << "built";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Do not use post-head 1x1 FiLM if there is no head 1x1");
    }

    LayerShape plain;
    plain.C = 2;
    plain.B = 2;
    plain.layer1x1 = false;
    // The conv takes 2 x 2 weights and 2 biases, the mixin 2, and there are none for a 1x1.
    Layer layer = makeLayer(plain, std::vector<float>(4 + 2 + 2, 0.37f));
    Matrix x(2, 3);
    x << 0.1f, -0.2f, 0.3f, 1e-7f, 5.0f, -6.0f;
    layer.Process(x, Matrix::Ones(1, 3), 3);
    // Without a 1x1 the input passes on unchanged, with no activation added, so the comparison is
    // exact and even 1e-7 has to survive. The layer is prepared for 8 samples, so just the first 3
    // columns belong to this block.
    EXPECT_EQ(Matrix(layer.GetOutputNextLayer().leftCols(3)), x);

    EXPECT_THROW(nam::gating_activations::GatingActivation(nullptr, nullptr, 0), std::invalid_argument);
}
