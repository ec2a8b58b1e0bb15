// Integers of a model file: every count, size and dilation is read through one
// checked conversion. A number that does not fit an int is an error with its
// own message, never a conversion with undefined behaviour or a silent wrap.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "TestModels.h"
#include "nam/get_dsp.h"
#include "nam/json_int.h"
#include "nam/wavenet/wavenet_config.h"

namespace
{
using namespace rezazu::test;

/** "int:N", "out_of_range: message" or "json: message" for a conversion. */
template <typename Read>
std::string outcome(Read&& read)
{
    // The library's own exceptions, its out_of_range included, derive from json::exception and not
    // from std::out_of_range, so the two handlers cannot take each other's errors and the prefix
    // tells which side refused. Any other exception leaves the function and fails the test.
    try
    {
        return "int:" + std::to_string(read());
    }
    catch (const std::out_of_range& e)
    {
        return std::string("out_of_range: ") + e.what();
    }
    catch (const json::exception& e)
    {
        return std::string("json: ") + e.what();
    }
}

// A small WaveNet config with one layer array. It has two dilations so that a test can spoil the
// second and see its index in the message. Keys it leaves out, such as bottleneck, are added when
// a test assigns them.
json generalConfig()
{
    json layer{{"input_size", 1},     {"condition_size", 1},
               {"channels", 2},       {"head", {{"out_channels", 1}, {"kernel_size", 1}, {"bias", true}}},
               {"dilations", {1, 2}}, {"kernel_size", 2},
               {"activation", "Tanh"}};
    // json::array keeps the layers a list of one object, where plain braces around a single json
    // value could be taken as a copy of that value.
    return json{{"layers", json::array({layer})}, {"head_scale", 0.5}};
}
} // namespace

TEST(JsonInt, NumbersThatFitAreTruncatedOthersRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The limits apply to the truncated value: 2147483647.9 becomes 2147483647 and fits, while the
    // integer 2147483648 does not. The message quotes the number as the library writes it, so 1e10
    // appears as 10000000000.0.
    const struct
    {
        json value;
        std::string expected;
    } cases[] = {
        {3, "int:3"},
        {-7, "int:-7"},
        {2.9, "int:2"}, // a fraction is truncated toward zero
        {-2.9, "int:-2"},
        {true, "int:1"},
        {false, "int:0"},
        {2147483647, "int:2147483647"},
        {-2147483648LL, "int:-2147483648"},
        {2147483647.9, "int:2147483647"},
        {-2147483648.9, "int:-2147483648"},
        {2147483648LL, "out_of_range: x out of range: 2147483648"},
        {4294967297ULL, "out_of_range: x out of range: 4294967297"}, // would wrap to 1
        {-2147483649LL, "out_of_range: x out of range: -2147483649"},
        {1e300, "out_of_range: x out of range: 1e+300"},
        {-1e300, "out_of_range: x out of range: -1e+300"},
        {1e10, "out_of_range: x out of range: 10000000000.0"},
        {inf, "out_of_range: x out of range: null"}, // the library writes non-finite numbers as null
        {std::nan(""), "out_of_range: x out of range: null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] { return nam::json_to_int(c.value, "x"); }), c.expected) << c.value.dump();

    // Other types fail with the library's own type error.
    for (const json& wrong : {json(), json("3"), json::array({3}), json::object()})
        EXPECT_EQ(outcome([&] { return nam::json_to_int(wrong, "x"); }).rfind("json: ", 0), 0u) << wrong.dump();
}

TEST(JsonInt, DefaultsAndListsFollowTheLibraryRules)
{
    // The default stands in for a missing key only. A key that is present with null goes to the
    // conversion and fails with a type error, and a present number that is too large is refused
    // and not replaced.
    const json object{{"a", 5}, {"n", nullptr}, {"big", 1e300}};
    EXPECT_EQ(nam::json_int_or(object, "a", 1, "a"), 5);
    EXPECT_EQ(nam::json_int_or(object, "missing", 9, "missing"), 9);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with"; the library's wording after the prefix is left open.
    EXPECT_EQ(outcome([&] { return nam::json_int_or(object, "n", 1, "n"); }).rfind("json: ", 0), 0u);
    EXPECT_EQ(outcome([&] { return nam::json_int_or(object, "big", 1, "big"); }),
              "out_of_range: big out of range: 1e+300");
    // Looking up a key in something that is not an object is a type error, even though a default
    // is given.
    EXPECT_EQ(outcome([&] { return nam::json_int_or(json(true), "a", 1, "a"); }).rfind("json: ", 0), 0u);

    // List elements follow the same rules as single numbers: 2.5 is truncated to 2 and true counts
    // as 1.
    EXPECT_EQ(nam::json_to_int_list(json{1, 2.5, true}, "l"), (std::vector<int>{1, 2, 1}));
    EXPECT_THROW(nam::json_to_int_list(json("1,2"), "l"), json::type_error);
    // The message names the failing element by its zero-based index, here d[1] for the second. The
    // lambda returns the size because outcome needs a number it can print.
    EXPECT_EQ(outcome(
                  [] {
                      return nam::json_to_int_list(json{1, 1e10}, "d").size();
                  }),
              "out_of_range: d[1] out of range: 10000000000.0");
}

TEST(JsonInt, ModelFilesWithHugeNumbersFailWithTheirMessage)
{
    linkArchitectures();
    // The 0 is there for outcome to print: a config that is wrongly accepted shows up as "int:0"
    // next to the expected message.
    const auto parse = [](const json& config)
    {
        nam::wavenet::parse_config_json(config, 48000.0);
        return 0;
    };

    struct Case
    {
        const char* key;
        json value;
        const char* message;
    };
    // 4294967297 is 2^32 + 1 and would wrap to 1, which is the valid input_size, so a wrap would
    // pass unnoticed. 3e9 is above 2147483647 although an unsigned 32-bit integer could hold it.
    const Case general[] = {
        {"channels", 1e300, "Layer array 0: channels out of range: 1e+300"},
        {"bottleneck", -1e300, "Layer array 0: bottleneck out of range: -1e+300"},
        {"input_size", 4294967297ULL, "Layer array 0: input_size out of range: 4294967297"},
        {"kernel_size", 1e10, "Layer array 0: kernel_size out of range: 10000000000.0"},
        {"groups_input", 3e9, "Layer array 0: groups_input out of range: 3000000000.0"},
    };
    for (const auto& c : general)
    {
        // A fresh config for each case, so that an earlier bad value cannot be reported in place
        // of the one under test.
        auto config = generalConfig();
        config["layers"][0][c.key] = c.value;
        EXPECT_EQ(outcome([&] { return parse(config); }), std::string("out_of_range: ") + c.message) << c.key;
    }
    auto dilation = generalConfig();
    dilation["layers"][0]["dilations"][1] = 1e10;
    EXPECT_EQ(outcome([&] { return parse(dilation); }),
              "out_of_range: Layer array 0: dilations[1] out of range: 10000000000.0");
    // A key outside the layer arrays is reported with the prefix "WaveNet config" and no array
    // index.
    auto inChannels = generalConfig();
    inChannels["in_channels"] = 1e300;
    EXPECT_EQ(outcome([&] { return parse(inChannels); }),
              "out_of_range: WaveNet config: in_channels out of range: 1e+300");
    auto fraction = generalConfig();
    fraction["layers"][0]["channels"] = 2.7;
    EXPECT_EQ(nam::wavenet::parse_config_json(fraction, 48000.0).layer_array_params[0].channels, 2);

    // The same numbers in a shipped A2 file, loaded as a whole.
    const auto load = [](const json& file)
    {
        nam::get_dsp(file);
        return 0;
    };
    json a2 = modelJson("RozuraZurGreatRiverAtomic96A2.nam");
    // The untouched file has to load first; otherwise the failures below could come from something
    // other than the edits.
    ASSERT_EQ(outcome([&] { return load(a2); }), "int:0");
    // The loop leaves config at the last submodel. It points into a2, so edits made through it,
    // and through the layer reference below, change the document that load receives.
    json* config = nullptr;
    for (auto& element : a2["config"]["submodels"])
        config = &element["model"]["config"];
    ASSERT_NE(config, nullptr);
    json& layer = (*config)["layers"][0];
    const auto original = layer;
    layer["channels"] = 1e300;
    EXPECT_FALSE(nam::wavenet::a2_fast::is_a2_shape(*config, nullptr)); // not the shape, and no throw
    EXPECT_EQ(outcome([&] { return load(a2); }), "out_of_range: Layer array 0: channels out of range: 1e+300");
    // Writes the saved copy back into the document. Without this the huge channels value would
    // still be there and could be the one reported.
    layer = original;
    layer["dilations"][3] = 1e10; // not an integer-typed entry: no A2 shape, so the general reader refuses it
    EXPECT_EQ(outcome([&] { return load(a2); }),
              "out_of_range: Layer array 0: dilations[3] out of range: 10000000000.0");
}
