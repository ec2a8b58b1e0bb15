// The slimmable container: construction rules, the size-to-submodel rule,
// switching, resets, and the mono check on submodels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FakeModels.h"
#include "TestModels.h"
#include "nam/container/container.h"
#include "nam/get_dsp.h"
#include "support/RealtimeCheck.h"

namespace
{
using namespace rezazu::test;
using nam::container::ContainerModel;
using nam::container::Submodel;

// Wraps a RecordingModel in a submodel entry, so a test can tell by the gain which submodel ran
// and read back the resets and blocks it received. A rate of -1.0 makes a submodel whose rate is
// unknown.
Submodel fake(double maxValue, double rate = 48000, int in = 1, int out = 1, float gain = 1.0f, int prewarm = 0)
{
    Submodel s;
    s.max_value = maxValue;
    s.model = std::make_unique<RecordingModel>(prewarm, rate, in, out, gain);
    return s;
}

std::vector<Submodel> list(std::vector<Submodel> items)
{
    return items;
}

// The cast to a reference throws std::bad_cast for any other model type, so this works only on
// containers filled through fake().
RecordingModel& recorder(ContainerModel& c, size_t i)
{
    return dynamic_cast<RecordingModel&>(c.GetSubmodel(i));
}

// Returns the message of a refused construction, or an empty string when the container was built,
// so accepted lists are tested by comparing with "". Only std::runtime_error is caught; any other
// exception type escapes and fails the calling test.
std::string constructionError(std::vector<Submodel> submodels, double rate)
{
    try
    {
        ContainerModel model(std::move(submodels), rate);
        return "";
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
}

TEST(Container, ConstructionRules)
{
    std::vector<Submodel> none;
    EXPECT_EQ(constructionError(std::move(none), 48000), "ContainerModel: no submodels provided");

    // The order must be strictly ascending, so two equal values of 0.5 already count as unsorted.
    // The list ends at 1.0 to keep the rule about the last value out of play.
    std::vector<Submodel> same;
    same.push_back(fake(0.5));
    same.push_back(fake(0.5));
    same.push_back(fake(1.0));
    EXPECT_EQ(constructionError(std::move(same), 48000),
              "ContainerModel: submodels must be sorted by ascending max_value");

    std::vector<Submodel> short_;
    short_.push_back(fake(0.9));
    EXPECT_EQ(constructionError(std::move(short_), 48000), "ContainerModel: last submodel max_value must be >= 1.0");

    // The submodel with rate -1.0 comes first and is passed over by the rate check; the message
    // therefore names the 96000 of the second one.
    std::vector<Submodel> mismatch;
    mismatch.push_back(fake(0.5, -1.0));
    mismatch.push_back(fake(1.0, 96000));
    EXPECT_EQ(constructionError(std::move(mismatch), 48000),
              "ContainerModel: submodel sample rate mismatch (expected 48000, got 96000)");

    // An expected rate of -1.0 switches the comparison off, so a 96 kHz submodel is accepted.
    std::vector<Submodel> anyRate;
    anyRate.push_back(fake(1.0, 96000));
    EXPECT_EQ(constructionError(std::move(anyRate), -1.0), "");
}

TEST(Container, RefusesSubmodelsThatAreNotMono)
{
    // The container passes its caller's single input and output pointer on;
    // a stereo submodel would read and write past them.
    std::vector<Submodel> stereoOut;
    // Submodel 0 is mono, so the message has to carry the index of the offending entry, 1.
    stereoOut.push_back(fake(0.5));
    stereoOut.push_back(fake(1.0, 48000, 1, 2));
    EXPECT_EQ(constructionError(std::move(stereoOut), 48000),
              "ContainerModel: submodel 1 must have one input and one output channel (has 1 in, 2 out)");

    std::vector<Submodel> stereoIn;
    stereoIn.push_back(fake(1.0, 48000, 2, 1));
    EXPECT_EQ(constructionError(std::move(stereoIn), 48000),
              "ContainerModel: submodel 0 must have one input and one output channel (has 2 in, 1 out)");

    // This makes one default entry whose model pointer is null. The null check has to come before
    // anything asks the model for its channel counts.
    std::vector<Submodel> empty(1);
    EXPECT_EQ(constructionError(std::move(empty), 48000), "ContainerModel: submodel 0 holds no model");
}

TEST(Container, SizeSelectsSubmodel)
{
    ContainerModel model(list([] {
                             std::vector<Submodel> v;
                             v.push_back(fake(0.5));
                             v.push_back(fake(1.0));
                             return v;
                         }()),
                         48000);
    // The first submodel whose max_value is strictly greater than the size is chosen: 0.4999 gives
    // 0, while 0.5 is not below 0.5 and gives 1. If no submodel qualifies, as with 1.0 and 2.0,
    // the last one is used. NaN compares false with everything and so ends at the last one too.
    const std::pair<double, size_t> cases[] = {{0.0, 0},   {0.25, 0}, {0.4999, 0}, {0.5, 1},
                                               {0.75, 1},  {1.0, 1},  {2.0, 1},    {-1.0, 0},
                                               {std::numeric_limits<double>::quiet_NaN(), 1}};
    for (const auto& [size, index] : cases)
        EXPECT_EQ(model._get_index_for_slimmable_size(size), index) << size;
    // Only sizes at which the choice changes are breakpoints. The last max_value, 1.0, is left out
    // because nothing follows it.
    EXPECT_EQ(model.GetSlimmableSizeBreakpoints(), std::vector<double> {0.5});

    std::vector<Submodel> one;
    one.push_back(fake(1.0));
    ContainerModel single(std::move(one), 48000);
    EXPECT_TRUE(single.GetSlimmableSizeBreakpoints().empty());
    EXPECT_EQ(single._get_index_for_slimmable_size(0.1), 0u);
}

TEST(Container, SwitchResetsOnlyTheIncomingSubmodel)
{
    std::vector<Submodel> v;
    v.push_back(fake(0.5, 48000, 1, 1, 2.0f));
    v.push_back(fake(1.0, 48000, 1, 1, 3.0f));
    ContainerModel model(std::move(v), 48000);
    // A new container starts on its last submodel, without having reset it.
    EXPECT_EQ(model.GetActiveIndex(), 1u);

    // Before any Reset a switch uses the expected rate and buffer size 0.
    model.SetSlimmableSize(0.0);
    // ASSERT rather than EXPECT, because the next lines index resets[0] and must not run on an
    // empty list.
    ASSERT_EQ(recorder(model, 0).resets.size(), 1u);
    EXPECT_EQ(recorder(model, 0).resets[0].rate, 48000);
    EXPECT_EQ(recorder(model, 0).resets[0].maxBufferSize, 0);

    // The reset reaches the active submodel 0 alone, raising its count from 1 to 2. Submodel 1
    // stays untouched until it is switched to.
    model.Reset(44100, 256);
    EXPECT_EQ(recorder(model, 0).resets.size(), 2u);
    EXPECT_TRUE(recorder(model, 1).resets.empty());

    // The container has to remember the rate and size of its last Reset, since the incoming
    // submodel has not seen them yet.
    model.SetSlimmableSize(1.0);
    ASSERT_EQ(recorder(model, 1).resets.size(), 1u);
    EXPECT_EQ(recorder(model, 1).resets[0].rate, 44100);
    EXPECT_EQ(recorder(model, 1).resets[0].maxBufferSize, 256);

    float in[4] = {1, 1, 1, 1}, out[4] = {};
    float* ip = in;
    float* op = out;
    model.process(&ip, &op, 4);
    // Input 1 times gain 3 shows that submodel 1 produced the block; submodel 0 would give 2.
    EXPECT_EQ(out[0], 3.0f);

    // Choosing the active size again neither locks nor resets.
    {
        // Size 0.9 maps to index 1, which is already active. The recorder reserved room for its
        // block sizes, so its own bookkeeping does not disturb the counts.
        ScopedRealtimeCheck check;
        model.SetSlimmableSize(0.9);
        model.process(&ip, &op, 4);
        EXPECT_TRUE(check.counts().clean());
    }
    EXPECT_EQ(recorder(model, 1).resets.size(), 1u);

    // A failing reset leaves the active submodel as it was.
    recorder(model, 0).throwOnReset = true;
    // Size 0.1 maps to submodel 0, which throws before it is ready. The active index may change
    // only after the reset has succeeded, otherwise audio would run through a model that was not
    // reset.
    EXPECT_THROW(model.SetSlimmableSize(0.1), std::runtime_error);
    EXPECT_EQ(model.GetActiveIndex(), 1u);
    recorder(model, 0).throwOnReset = false;
    // The same request must work once the reset succeeds, so a failed switch may not be remembered
    // as done.
    model.SetSlimmableSize(0.1);
    EXPECT_EQ(model.GetActiveIndex(), 0u);
}

TEST(Container, ForwardsPrewarmAndFlag)
{
    std::vector<Submodel> v;
    v.push_back(fake(0.5, 48000, 1, 1, 1.0f, 100));
    v.push_back(fake(1.0, 48000, 1, 1, 1.0f, 700));
    ContainerModel model(std::move(v), 48000);
    EXPECT_EQ(model.GetPrewarmSamples(), 700);
    // The flag has to reach the inactive submodel as well, because a later switch resets that one.
    model.SetPrewarmOnReset(false);
    EXPECT_FALSE(recorder(model, 0).GetPrewarmOnReset());
    EXPECT_FALSE(recorder(model, 1).GetPrewarmOnReset());
    model.Reset(48000, 512);
    EXPECT_TRUE(recorder(model, 1).blockSizes.empty());
    // Prewarms although the flag is off: 700 samples in blocks of 512 round up to 2 blocks.
    // Afterwards the flag is off again in the container and in the submodel.
    model.ResetAndPrewarm(48000, 512);
    EXPECT_EQ(recorder(model, 1).blockSizes.size(), 2u);
    EXPECT_FALSE(model.GetPrewarmOnReset());
    EXPECT_FALSE(recorder(model, 1).GetPrewarmOnReset());
}

TEST(Container, ConfigurationErrors)
{
    linkArchitectures();
    json file = modelJson("Api512Normal48.nam");

    json notArray = file;
    notArray["config"]["submodels"] = json::object();
    json empty = file;
    empty["config"]["submodels"] = json::array();
    for (const json& f : {notArray, empty})
    {
        try
        {
            nam::get_dsp(f);
            ADD_FAILURE();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "SlimmableContainer: 'submodels' must be a non-empty array");
        }
    }

    // A missing key surfaces as the JSON library's own out_of_range, which is not a
    // std::runtime_error, so callers have to catch both kinds.
    json missing = file;
    missing["config"].erase("submodels");
    EXPECT_THROW(nam::get_dsp(missing), json::out_of_range);
    json noMax = file;
    noMax["config"]["submodels"][0].erase("max_value");
    EXPECT_THROW(nam::get_dsp(noMax), json::out_of_range);

    // A submodel without a rate joins a 48 kHz container; one at 96 kHz does not.
    json noRate = file;
    noRate["config"]["submodels"][0]["model"].erase("sample_rate");
    EXPECT_NO_THROW(nam::get_dsp(noRate));
    json wrongRate = file;
    wrongRate["config"]["submodels"][0]["model"]["sample_rate"] = 96000;
    try
    {
        nam::get_dsp(wrongRate);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "ContainerModel: submodel sample rate mismatch (expected 48000, got 96000)");
    }

    // A nested file is checked like any other.
    json oldNested = file;
    // Only the nested version changes and the outer file keeps its own, so the refusal comes from
    // checking the submodel.
    oldNested["config"]["submodels"][1]["model"]["version"] = "0.4.0";
    EXPECT_THROW(nam::get_dsp(oldNested), std::runtime_error);
}
} // namespace
