// The sixteen embedded model files as the processors load them: slimmable
// containers of a 3- and an 8-channel fast A2 model at 48 or 96 kHz.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "A2Reference.h"
#include "TestModels.h"
#include "nam/container/container.h"
#include "nam/get_dsp.h"
#include "nam/wavenet/a2_fast/a2_fast_model.h"
#include "support/RealtimeCheck.h"

namespace
{
using namespace rezazu::test;
using nam::container::ContainerModel;
using nam::wavenet::a2_fast::A2FastModel;

// Takes the expected rate from the file name, independently of the sample_rate inside the file, so
// the two can be compared. It looks for "96" anywhere in the name, so a name that contains it for
// another reason would be taken for a 96 kHz file.
bool is96(const std::string& name)
{
    return name.find("96") != std::string::npos;
}

// Loads an embedded file and hands it over as its container type, or returns null when the loaded
// model is something else. In that case model still owns the object and destroys it.
std::unique_ptr<ContainerModel> loadContainer(const std::string& name)
{
    linkArchitectures();
    auto model = nam::get_dsp(modelJson(name));
    auto* container = dynamic_cast<ContainerModel*>(model.get());
    if (container == nullptr)
        return nullptr;
    // Ownership is given up only after the cast has succeeded, and the next line takes it over, so
    // the object has one owner.
    model.release();
    return std::unique_ptr<ContainerModel>(container);
}

TEST(ModelFiles, AllSixteenAreEmbedded)
{
    std::set<std::string> embedded;
    for (auto name : rezazu::resources::modelNames())
        embedded.insert(std::string(name));
    for (const char* name : modelFileNames())
        EXPECT_TRUE(embedded.count(name)) << name;
    // An unknown or empty name gives an empty result and no error, so callers have to check for
    // it.
    EXPECT_TRUE(rezazu::resources::findModel("NoSuchModel.nam").empty());
    EXPECT_TRUE(rezazu::resources::findModel("").empty());
}

TEST(ModelFiles, EachLoadsAsContainerOfTwoFastModels)
{
    for (const char* name : modelFileNames())
    {
        SCOPED_TRACE(name);
        const json file = modelJson(name);
        EXPECT_EQ(file["version"], "0.7.0");
        EXPECT_EQ(file["architecture"], "SlimmableContainer");
        EXPECT_TRUE(file["weights"].empty());
        EXPECT_TRUE(file["sample_rate"].is_number_integer());
        // The order of the submodels matters: the first has 3 channels and the second 8, and the
        // size selection below relies on it.
        for (size_t i = 0; i < 2; ++i)
        {
            const json& sub = file["config"]["submodels"][i]["model"];
            int channels = 0;
            EXPECT_TRUE(nam::wavenet::a2_fast::is_a2_shape(sub["config"], &channels));
            EXPECT_EQ(channels, i == 0 ? 3 : 8);
            EXPECT_EQ(sub["weights"].size(), i == 0 ? 1871u : 12146u);
        }

        auto model = loadContainer(name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetExpectedSampleRate(), is96(name) ? 96000 : 48000);
        EXPECT_EQ(model->GetNumSubmodels(), 2u);
        // The single breakpoint belongs to the upper side: 0.25 selects the 3-channel model, while
        // exactly 0.5 already selects the 8-channel one.
        EXPECT_EQ(model->GetSlimmableSizeBreakpoints(), std::vector<double> {0.5});

        const int prewarm = is96(name) ? 12648 : 6346;
        EXPECT_EQ(model->GetPrewarmSamples(), prewarm);
        model->SetSlimmableSize(0.25);
        EXPECT_NE(dynamic_cast<A2FastModel<3>*>(&model->GetSubmodel(model->GetActiveIndex())), nullptr);
        // The prewarm length must stay the same after switching to the small model, so it depends
        // on the file's rate and not on the chosen size.
        EXPECT_EQ(model->GetPrewarmSamples(), prewarm);
        model->SetSlimmableSize(0.5);
        EXPECT_NE(dynamic_cast<A2FastModel<8>*>(&model->GetSubmodel(model->GetActiveIndex())), nullptr);
    }
}

TEST(ModelFiles, ContainerOutputMatchesGoldenAtBothSizes)
{
    const auto input = goldenInput();
    for (const char* name : {"TransformerNormal48.nam", "RozuraZurTransformerAtomic96A2.nam"})
        for (double size : {0.0, 1.0})
        {
            auto model = loadContainer(name);
            // Prewarm off and the size chosen before Reset, so the run starts without a prewarm
            // and with the right submodel active.
            model->SetPrewarmOnReset(false);
            model->SetSlimmableSize(size);
            model->Reset(model->GetExpectedSampleRate(), 256);
            std::vector<float> in(input), out(input.size());
            // Each pass hands over a full block of 256, so the length of the golden input has to
            // be a multiple of 256.
            for (size_t at = 0; at < in.size(); at += 256)
            {
                float* ip = in.data() + at;
                float* op = out.data() + at;
                model->process(&ip, &op, 256);
            }
            // The choice of golden data mirrors the container's breakpoint: size 0 is compared
            // with the 3-channel output and size 1 with the 8-channel one.
            EXPECT_LT(relativeError(out, goldenOutput(name, size < 0.5 ? 3 : 8)), 1e-5) << name << " " << size;
        }
}

TEST(ModelFiles, GoldenOutputsBelongToTheCommittedFiles)
{
    // The reference network recomputes the golden outputs from the embedded
    // weights, so a regenerated model file with stale golden data is caught.
    const auto input = goldenInput();
    for (const char* name : {"Neve1073Normal48.nam", "RozuraZurFocusriteRed1Atomic96A2.nam"})
        for (int channels : {3, 8})
        {
            // Held by value, so it does not depend on the lifetime of the document returned by
            // modelJson.
            const json sub = modelJson(name)["config"]["submodels"][channels == 3 ? 0 : 1]["model"];
            std::array<int, 23> dilations {};
            for (size_t i = 0; i < 23; ++i)
                dilations[i] = sub["config"]["layers"][0]["dilations"][i].get<int>();
            // The reference computes in double from the file's float weights, so its own rounding
            // is small and the limit can be 1e-6, ten times tighter than for the fast models
            // above.
            rezazu::reference::A2Reference<double> reference(rezazu::reference::A2Weights<double>::fromStream(
                channels, dilations, sub["weights"].get<std::vector<float>>()));
            std::vector<float> out(input.size());
            reference.process(input.data(), out.data(), (int) input.size());
            EXPECT_LT(relativeError(out, goldenOutput(name, channels)), 1e-6) << name << " C=" << channels;
        }
}

TEST(ModelFiles, CharactersDiffer)
{
    std::vector<std::vector<float>> outputs;
    // Kept in the order of modelFileNames, so that the indices below name the right files in a
    // failure.
    for (const char* name : modelFileNames())
        outputs.push_back(goldenOutput(name, 8));
    // Starting b after a compares each pair once and no file with itself; a model file stored
    // under two names would give an error near 0 and fail.
    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
            EXPECT_GT(relativeError(outputs[a], outputs[b]), 0.05) << modelFileNames()[a] << " vs "
                                                                   << modelFileNames()[b];
}

TEST(ModelFiles, SettledSilenceGivesSilenceAndLevelsStayBounded)
{
    for (const char* name : {"Api512Normal48.nam", "RozuraZurSsl4000Atomic96A2.nam", "Neve1073Normal48.nam"})
        for (double size : {0.0, 1.0})
        {
            SCOPED_TRACE(name);
            auto model = loadContainer(name);
            model->SetSlimmableSize(size);
            model->Reset(model->GetExpectedSampleRate(), 512); // prewarms
            // The output starts at 1, so a process call that writes nothing fails the silence
            // check below.
            std::vector<float> in(512, 0.0f), out(512, 1.0f);
            float* ip = in.data();
            float* op = out.data();
            {
                // The scope covers the process call and the reading of the counters; the buffers
                // are allocated before it, so their allocations are not counted.
                ScopedRealtimeCheck check;
                model->process(&ip, &op, 512);
                EXPECT_TRUE(check.counts().clean());
            }
            for (float v : out)
                EXPECT_LT(std::abs(v), 1e-3f);

            // A half-scale sine: finite, bounded, near the file's level (the
            // networks sit 5.5 to 12.7 dB below unity, see StandInLevelsTest).
            const double rate = model->GetExpectedSampleRate();
            double inEnergy = 0, outEnergy = 0;
            for (int block = 0; block < 40; ++block)
            {
                // The phase comes from the running sample index block * 512 + i, so the sine
                // continues across blocks without a jump.
                for (int i = 0; i < 512; ++i)
                    in[(size_t) i] = 0.5f * (float) std::sin(2.0 * M_PI * 220.0 * (block * 512 + i) / rate);
                model->process(&ip, &op, 512);
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE(std::isfinite(out[(size_t) i]));
                    ASSERT_LT(std::abs(out[(size_t) i]), 8.0f);
                    // The first 20 blocks, 10240 samples, are left out of the energies, so the
                    // change from silence to the sine does not affect the measured level.
                    if (block >= 20)
                    {
                        inEnergy += (double) in[(size_t) i] * in[(size_t) i];
                        outEnergy += (double) out[(size_t) i] * out[(size_t) i];
                    }
                }
            }
            // Both sums cover the same samples, so the count cancels and this is the ratio of the
            // RMS levels. The limits 0.2 and 5 are about -14 and +14 dB; the lowest level named
            // above, -12.7 dB, is about 0.23 and just inside.
            const double gain = std::sqrt(outEnergy / inEnergy);
            EXPECT_GT(gain, 0.2);
            EXPECT_LT(gain, 5.0);
        }
}
} // namespace
