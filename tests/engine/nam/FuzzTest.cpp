// Damaged model files: truncated text, flipped bytes, wrong types, missing
// keys and absurd sizes must end in an exception, never in a crash, and a
// model that still loads must run.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "TestModels.h"
#include "nam/get_dsp.h"

namespace
{
using namespace rezazu::test;

/** Loads the text; a model that loads is run for a few blocks. Returns
    false when the load failed (with any std::exception). */
bool loadAndRun(const std::string& text)
{
    std::unique_ptr<nam::DSP> model;
    try
    {
        model = nam::get_dsp(json::parse(text));
    }
    catch (const std::exception& e)
    {
        // A refusal has to say something: an empty message counts as a failure even though the
        // exception itself is expected.
        EXPECT_NE(std::string(e.what()), "");
        return false;
    }
    nam::ScopedPrewarmOnResetDefault noPrewarm(false);
    model->SetPrewarmOnReset(false);
    // From here on nothing is caught. Once a model has loaded, an exception while resetting or
    // processing fails the test.
    model->Reset(48000, 64);
    std::vector<float> in(64, 0.1f), out(64);
    float* ip = in.data();
    float* op = out.data();
    for (int i = 0; i < 4; ++i)
        model->process(&ip, &op, 64);
    return true;
}

/** Every node of the document, as JSON pointers. */
void collectPointers(const json& node, const json::json_pointer& at, std::vector<json::json_pointer>& out,
                     bool skipWeights)
{
    // Each node is stored before its children, so the first pointer is the empty one of the
    // document root.
    out.push_back(at);
    if (node.is_object())
    {
        for (auto it = node.begin(); it != node.end(); ++it)
        {
            // Of a long weight array only the array and its first element are listed. Otherwise
            // the weights would far outnumber the structural nodes and a random pick would hardly
            // ever reach those.
            if (skipWeights && it.key() == "weights" && it->size() > 4)
            {
                out.push_back(at / it.key());
                out.push_back(at / it.key() / 0);
                continue;
            }
            collectPointers(*it, at / it.key(), out, skipWeights);
        }
    }
    else if (node.is_array())
    {
        for (size_t i = 0; i < node.size(); ++i)
            collectPointers(node[i], at / i, out, skipWeights);
    }
}

TEST(ModelFuzz, TruncatedAndFlippedText)
{
    linkArchitectures();
    const std::string text = modelText("GreatRiverNormal48.nam");
    std::mt19937 random(1234);
    int loaded = 0;
    for (int i = 0; i < 60; ++i)
    {
        // The cut is at most size - 1, so at least the last character is lost. A cut of 0 gives
        // empty text, which the parser has to refuse as well.
        const size_t cut = random() % text.size();
        EXPECT_FALSE(loadAndRun(text.substr(0, cut))) << "cut at " << cut;
    }
    // Mostly characters with a meaning in JSON or in its numbers, plus a NUL. A char is one byte,
    // so sizeof below equals the number of entries.
    const char replacements[] = {'"', '{', '}', '[', ']', ',', ':', '-', 'e', '9', '0', ' ', 'x', '.', '\0'};
    for (int i = 0; i < 120; ++i)
    {
        std::string damaged = text;
        // The three positions are drawn independently and may coincide, so a round changes three
        // characters at most.
        for (int flips = 0; flips < 3; ++flips)
            damaged[random() % damaged.size()] = replacements[random() % sizeof replacements];
        loaded += loadAndRun(damaged) ? 1 : 0;
    }
    // Most flips land in the weights and leave a loadable (different) model.
    EXPECT_GT(loaded, 0);
}

TEST(ModelFuzz, StructuralMutations)
{
    linkArchitectures();
    const json original = modelJson("RozuraZurGreatRiverAtomic96A2.nam");
    std::vector<json::json_pointer> pointers;
    collectPointers(original, json::json_pointer(), pointers, true);

    // Mixes wrong types with numbers at the edge of a range: 2147483647 and -2147483648 are the
    // ends of a 32-bit int, and 1u << 31 is 2147483648, one past the upper end.
    const json replacements[] = {nullptr,     true,         false,       0,        -1,         1e300, -1e300,
                                 3.5,         1u << 31,     "text",      "0.7.0",  json::array(), json::object(),
                                 json::array({1, 2, 3}), 2147483647, -2147483648LL, 1e-300};
    std::mt19937 random(99);
    for (int i = 0; i < 400; ++i)
    {
        // Each round starts from a fresh copy, so the pointers collected from the original still
        // resolve.
        json mutated = original;
        const auto& pointer = pointers[random() % pointers.size()];
        // The root has neither a parent nor a key of its own, so it can't be removed like the
        // others and the round is dropped.
        if (pointer.empty())
            continue;
        if (random() % 4 == 0)
        {
            // Remove the key or element.
            json& parent = mutated.at(pointer.parent_pointer());
            // An object loses the chosen key. An array loses its last element, whichever element
            // was chosen.
            if (parent.is_object())
                parent.erase(pointer.back());
            else if (parent.is_array() && !parent.empty())
                parent.erase(parent.size() - 1);
        }
        else
        {
            mutated.at(pointer) = replacements[random() % std::size(replacements)];
        }
        // The result is ignored, because a mutation may hit a value that does not matter for
        // loading. What counts is that nothing crashes and that no exception comes from a model
        // that did load.
        loadAndRun(mutated.dump());
    }
}

TEST(ModelFuzz, AbsurdSizes)
{
    linkArchitectures();
    json file = modelJson("Api512Normal48.nam");
    json& sub = file["config"]["submodels"][1]["model"];

    json huge = file;
    // The values are valid numbers; only their count does not fit the layers.
    huge["config"]["submodels"][1]["model"]["weights"] = std::vector<float>(3000000, 0.25f);
    EXPECT_FALSE(loadAndRun(huge.dump()));

    json many = file;
    json list = json::array();
    // The max_value entries rise from 0.01 to 2.0, so the list keeps the container's order and end
    // rules. The nested models hold nothing but a version and have to be refused for that.
    for (int i = 0; i < 200; ++i)
        list.push_back({{"max_value", 0.01 * (i + 1)}, {"model", {{"version", "0.7.0"}}}});
    many["config"]["submodels"] = list;
    EXPECT_FALSE(loadAndRun(many.dump()));

    json dilation = file;
    // 2000000000 still fits a 32-bit int, but twice that does not, so a lookback computed from it
    // in int could overflow.
    dilation["config"]["submodels"][1]["model"]["config"]["layers"][0]["dilations"][6] = 2000000000;
    EXPECT_FALSE(loadAndRun(dilation.dump()));

    json rate = file;
    rate["sample_rate"] = 1e300;
    EXPECT_FALSE(loadAndRun(rate.dump())); // submodels at 48 kHz no longer match

    (void) sub;
}

TEST(ModelFuzz, ModelRefusesAbsurdBlockSizes)
{
    linkArchitectures();
    auto model = nam::get_dsp(modelJson("Api512Normal48.nam"));
    // 1 << 30 is a valid positive int, so the model has to refuse it for its size. The lines after
    // this show that the refused reset leaves a model that can still be reset and run.
    EXPECT_THROW(model->Reset(48000, 1 << 30), std::invalid_argument);
    model->SetPrewarmOnReset(false);
    model->Reset(48000, 64);
    std::vector<float> in(64, 0.0f), out(64);
    float* ip = in.data();
    float* op = out.data();
    model->process(&ip, &op, 64);
    EXPECT_TRUE(std::isfinite(out[0]));
}
} // namespace
