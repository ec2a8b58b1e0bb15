/*
 * Checks the activation functions from JSON parsing to the numbers they produce. An entry is
 * parsed into an ActivationConfig, get_activation turns that or a plain name into a shared object,
 * and apply overwrites the values it is given. Named activations live in a table shared by the
 * whole process, which the fast tanh and lookup table switches modify, so a test that turns a
 * switch on has to turn it off again. The last test runs the activations under a realtime check to
 * show that applying them does not allocate.
 */
#include "nam/activations.h"

#include "support/RealtimeCheck.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

using namespace nam::activations;
using json = nlohmann::json;

namespace
{
// The data is taken by value because apply works in place: the copy is changed and returned, and
// the caller's values stay as they were.
std::vector<float> applied(Activation& a, std::vector<float> data)
{
    a.apply(data.data(), (long) data.size());
    return data;
}

// Runs a single value through apply by pointing it at the by-value parameter, a buffer of length
// one.
float one(const std::shared_ptr<Activation>& a, float x)
{
    a->apply(&x, 1);
    return x;
}

using rezazu::test::messageOf;
} // namespace

TEST(ActivationConfigTest, EveryNameParsesToItsType)
{
    // LeakyHardtanh is accepted in two spellings that lead to the same type. Other differences in
    // case are refused, as the next test shows with "leakyrelu".
    const std::vector<std::pair<std::string, ActivationType>> names{
        {"Tanh", ActivationType::Tanh},
        {"Hardtanh", ActivationType::Hardtanh},
        {"Fasttanh", ActivationType::Fasttanh},
        {"ReLU", ActivationType::ReLU},
        {"LeakyReLU", ActivationType::LeakyReLU},
        {"PReLU", ActivationType::PReLU},
        {"Sigmoid", ActivationType::Sigmoid},
        {"SiLU", ActivationType::SiLU},
        {"Hardswish", ActivationType::Hardswish},
        {"LeakyHardtanh", ActivationType::LeakyHardtanh},
        {"LeakyHardTanh", ActivationType::LeakyHardtanh},
        {"Softsign", ActivationType::Softsign},
    };
    for (const auto& [name, type] : names)
    {
        EXPECT_EQ(ActivationConfig::from_json(json(name)).type, type) << name;
        // A bare string and an object with only "type" must parse to the same type.
        EXPECT_EQ(ActivationConfig::from_json(json{{"type", name}}).type, type) << name;
        EXPECT_NE(Activation::get_activation(ActivationConfig::from_json(json(name))), nullptr) << name;
    }
}

TEST(ActivationConfigTest, BadEntriesAreRefusedWithTheirMessages)
{
    EXPECT_EQ(messageOf([] { ActivationConfig::from_json(json("leakyrelu")); }), "Unknown activation type: leakyrelu");
    EXPECT_EQ(messageOf(
                  [] {
                      ActivationConfig::from_json(json{{"type", "Swish"}});
                  }),
              "Unknown activation type: Swish");
    EXPECT_EQ(messageOf([] { ActivationConfig::from_json(json(3)); }),
              "Invalid activation config: expected string or object");
    // A default-constructed json is null, and it is refused with the same message as a number.
    EXPECT_EQ(messageOf([] { ActivationConfig::from_json(json()); }),
              "Invalid activation config: expected string or object");
    // Only the fact that a missing "type" throws is fixed here, not the exception type or its
    // text.
    EXPECT_THROW(ActivationConfig::from_json(json::object()), std::exception);
    // A slope of the wrong type surfaces as the JSON library's own error, not as one of the
    // messages above.
    EXPECT_THROW(ActivationConfig::from_json(json{{"type", "LeakyReLU"}, {"negative_slope", "x"}}), json::type_error);
}

// A bare name yields the shared table entry, while the object form yields a separate object even
// when it sets no parameter. Pointer comparison is what tells them apart, since both use the
// default slope of 0.01.
TEST(ActivationConfigTest, LeakyReLUSingletonAndOwnObjects)
{
    auto bare = Activation::get_activation(ActivationConfig::from_json(json("LeakyReLU")));
    EXPECT_EQ(bare, Activation::get_activation("LeakyReLU"));
    EXPECT_FLOAT_EQ(one(bare, -1.0f), -0.01f);

    auto own = Activation::get_activation(ActivationConfig::from_json(json{{"type", "LeakyReLU"}}));
    EXPECT_NE(own, bare);
    EXPECT_FLOAT_EQ(one(own, -1.0f), -0.01f);

    auto steep =
        Activation::get_activation(ActivationConfig::from_json(json{{"type", "LeakyReLU"}, {"negative_slope", 0.2}}));
    // Only negative input is scaled: -2 * 0.2 = -0.4, while 3 passes through unchanged.
    EXPECT_FLOAT_EQ(one(steep, -2.0f), -0.4f);
    EXPECT_FLOAT_EQ(one(steep, 3.0f), 3.0f);
}

TEST(ActivationConfigTest, PReLUSlopeChoice)
{
    // When both keys are present the single slope wins and the list is dropped, so both values
    // below are scaled by 0.1.
    auto both =
        ActivationConfig::from_json(json{{"type", "PReLU"}, {"negative_slope", 0.1}, {"negative_slopes", {0.3, 0.4}}});
    EXPECT_FLOAT_EQ(*both.negative_slope, 0.1f);
    EXPECT_FALSE(both.negative_slopes.has_value());
    EXPECT_EQ(applied(*Activation::get_activation(both), {-1, -1}), (std::vector<float>{-0.1f, -0.1f}));

    auto list = Activation::get_activation(
        ActivationConfig::from_json(json{{"type", "PReLU"}, {"negative_slopes", {0.5, 0.25}}}));
    // Slopes are used in turn and start over when the list runs out: the third value takes the
    // first slope again and gives -0.5.
    EXPECT_EQ(applied(*list, {-1, -1, -1}), (std::vector<float>{-0.5f, -0.25f, -0.5f}));

    auto none = Activation::get_activation(ActivationConfig::from_json(json{{"type", "PReLU"}}));
    EXPECT_FLOAT_EQ(one(none, -1.0f), -0.01f);

    // An empty list would leave no slope to choose for any value, so the constructor refuses it.
    EXPECT_THROW(ActivationPReLU(std::vector<float>{}), std::invalid_argument);
}

// Eigen stores a matrix column by column, so with as many slopes as rows, each row keeps its own
// slope in every column. Row 0 becomes -2 * 0.5 = -1 and row 2 becomes -2 * 0.125 = -0.25. The
// lone 7 shows that the sign is tested per element, not per row.
TEST(ActivationConfigTest, PReLUMatrixFormUsesEachRowsSlope)
{
    ActivationPReLU prelu(std::vector<float>{0.5f, 0.25f, 0.125f});
    Eigen::MatrixXf m = Eigen::MatrixXf::Constant(3, 4, -2.0f);
    m(1, 2) = 7.0f;
    prelu.apply(m);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_FLOAT_EQ(m(0, c), -1.0f);
        EXPECT_FLOAT_EQ(m(2, c), -0.25f);
        EXPECT_FLOAT_EQ(m(1, c), c == 2 ? 7.0f : -0.5f);
    }
}

TEST(ActivationKernelsTest, ReferenceValues)
{
    struct Case
    {
        const char* name;
        float x;
        float expected;
    };
    const float sig1 = 1.0f / (1.0f + std::exp(-1.0f));
    // The cases sit on both sides of each bend. Hardswish is x * clamp(x + 3, 0, 6) / 6: at 4 the
    // sum 7 is cut to 6 and the result is about 4, at 1 it is 4/6, and at -4 it is 0.
    // LeakyHardtanh keeps a slope of 0.01 outside -1 to 1, so -3 gives -1.02. SiLU at 1 equals the
    // sigmoid at 1 because it multiplies that by x.
    const Case cases[] = {
        {"Tanh", 0.5f, std::tanh(0.5f)},
        {"Tanh", -3.0f, std::tanh(-3.0f)},
        {"Hardtanh", 2.5f, 1.0f},
        {"Hardtanh", -1.5f, -1.0f},
        {"Hardtanh", 0.3f, 0.3f},
        {"ReLU", -0.7f, 0.0f},
        {"ReLU", 0.7f, 0.7f},
        {"Sigmoid", 0.0f, 0.5f},
        {"Sigmoid", 1.0f, sig1},
        {"SiLU", 1.0f, sig1},
        {"SiLU", -2.0f, -2.0f / (1.0f + std::exp(2.0f))},
        {"Hardswish", -4.0f, 0.0f},
        {"Hardswish", 4.0f, 4.0f * 6.0f * 0.16666667f},
        {"Hardswish", 1.0f, 1.0f * 4.0f * 0.16666667f},
        {"LeakyHardtanh", -3.0f, -1.0f + (-2.0f) * 0.01f},
        {"LeakyHardtanh", 3.0f, 1.0f + 2.0f * 0.01f},
        {"LeakyHardtanh", 0.25f, 0.25f},
        {"Softsign", 3.0f, 0.75f},
        {"Softsign", -1.0f, -0.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(one(Activation::get_activation(std::string(c.name)), c.x), c.expected) << c.name << " " << c.x;

    EXPECT_FLOAT_EQ(sigmoid(2.0f), 1.0f / (1.0f + std::exp(-2.0f)));
    EXPECT_FLOAT_EQ(swish(2.0f), 2.0f / (1.0f + std::exp(-2.0f)));
    // Looking up an unknown name gives null, whereas parsing one into a config throws. Code that
    // goes by name has to check the pointer.
    EXPECT_EQ(Activation::get_activation(std::string("Gelu")), nullptr);

    auto lht = Activation::get_activation(ActivationConfig::from_json(
        json{{"type", "LeakyHardTanh"}, {"min_val", -2.0}, {"max_val", 0.5}, {"min_slope", 0.5}, {"max_slope", 0.1}}));
    // Below the minimum: -2 + (-4 + 2) * 0.5 = -3. Above the maximum, on the next line: 0.5 + (1.5
    // - 0.5) * 0.1 = 0.6. The value -1 lies between the limits and is unchanged.
    EXPECT_FLOAT_EQ(one(lht, -4.0f), -3.0f);
    EXPECT_FLOAT_EQ(one(lht, 1.5f), 0.6f);
    EXPECT_FLOAT_EQ(one(lht, -1.0f), -1.0f);
}

TEST(ActivationKernelsTest, FastTanhConstantsAndValues)
{
    // The constants are compared as bit patterns, so even a change in the last bit of one fails. A
    // comparison with a tolerance would let it through.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ActivationFastTanh::kA), 0x3F523BE9u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ActivationFastTanh::kB), 0x3F64AAB6u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ActivationFastTanh::kC), 0x401D2709u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ActivationFastTanh::kD), 0x401C7BF8u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ActivationFastTanh::kE), 0x3F508C6Du);

    auto fast = Activation::get_activation(std::string("Fasttanh"));
    EXPECT_EQ(one(fast, 0.0f), 0.0f);
    EXPECT_NEAR(one(fast, 1.0f), 0.76184f, 1e-5f);
    // The approximation is not clamped: for large input it settles slightly beyond 1, near
    // 1.00674.
    EXPECT_NEAR(one(fast, 100.0f), 1.00674f, 1e-5f);
    EXPECT_NEAR(one(fast, -100.0f), -1.00674f, 1e-5f);

    for (float x = -5.0f; x <= 5.0f; x += 0.01f)
    {
        EXPECT_NEAR(ActivationFastTanh::value(x), std::tanh(x), 5e-4f) << x;
        // Odd symmetry has to be exact, not merely close, so positive and negative halves of a
        // signal are shaped alike.
        EXPECT_EQ(ActivationFastTanh::value(-x), -ActivationFastTanh::value(x)) << x;
    }
    // The curve crosses 1 somewhere between 8.4 and 8.8, so code that uses it must not rely on
    // results within -1 to 1.
    EXPECT_LT(ActivationFastTanh::value(8.4f), 1.0f);
    EXPECT_GT(ActivationFastTanh::value(8.8f), 1.0f);
}

TEST(ActivationKernelsTest, LookupTableMatchesTheFunctionAtItsPoints)
{
    // Nine points from -4 to 4 lie exactly 1 apart, on the whole numbers, where the table must
    // return the function's value without error.
    FastLUTActivation lut(-4.0f, 4.0f, 9, [](float x) { return x * x; });
    for (int k = 0; k <= 8; ++k)
        EXPECT_EQ(lut.lookup(-4.0f + (float) k), (-4.0f + (float) k) * (-4.0f + (float) k)) << k;
    EXPECT_EQ(lut.lookup(4.0f), 16.0f);
    // Input outside the range is held at the nearest end, so both far values give 4 * 4 = 16.
    EXPECT_EQ(lut.lookup(1000.0f), 16.0f);
    EXPECT_EQ(lut.lookup(-1000.0f), 16.0f);
    // The result is a straight line between points, not the function itself: 0.5 squared would be
    // 0.25.
    EXPECT_FLOAT_EQ(lut.lookup(0.5f), 0.5f); // halfway between 0 and 1
    // NaN passes no range comparison, so it needs its own care before it becomes a table index;
    // the lookup must still return a finite number.
    EXPECT_TRUE(std::isfinite(lut.lookup(std::nanf(""))));
    // One point spans no interval to interpolate over, so a table needs at least two.
    EXPECT_THROW(FastLUTActivation(-1.0f, 1.0f, 1, [](float x) { return x; }), std::invalid_argument);
}

TEST(ActivationSwitchesTest, FastTanhAndTablesReplaceAndRestoreTheTableEntries)
{
    const auto original = Activation::get_activation(std::string("Tanh"));
    const auto tanhConfig = ActivationConfig::simple(ActivationType::Tanh);

    Activation::disable_fast_tanh(); // without enable: nothing changes
    Activation::disable_lut("Tanh");
    EXPECT_EQ(Activation::get_activation(std::string("Tanh")), original);

    Activation::enable_fast_tanh();
    EXPECT_TRUE(Activation::using_fast_tanh);
    // The config still says Tanh but now resolves to the Fasttanh object, so the switch also
    // affects lookups made through configs.
    EXPECT_EQ(Activation::get_activation(tanhConfig), Activation::get_activation(std::string("Fasttanh")));
    // The second call must not save the already replaced entry as the original, or disabling would
    // put Fasttanh back in place of Tanh.
    Activation::enable_fast_tanh(); // twice: still restorable
    Activation::disable_fast_tanh();
    EXPECT_FALSE(Activation::using_fast_tanh);
    EXPECT_EQ(Activation::get_activation(tanhConfig), original);

    const auto sigmoidBefore = Activation::get_activation(std::string("Sigmoid"));
    // 1025 points over a width of 16 give a step of 16 / 1024 = 1/64, fine enough for the 1e-4
    // tolerance below.
    Activation::enable_lut("Sigmoid", -8.0f, 8.0f, 1025);
    const auto table = Activation::get_activation(ActivationConfig::simple(ActivationType::Sigmoid));
    EXPECT_NE(table, sigmoidBefore);
    EXPECT_NEAR(one(table, 0.3f), sigmoid(0.3f), 1e-4f);
    Activation::disable_lut("Sigmoid");
    // The very same object has to come back, not an equal one, so the table is left as this test
    // found it.
    EXPECT_EQ(Activation::get_activation(std::string("Sigmoid")), sigmoidBefore);

    EXPECT_EQ(messageOf([] { Activation::enable_lut("ReLU", -1.0f, 1.0f, 16); }),
              "Tried to enable LUT for a function other than Tanh, Sigmoid, or SiLU");
    EXPECT_EQ(messageOf([] { Activation::disable_lut("ReLU"); }),
              "Tried to disable LUT for a function other than Tanh, Sigmoid, or SiLU");
}

TEST(ActivationKernelsTest, NothingAllocatesWhileApplying)
{
    std::vector<std::shared_ptr<Activation>> all;
    for (const char* name : {"Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid", "SiLU",
                             "Hardswish", "LeakyHardtanh", "Softsign"})
        all.push_back(Activation::get_activation(std::string(name)));
    // Four slopes match the four rows of the matrix below, so this covers the one-slope-per-row
    // form.
    all.push_back(std::make_shared<ActivationPReLU>(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    all.push_back(std::make_shared<FastLUTActivation>(-3.0f, 3.0f, 64, [](float x) { return std::tanh(x); }));

    Eigen::MatrixXf m = Eigen::MatrixXf::Random(4, 64);
    // The check starts only after the activations and the matrix exist, because creating them
    // allocates; from here on, only apply is measured.
    rezazu::test::ScopedRealtimeCheck check;
    for (auto& a : all)
    {
        a->apply(m);
        // A column range and a block are views into the matrix. Were either copied into a
        // temporary matrix to make the call, the check would see the allocation.
        a->apply(m.leftCols(16));
        a->apply(m.block(0, 0, 4, 8));
        // The raw pointer form covers 32 values, the first eight columns of four.
        a->apply(m.data(), 32);
    }
    EXPECT_TRUE(check.counts().clean());
}
