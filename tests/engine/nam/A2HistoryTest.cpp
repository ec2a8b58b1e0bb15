// The A2 model's history and lifecycle: the prewarm that computes the
// settled state instead of running the silence, history storage bound from
// outside, the prewarmed state taken out and put into another model, and
// clones that share their weights.

#include "RestoreCheck.h"
#include "TestModels.h"
#include "nam/container/container.h"
#include "nam/get_dsp.h"
#include "nam/wavenet/a2_fast/a2_fast_model.h"
#include "nam/wavenet/a2_fast/kernels.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace
{
using namespace rezazu::test;
namespace a2 = nam::wavenet::a2_fast;

std::unique_ptr<nam::DSP> submodel(const json& file, int channels)
{
    linkArchitectures();
    auto model = nam::get_dsp(file["config"]["submodels"][channels == 3 ? 0 : 1]["model"]);
    model->SetPrewarmOnReset(false);
    return model;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

/** Programme, silence long enough to settle and take the steady shortcut,
    programme again. */
std::vector<float> probe(std::uint32_t seed)
{
    auto x = loudNoise(3000, seed);
    x.insert(x.end(), 14000, 0.0f);
    const auto more = loudNoise(1500, seed + 1);
    x.insert(x.end(), more.begin(), more.end());
    return x;
}

/** Storage of n floats on a 64-byte boundary, filled with a value. */
struct Block
{
    explicit Block(std::size_t n, float fill)
        : data(n + 16, fill)
    {
    }
    float* start()
    {
        const auto address = reinterpret_cast<std::uintptr_t>(data.data());
        return data.data() + ((64 - address % 64) % 64) / sizeof(float);
    }
    std::vector<float> data;
};
} // namespace

TEST(A2History, PrewarmLeavesTheStateARunOfSilenceLeavesToTheLastBit)
{
    // Every embedded file, both submodels, at the model block sizes the host
    // uses (a 128-frame sub-block at 48 kHz for either model rate) and one
    // that is not a multiple of 8; a few also with the portable kernels and
    // the AVX-512 kernels (through their emulated build, so on any machine).
    struct Case
    {
        int block;
        const a2::kernels::Table* kernels; // null: the automatic choice
        bool everyFile;
    };
    const a2::kernels::Table* portable = &a2::kernels::portable();
    const a2::kernels::Table* avx512 = a2::kernels::avx512Emulated();
    for (const Case c :
         {Case{136, nullptr, true}, Case{264, nullptr, true}, Case{148, nullptr, false}, Case{4104, nullptr, false},
          Case{136, portable, false}, Case{148, avx512, false}, Case{264, avx512, false}})
        for (std::size_t f = 0; f < modelFileNames().size(); ++f)
        {
            if (!c.everyFile && f >= 2)
                break;
            const std::string name = modelFileNames()[f];
            const json file = modelJson(name);
            const double rate = file.value("sample_rate", 48000);
            for (int channels : {3, 8})
            {
                SCOPED_TRACE(name + " C=" + std::to_string(channels) + " block " + std::to_string(c.block) +
                             (c.kernels != nullptr ? std::string(" ") + c.kernels->name : ""));
                a2::kernels::force(c.kernels);
                auto computed = submodel(file, channels);
                auto ran = submodel(file, channels);
                computed->ResetAndPrewarm(rate, c.block);
                ran->Reset(rate, c.block);
                ran->DSP::prewarm(); // blocks of silence through process

                nam::PrewarmedState a, b;
                ASSERT_TRUE(computed->ExportPrewarmedState(a));
                ASSERT_TRUE(ran->ExportPrewarmedState(b));
                ASSERT_EQ(a.words.size(), b.words.size());
                // Settled frames, steady count and input: the same bits. The
                // steady output too, unless the count ended at exactly the
                // prewarm length (blocks that add up to it): the shortcut
                // then waits for one more silent block, which sets it anew.
                const std::size_t outputWord = a.words.size() - 1, countWord = a.words.size() - 3;
                EXPECT_TRUE(std::equal(a.words.begin(), a.words.begin() + (long) outputWord, b.words.begin()));
                if ((int) b.words[countWord] > computed->GetPrewarmSamples())
                {
                    EXPECT_EQ(a.words[outputWord], b.words[outputWord]);
                }

                const auto input = probe(5);
                const auto x = runSplit(*computed, input, {c.block, 37, 8}, c.block);
                const auto y = runSplit(*ran, input, {c.block, 37, 8}, c.block);
                EXPECT_TRUE(sameBits(x, y)) << "first difference at " << firstDifference(x, y);
                a2::kernels::force(nullptr);
            }
        }
}

TEST(A2History, PrewarmFromAnyStateSettlesAsSilenceWould)
{
    // A prewarm asked of a model that has run audio (and of one whose steady
    // count is already saturated) leaves what running the silence leaves.
    const json file = modelJson("GreatRiverNormal48.nam");
    for (int channels : {3, 8})
        for (bool settledFirst : {false, true})
        {
            SCOPED_TRACE("C=" + std::to_string(channels) + (settledFirst ? " settled first" : " after noise"));
            auto computed = submodel(file, channels);
            auto ran = submodel(file, channels);
            for (auto* m : {computed.get(), ran.get()})
            {
                m->Reset(48000, 256);
                runSplit(*m, settledFirst ? std::vector<float>(8000, 0.0f) : loudNoise(5000, 3), {256}, 256);
            }
            computed->prewarm();
            ran->DSP::prewarm();
            const auto input = probe(9);
            EXPECT_TRUE(sameBits(runSplit(*computed, input, {256, 40}, 256), runSplit(*ran, input, {256, 40}, 256)));
        }
}

TEST(A2History, BoundStorageAnswersAsOwnStorage)
{
    const json file = modelJson("Ssl4000Normal48.nam");
    auto own = submodel(file, 8);
    auto bound = submodel(file, 8);
    own->ResetAndPrewarm(48000, 136);
    ASSERT_EQ(own->GetExternalHistoryFloats(), 0u) << "a model with its own history asks for none";

    ASSERT_TRUE(bound->SetExternalHistory(true));
    bound->ResetAndPrewarm(48000, 136);
    const std::size_t floats = bound->GetExternalHistoryFloats();
    ASSERT_GT(floats, 0u);

    // Unbound, it refuses to run rather than touch memory it does not have.
    std::vector<float> one(1, 0.0f), sink(1);
    float* in = one.data();
    float* out = sink.data();
    EXPECT_THROW(bound->process(&in, &out, 1), std::logic_error);

    // Storage full of another model's past: bound and restored, the model
    // answers as a freshly prewarmed one, and keeps doing so.
    Block first(floats, 0.37f);
    {
        ScopedRealtimeCheck check;
        bound->BindExternalHistory(first.start());
        bound->RestorePrewarmedState();
        EXPECT_TRUE(check.counts().clean());
    }
    const auto input = probe(17);
    EXPECT_TRUE(sameBits(runSplit(*bound, input, {136, 50}, 136), runSplit(*own, input, {136, 50}, 136)));

    // Moved to other storage mid-stream, with the old contents copied over,
    // it continues as if nothing happened.
    const auto more = loudNoise(2000, 4);
    Block second(floats, -1.0f);
    std::memcpy(second.start(), first.start(), floats * sizeof(float));
    bound->BindExternalHistory(second.start());
    std::fill(first.data.begin(), first.data.end(), 5.0f);
    EXPECT_TRUE(sameBits(runSplit(*bound, more, {136}, 136), runSplit(*own, more, {136}, 136)));

    // A new block size changes the layout: the model is unbound again.
    bound->Reset(48000, 72);
    EXPECT_THROW(bound->process(&in, &out, 1), std::logic_error);
    EXPECT_LT(bound->GetExternalHistoryFloats(), floats);

    // Back to its own storage, in its idle state.
    ASSERT_TRUE(bound->SetExternalHistory(false));
    EXPECT_EQ(bound->GetExternalHistoryFloats(), 0u);
    own->Reset(48000, 72);
    EXPECT_TRUE(sameBits(runSplit(*bound, input, {72}, 72), runSplit(*own, input, {72}, 72)));
}

TEST(A2History, StateTakenOutOfOneModelPrewarmsAnother)
{
    const json file = modelJson("RozuraZurNeve1073Atomic96A2.nam");
    for (int channels : {3, 8})
    {
        SCOPED_TRACE("C=" + std::to_string(channels));
        auto source = submodel(file, channels);
        source->ResetAndPrewarm(96000, 264);
        nam::PrewarmedState state;
        ASSERT_TRUE(source->ExportPrewarmedState(state));

        // Another model of the same file, reset without prewarm, with its
        // history elsewhere: it takes the state instead of computing it.
        auto taker = source->Clone();
        ASSERT_NE(taker, nullptr);
        ASSERT_TRUE(taker->SetExternalHistory(true));
        taker->Reset(96000, 264);
        Block storage(taker->GetExternalHistoryFloats(), 0.0f);
        taker->BindExternalHistory(storage.start());
        ASSERT_TRUE(taker->ImportPrewarmedState(state));
        const auto input = probe(23);
        EXPECT_TRUE(sameBits(runSplit(*taker, input, {264}, 264), runSplit(*source, input, {264}, 264)));

        // A state made for another block size does not fit.
        auto other = source->Clone();
        other->Reset(96000, 128);
        EXPECT_FALSE(other->ImportPrewarmedState(state));
        nam::PrewarmedState damaged = state;
        damaged.words.pop_back();
        EXPECT_FALSE(source->ImportPrewarmedState(damaged));
    }
}

TEST(A2History, ClonesShareTheirWeightsAndAnswerAlike)
{
    linkArchitectures();
    const json file = modelJson("FocusriteRed1Normal48.nam");
    auto original = nam::get_dsp(file);
    original->SetLoudness(-12.5);
    original->SetInputLevel(4.1);
    auto clone = original->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetLoudness(), -12.5);
    EXPECT_EQ(clone->GetInputLevel(), original->GetInputLevel());
    EXPECT_FALSE(clone->HasOutputLevel());
    EXPECT_EQ(clone->GetExpectedSampleRate(), 48000.0);

    auto& a = dynamic_cast<nam::container::ContainerModel&>(*original);
    auto& b = dynamic_cast<nam::container::ContainerModel&>(*clone);
    EXPECT_EQ(b.GetActiveIndex(), a.GetActiveIndex());
    auto& fastA = dynamic_cast<a2::A2FastModel<8>&>(a.GetSubmodel(1));
    auto& fastB = dynamic_cast<a2::A2FastModel<8>&>(b.GetSubmodel(1));
    EXPECT_TRUE(fastA.SharesWeightsWith(fastB));

    for (auto* m : {original.get(), clone.get()})
        m->ResetAndPrewarm(48000, 512);
    const auto input = probe(31);
    EXPECT_TRUE(sameBits(runSplit(*original, input, {512}, 512), runSplit(*clone, input, {512}, 512)));

    // New weights for one copy leave the other's alone.
    fastB.set_weights_(randomWeights(8, 99));
    EXPECT_FALSE(fastA.SharesWeightsWith(fastB));
    fastA.ResetAndPrewarm(48000, 512);
    fastB.ResetAndPrewarm(48000, 512);
    EXPECT_FALSE(sameBits(runSplit(fastA, input, {512}, 512), runSplit(fastB, input, {512}, 512)));

    // A stream that fails half-way keeps the weights the model had.
    auto fresh = submodel(file, 3);
    auto keep = fresh->Clone();
    auto& fast3 = dynamic_cast<a2::A2FastModel<3>&>(*fresh);
    EXPECT_THROW(fast3.set_weights_(std::vector<float>(10, 1.0f)), std::runtime_error);
    EXPECT_TRUE(fast3.SharesWeightsWith(dynamic_cast<a2::A2FastModel<3>&>(*keep)));
}

TEST(A2History, ContainerPassesHistoryAndStateToItsActiveSubmodel)
{
    linkArchitectures();
    auto model = nam::get_dsp(modelJson("ADesignsP1Normal48.nam"));
    auto& container = dynamic_cast<nam::container::ContainerModel&>(*model);
    ASSERT_TRUE(model->SetExternalHistory(true));
    model->SetPrewarmOnReset(true);
    model->Reset(48000, 136);
    const std::size_t full = model->GetExternalHistoryFloats();
    EXPECT_EQ(full, container.GetSubmodel(1).GetExternalHistoryFloats());

    nam::PrewarmedState state;
    ASSERT_TRUE(model->ExportPrewarmedState(state));
    ASSERT_FALSE(state.words.empty());
    EXPECT_EQ(state.words.front(), 1u) << "the state names the submodel it belongs to";

    // The small submodel: its own layout, and the full one's state does not fit.
    dynamic_cast<nam::SlimmableModel&>(*model).SetSlimmableSize(0.0);
    EXPECT_EQ(container.GetActiveIndex(), 0u);
    EXPECT_LT(model->GetExternalHistoryFloats(), full);
    EXPECT_FALSE(model->ImportPrewarmedState(state));

    Block storage(model->GetExternalHistoryFloats(), 0.0f);
    model->BindExternalHistory(storage.start());
    model->RestorePrewarmedState();
    auto reference = nam::get_dsp(modelJson("ADesignsP1Normal48.nam"));
    dynamic_cast<nam::SlimmableModel&>(*reference).SetSlimmableSize(0.0);
    reference->ResetAndPrewarm(48000, 136);
    const auto input = probe(41);
    EXPECT_TRUE(sameBits(runSplit(*model, input, {136}, 136), runSplit(*reference, input, {136}, 136)));
}
