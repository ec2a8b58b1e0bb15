// Returning a model that has run audio to its freshly prewarmed state
// (RestorePrewarmedState): the fast A2 models, the slimmable container of the
// embedded files and the slimmable WaveNet. The general WaveNet's case is in
// WaveNetGeneralTest.

#include "RestoreCheck.h"
#include "TestModels.h"
#include "WaveNetTestSupport.h"
#include "nam/get_dsp.h"
#include "nam/slimmable.h"
#include "nam/slimmable_wavenet/slimmable_wavenet.h"
#include "nam/wavenet/a2_fast/a2_fast_model.h"
#include "nam/wavenet/a2_fast/kernels.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace rezazu::test;
namespace a2 = nam::wavenet::a2_fast;

std::function<void(nam::DSP&, bool)> resetWith(double rate, int maxBlock)
{
    return [=](nam::DSP& model, bool prewarm)
    {
        model.SetPrewarmOnReset(prewarm);
        model.Reset(rate, maxBlock);
    };
}

bool isFast(const nam::DSP& model, int channels)
{
    return channels == 3 ? dynamic_cast<const a2::A2FastModel<3>*>(&model) != nullptr
                         : dynamic_cast<const a2::A2FastModel<8>*>(&model) != nullptr;
}
} // namespace

TEST(PrewarmRestore, FastA2ModelsReturnExactlyToTheirPrewarmedState)
{
    struct Case
    {
        int channels;
        bool rate96;
        int maxBlock; // 512: whole kernel blocks; 287: the kernels' single-frame tails too
        bool prewarm;
        const a2::kernels::Table* kernels; // null: the automatic choice
    };
    // The AVX-512 kernels through their emulated build, so their block and
    // tail paths are held to the same exact restore on any machine.
    const a2::kernels::Table* portable = &a2::kernels::portable();
    const a2::kernels::Table* avx512 = a2::kernels::avx512Emulated();
    const Case cases[] = {
        {3, false, 512, true, nullptr},  {8, false, 512, true, nullptr}, {3, true, 512, true, nullptr},
        {8, true, 512, true, nullptr},   {8, false, 287, true, nullptr}, {3, true, 287, true, nullptr},
        {8, true, 287, true, nullptr},   {8, false, 287, true, portable}, {3, false, 512, false, nullptr},
        {8, true, 287, false, nullptr},  {8, false, 287, true, avx512},  {3, false, 287, true, avx512},
        {8, true, 512, true, avx512},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("C=" + std::to_string(c.channels) + (c.rate96 ? " 96k" : " 48k") + " block " +
                     std::to_string(c.maxBlock) + (c.prewarm ? "" : " without prewarm") +
                     (c.kernels != nullptr ? std::string(" ") + c.kernels->name + " kernels" : ""));
        linkArchitectures();
        a2::kernels::force(c.kernels);
        const auto file = a2File(c.channels, c.rate96, randomWeights(c.channels, 7u + (unsigned) c.channels));
        const auto make = [&] { return nam::get_dsp(file); };
        ASSERT_TRUE(isFast(*make(), c.channels));
        // Splits with blocks that are and are not multiples of 8 (the steady
        // shortcut of the 8-channel model needs multiples of 8).
        expectRestoreMatchesFresh(make, resetWith(c.rate96 ? 96000.0 : 48000.0, c.maxBlock), c.prewarm, c.maxBlock,
                                  {c.maxBlock, 64, 1, 200, 8, 37});
        a2::kernels::force(nullptr);
    }
}

TEST(PrewarmRestore, ARestoreLeavesTheRingsWhereTheyAreAndCanBeRepeated)
{
    // Restoring twice, or restoring a model that has not run since its
    // prewarm, changes nothing.
    linkArchitectures();
    const auto file = a2File(8, false, randomWeights(8, 3));
    const auto make = [&] { return nam::get_dsp(file); };
    const auto reset = resetWith(48000.0, 256);
    auto fresh = make();
    auto twice = make();
    reset(*fresh, true);
    reset(*twice, true);
    twice->RestorePrewarmedState();
    runSplit(*twice, loudNoise(3000, 4), {256}, 256);
    twice->RestorePrewarmedState();
    twice->RestorePrewarmedState();
    // The steady-input count comes back too, so settled silence is answered
    // without computing, as after the prewarm.
    auto* fast = dynamic_cast<a2::A2FastModel<8>*>(twice.get());
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->GetSteadyCount(), dynamic_cast<const a2::A2FastModel<8>&>(*fresh).GetSteadyCount());
    EXPECT_EQ(fast->GetSteadyCount(), fast->GetPrewarmSamples() + 1);
    const auto input = resumeSignal(8);
    EXPECT_EQ(firstDifference(runSplit(*twice, input, {100, 256}, 256), runSplit(*fresh, input, {100, 256}, 256)), -1);
}

TEST(PrewarmRestore, ContainerRestoresItsActiveSubmodel)
{
    struct Case
    {
        const char* file;
        double rate;
        double size;
    };
    for (const auto& c : {Case{"TransformerNormal48.nam", 48000.0, 0.0}, Case{"TransformerNormal48.nam", 48000.0, 1.0},
                          Case{"RozuraZurTransformerAtomic96A2.nam", 96000.0, 1.0}})
    {
        SCOPED_TRACE(std::string(c.file) + " size " + std::to_string(c.size));
        linkArchitectures();
        const auto file = modelJson(c.file);
        const auto make = [&]
        {
            auto model = nam::get_dsp(file);
            model->SetPrewarmOnReset(false);
            dynamic_cast<nam::SlimmableModel&>(*model).SetSlimmableSize(c.size);
            return model;
        };
        // The model host's block: a 128-frame host block at the model rate, plus 8.
        const int block = (int) (128 * c.rate / 48000.0) + 8;
        expectRestoreMatchesFresh(make, resetWith(c.rate, block), true, block, {block, 129, 16});
    }
}

TEST(PrewarmRestore, SlimmableWaveNetRestoresItsRunningNetwork)
{
    using wavenet_test::json;
    json array{{"input_size", 1},
               {"condition_size", 1},
               {"channels", 4},
               {"bottleneck", 4},
               {"head", {{"out_channels", 1}, {"kernel_size", 1}, {"bias", true}}},
               {"dilations", {1, 3, 9, 27}},
               {"kernel_size", 3},
               {"activation", "Tanh"},
               {"slimmable", {{"method", "slice_channels_uniform"}, {"kwargs", {{"allowed_channels", {2, 4}}}}}}};
    const json config{{"layers", json::array({array})}, {"head_scale", 0.5}};
    const auto file = wavenet_test::modelFile(
        config, wavenet_test::randomWeights((std::size_t) wavenet_test::generalWeightCount(config), 9));
    for (const double size : {0.0, 1.0})
    {
        SCOPED_TRACE("size " + std::to_string(size));
        const auto make = [&]
        {
            auto model = nam::get_dsp(file);
            EXPECT_NE(dynamic_cast<nam::slimmable_wavenet::SlimmableWavenet*>(model.get()), nullptr);
            dynamic_cast<nam::SlimmableModel&>(*model).SetSlimmableSize(size);
            float x = 0.0f, y = 0.0f;
            float* in = &x;
            float* out = &y;
            model->process(&in, &out, 1); // takes the staged network over
            return model;
        };
        expectRestoreMatchesFresh(make, resetWith(48000.0, 64), true, 64, {64, 5});
    }
}
