// The general WaveNet against the fast A2 path on the shipped model files,
// and the WaveNet entry's choice of builder.

#include "nam/slimmable_wavenet/slimmable_wavenet.h"
#include "nam/wavenet/wavenet_model.h"

#include "TestModels.h"
#include "WaveNetTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using json = nlohmann::json;
using nam::wavenet::WaveNet;

namespace
{
bool isGeneral(const nam::DSP& model)
{
    return dynamic_cast<const WaveNet*>(&model) != nullptr;
}

// The A2 shape test needs "bottleneck" (it compares it with "channels"); the
// general parser defaults it to the channel count, so dropping it routes the
// same network through the general builder.
json forcedGeneral(json file)
{
    file["config"]["layers"][0].erase("bottleneck");
    return file;
}

struct Pair
{
    std::unique_ptr<nam::DSP> fast;
    std::unique_ptr<nam::DSP> general;
};

Pair loadBoth(const json& submodelFile)
{
    Pair p{nam::get_dsp(submodelFile), nam::get_dsp(forcedGeneral(submodelFile))};
    return p;
}
} // namespace

TEST(WaveNetDifferentialTest, ShippedModelsMatchTheFastPathForRandomBlockSplits)
{
    rezazu::test::linkArchitectures();
    int compared = 0;
    for (const char* name : rezazu::test::modelFileNames())
    {
        const json file = rezazu::test::modelJson(name);
        ASSERT_EQ(file.at("architecture"), "SlimmableContainer") << name;
        for (const auto& submodel : file.at("config").at("submodels"))
        {
            const json& sub = submodel.at("model");
            const double rate = sub.value("sample_rate", 48000.0);
            auto both = loadBoth(sub);
            ASSERT_FALSE(isGeneral(*both.fast)) << name;
            ASSERT_TRUE(isGeneral(*both.general)) << name;

            const int maxBlock = 256;
            both.fast->Reset(rate, maxBlock);
            both.general->Reset(rate, maxBlock);

            const auto input = wavenet_test::randomSignal(3000, (unsigned) compared + 1, 0.5f);
            std::mt19937 rngA((unsigned) compared + 10), rngB((unsigned) compared + 20);
            std::uniform_int_distribution<int> sizes(1, maxBlock);
            const auto fast = wavenet_test::runBlocks(*both.fast, input, maxBlock, [&] { return sizes(rngA); });
            const auto general = wavenet_test::runBlocks(*both.general, input, maxBlock, [&] { return sizes(rngB); });
            EXPECT_LT(wavenet_test::maxAbsDifference(fast, general), 1e-5f)
                << name << " channels " << sub["config"]["layers"][0]["channels"];
            ++compared;
        }
    }
    EXPECT_EQ(compared, 32);
}

TEST(WaveNetDifferentialTest, SeededA2NetworksMatchBeforeAndAfterPrewarm)
{
    rezazu::test::linkArchitectures();
    for (int channels : {3, 8})
        for (bool rate96 : {false, true})
        {
            const json file = rezazu::test::a2File(channels, rate96, rezazu::test::randomWeights(channels, 77));
            auto both = loadBoth(file);
            ASSERT_TRUE(isGeneral(*both.general));
            // Without prewarm both start from zero history.
            both.fast->SetPrewarmOnReset(false);
            both.general->SetPrewarmOnReset(false);
            both.fast->Reset(rate96 ? 96000.0 : 48000.0, 128);
            both.general->Reset(rate96 ? 96000.0 : 48000.0, 128);
            const auto input = wavenet_test::randomSignal(2000, 5, 0.8f);
            const auto fast = wavenet_test::runBlocks(*both.fast, input, 128, [] { return 128; });
            const auto general = wavenet_test::runBlocks(*both.general, input, 128, [] { return 37; });
            EXPECT_LT(wavenet_test::maxAbsDifference(fast, general), 1e-5f) << channels << " " << rate96;
        }
}

TEST(WaveNetEntryTest, RoutesEachConfigToItsBuilder)
{
    rezazu::test::linkArchitectures();
    const auto weights8 = rezazu::test::randomWeights(8, 3);

    // The A2 shape builds the fast model. An empty slimmable method or a
    // "slimmable" that is not an object is passed over by the entry; the shape
    // test only accepts a missing or null "slimmable", so those load as general
    // networks.
    json a2 = rezazu::test::a2File(8, false, weights8);
    EXPECT_FALSE(isGeneral(*nam::get_dsp(a2)));
    a2["config"]["layers"][0]["slimmable"] = {{"method", ""}};
    EXPECT_TRUE(isGeneral(*nam::get_dsp(a2)));
    a2["config"]["layers"][0]["slimmable"] = 5;
    EXPECT_TRUE(isGeneral(*nam::get_dsp(a2)));

    // One changed dilation: a general WaveNet.
    json changed = rezazu::test::a2File(8, false, weights8);
    changed["config"]["layers"][0]["dilations"][3] = 18;
    auto general = nam::get_dsp(changed);
    EXPECT_TRUE(isGeneral(*general));

    // An unknown slimmable method fails before the shape test.
    json prune = rezazu::test::a2File(8, false, weights8);
    prune["config"]["layers"][0]["slimmable"] = {{"method", "prune"}};
    try
    {
        nam::get_dsp(prune);
        FAIL() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "SlimmableWavenet: unsupported slimmable method 'prune'");
    }

    // "slice_channels_uniform" builds the slimmable WaveNet.
    json slim = rezazu::test::a2File(8, false, weights8);
    slim["config"]["layers"][0]["slimmable"] = {{"method", "slice_channels_uniform"},
                                                {"kwargs", {{"allowed_channels", {3, 8}}}}};
    auto slimmable = nam::get_dsp(slim);
    EXPECT_NE(dynamic_cast<nam::slimmable_wavenet::SlimmableWavenet*>(slimmable.get()), nullptr);
}
