#include "host/ModelTextParser.h"
#include "ModelResources.h"
#include "nam/container/container.h"
#include "nam/get_dsp.h"
#include "nam/wavenet/entry.h"
#include "support/SmallStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using json = nlohmann::json;

/** The library's parse of a text: its document (with number types, as dump
    writes them differently), or its error message. */
std::string libraryReading(const std::string& text)
{
    try
    {
        return "document " + json::parse(text).dump();
    }
    catch (const std::exception& e)
    {
        return std::string("error ") + e.what();
    }
}

std::string fastReading(const std::string& text)
{
    try
    {
        return "document " + rezazu::parseModelText(text.data(), text.size()).dump();
    }
    catch (const std::exception& e)
    {
        return std::string("error ") + e.what();
    }
}
} // namespace

TEST(ModelTextParser, EveryEmbeddedModelReadsAsTheLibraryReadsIt)
{
    for (const auto name : rezazu::resources::modelNames())
    {
        const auto bytes = rezazu::resources::findModel(name);
        const std::string text(bytes.data(), bytes.size());
        EXPECT_EQ(fastReading(text), libraryReading(text)) << name;
    }
}

TEST(ModelTextParser, UnusualTextsReadAsTheLibraryReadsThem)
{
    const std::string cases[] = {
        // Number types and forms the library keeps apart.
        R"({"weights": [0, 1, -1, -0, 0.5, -0.0, 1e3, 1E-3, 2.5e+2, 18446744073709551615, -9223372036854775808]})",
        R"({"weights":[ 1 , 2 ,3 ],"sample_rate":48000})",
        R"({"weights": []})",
        "{\"weights\":\n[\t1.25,\r\n-2]\n}",
        // Numbers the library reads otherwise or refuses.
        R"({"weights": [18446744073709551616, -9223372036854775809]})",
        R"({"weights": [1e999]})",
        R"({"weights": [1e-400, 4.9e-324]})",
        R"({"weights": [01]})",
        R"({"weights": [1.]})",
        R"({"weights": [.5]})",
        R"({"weights": [+1]})",
        R"({"weights": [-]})",
        R"({"weights": [1e]})",
        R"({"weights": [NaN]})",
        R"({"weights": [1 2]})",
        R"({"weights": [1,]})",
        R"({"weights": [1, 2)",
        // Arrays that hold something else, "weights" that is no member.
        R"({"weights": [[1, 2], 3]})",
        R"({"weights": [1, "2"]})",
        R"({"name": "weights", "list": ["weights", 1]})",
        R"({"note": "\"weights\": [1, 2]", "weights": [3]})",
        R"({"weights": 7})",
        // Members given twice; a text that holds what the reader puts in.
        R"({"weights": [1], "weights": [2]})",
        R"({"weights": [1], "x": "\u0001rezazu-weights-0"})",
        // Nested files, and text around that is broken.
        R"({"config": {"submodels": [{"model": {"weights": [1.5, 2]}}, {"model": {"weights": [3]}}]}, "weights": []})",
        R"({"weights": [1, 2]} trailing)",
        R"({"a" 1, "weights": [1]})",
        "",
    };
    for (const auto& text : cases)
        EXPECT_EQ(fastReading(text), libraryReading(text)) << text;
}

TEST(ModelTextParser, DeepNestingIsRefusedBeforeAnythingRecursesOverIt)
{
    // At the limit the reading is the library's; one level more, or 70,000
    // (which overflowed the stack of a host's loading thread), is refused
    // with the model error, on a thread with a 256 kB stack, with
    // sanitizers' larger frames too. Brackets inside strings do not count.
    const auto nested = [](int depth, const std::string& inner)
    { return std::string((std::size_t) depth, '[') + inner + std::string((std::size_t) depth, ']'); };
    const int limit = rezazu::maxModelTextDepth;
    const std::string atLimit = "{\"weights\": [1, 2], \"deep\": " + nested(limit - 1, "") + "}";
    const std::string withStrings = "{\"weights\": [1], \"deep\": " + nested(limit - 1, "\"[[{{\\\"[{\"") + "}";
    const std::string beyond = "{\"weights\": [1, 2], \"deep\": " + nested(limit, "") + "}";
    const std::string deepWeights = nested(limit, "{\"weights\": [1]}");
    const std::string hostile = "{\"weights\": [1], \"x\": " + nested(70000, "") + "}";
    const std::string unclosed = std::string(70000, '{');
    const std::string refused = std::string("error ") + rezazu::depthMessage;
    EXPECT_NE(std::string(rezazu::depthMessage).find(std::to_string(limit)), std::string::npos);
    EXPECT_EQ(libraryReading(atLimit).rfind("document", 0), 0u);

    rezazu::test::runOnSmallStack(256 * 1024,
                                  [&]
                                  {
                                      EXPECT_EQ(fastReading(atLimit), libraryReading(atLimit));
                                      EXPECT_EQ(fastReading(withStrings), libraryReading(withStrings));
                                      EXPECT_EQ(fastReading(beyond), refused);
                                      EXPECT_EQ(fastReading(deepWeights), refused);
                                      EXPECT_EQ(fastReading(hostile), refused);
                                      EXPECT_EQ(fastReading(unclosed), refused);
                                  });
}

TEST(ModelTextParser, ConditionModelsNestedToTheDepthLimitLoadAndRunOnASmallStack)
{
    // The deepest recursion a model text can cause: each WaveNet builds,
    // runs and prewarms the condition model it holds, two levels of the
    // text per model. The chain that reaches the limit loads and runs on a
    // 256 kB stack; one more model is refused.
    nam::container::rezazu_force_link_registration();
    nam::wavenet::rezazu_force_link_registration();
    const json base = json::parse(R"({"version": "0.7.0", "architecture": "WaveNet", "config": {"layers": [
        {"input_size": 1, "condition_size": 1, "channels": 2, "bottleneck": 2,
         "head": {"out_channels": 1, "kernel_size": 1, "bias": true}, "dilations": [1, 2], "kernel_size": 2,
         "activation": "Tanh"}], "head_scale": 0.5},
        "weights": [-0.2194, 0.2085, 0.1583, -0.147, -0.0027, -0.0303, 0.091, 0.1732, -0.2437, -0.283, 0.2015,
                    -0.0403, 0.1574, -0.2987, -0.0328, 0.1329, -0.1627, 0.2672, 0.2409, -0.2816, -0.2847, 0.0248,
                    0.2635, -0.0713, -0.17, -0.0467, -0.2826, -0.167, -0.0373, -0.0025, -0.1601, -0.1615, -0.1687,
                    -0.0242, -0.1261, -0.2871, 0.2025, 0.0339, 0.0854, -0.1885, 0.2955, 0.216],
        "sample_rate": 48000})");
    const auto chain = [&](int models)
    {
        json file = base;
        for (int i = 1; i < models; ++i)
        {
            json outer = base;
            outer["config"]["condition_dsp"] = std::move(file);
            file = std::move(outer);
        }
        return file.dump();
    };
    // The innermost file nests 5 levels, each model around it 2 more.
    const int longest = (rezazu::maxModelTextDepth - 5) / 2 + 1;
    const auto atLimit = chain(longest);
    const auto beyond = chain(longest + 1);

    rezazu::test::runOnSmallStack(256 * 1024,
                                  [&]
                                  {
                                      try
                                      {
                                          nam::ScopedPrewarmOnResetDefault noPrewarm(false);
                                          auto model =
                                              nam::get_dsp(rezazu::parseModelText(atLimit.data(), atLimit.size()));
                                          model->Reset(48000.0, 64);
                                          std::vector<float> in(64, 0.1f), out(64);
                                          float* ip = in.data();
                                          float* op = out.data();
                                          model->process(&ip, &op, 64);
                                          model->ResetAndPrewarm(48000.0, 64);
                                          EXPECT_TRUE(std::isfinite(out.back()));
                                      }
                                      catch (const std::exception& e)
                                      {
                                          ADD_FAILURE() << e.what();
                                      }
                                      EXPECT_EQ(fastReading(beyond), std::string("error ") + rezazu::depthMessage);
                                  });
}
