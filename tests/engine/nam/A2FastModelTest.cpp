// The fast A2 model against the golden outputs of the stand-in model files
// and against the straightforward reference network: block splits, buffer
// growth, reset, the steady-input shortcut, both kernel sets, and a quiet
// audio path; every kernel set this machine can run, the AVX-512 one also
// through its emulated build.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "A2Reference.h"
#include "TestModels.h"
#include "nam/get_dsp.h"
#include "nam/simd_support.h"
#include "nam/wavenet/a2_fast/a2_fast_model.h"
#include "nam/wavenet/a2_fast/kernels.h"
#include "support/RealtimeCheck.h"

namespace
{
using namespace rezazu::test;
using nam::wavenet::a2_fast::A2FastModel;
namespace kernels = nam::wavenet::a2_fast::kernels;

/** The C-channel submodel of an embedded file, built through the loader. */
std::unique_ptr<nam::DSP> loadSubmodel(const std::string& fileName, int channels, bool prewarm = false)
{
    linkArchitectures();
    const json file = modelJson(fileName);
    // Submodel 0 has three channels and submodel 1 eight; any value of channels other than 3 picks
    // the second.
    const json& sub = file["config"]["submodels"][channels == 3 ? 0 : 1]["model"];
    nam::DspLoadOptions options;
    // The flag is given twice: here for the load, and again on the finished model so that later
    // Reset calls follow it as well.
    options.prewarm_on_reset = prewarm;
    auto model = nam::get_dsp(sub, options);
    model->SetPrewarmOnReset(prewarm);
    return model;
}

// Cycles through blockSizes until the input is used up and cuts the last block to what remains:
// 600 samples with {256, 17} run as 256, 17, 256 and 71. The list must not be empty and needs a
// positive size. There is no Reset here, so the model's history carries in from earlier calls and
// out to later ones; callers reset first when they need a fresh start.
std::vector<float> runInBlocks(nam::DSP& model, const std::vector<float>& input, const std::vector<int>& blockSizes)
{
    // Copied because process takes pointers to non-const samples.
    std::vector<float> in(input), out(input.size(), 0.0f);
    size_t at = 0, which = 0;
    while (at < in.size())
    {
        const int n = (int) std::min<size_t>((size_t) blockSizes[which++ % blockSizes.size()], in.size() - at);
        float* ip = in.data() + at;
        float* op = out.data() + at;
        model.process(&ip, &op, n);
        at += (size_t) n;
    }
    return out;
}

/** Random block lengths drawn from the listed sizes. */
std::vector<int> randomSplit(std::uint32_t seed)
{
    // The largest length is 520, so callers reset with a buffer of 520; a longer block than that
    // would make the model grow and drop its history in mid-run.
    const int sizes[] = {1, 7, 64, 129, 300, 520};
    std::mt19937 random(seed);
    std::vector<int> split;
    for (int i = 0; i < 200; ++i)
        split.push_back(sizes[random() % 6]);
    return split;
}

struct GoldenCase
{
    const char* file;
    int channels;
};

class A2Golden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(A2Golden, MatchesGoldenForRandomBlockSplitsAndAfterResets)
{
    const auto [file, channels] = GetParam();
    const auto input = goldenInput();
    const auto golden = goldenOutput(file, channels);
    ASSERT_EQ(input.size(), golden.size());

    // Loaded without prewarm, because the golden outputs start from zero history.
    auto model = loadSubmodel(file, channels);
    model->Reset(model->GetExpectedSampleRate(), 520);
    for (std::uint32_t seed = 1; seed <= 3; ++seed)
    {
        // Resets for each seed, so the run must not show any trace of the one before it; the same
        // seed gives the same split on every run.
        model->Reset(model->GetExpectedSampleRate(), 520);
        EXPECT_LT(relativeError(runInBlocks(*model, input, randomSplit(seed)), golden), 1e-5) << "seed " << seed;
    }

    // A new buffer size starts from empty history, whatever ran before.
    for (int size : {1, 7, 64, 129, 300, 1032})
    {
        // No Reset between sizes: this call alone has to empty the history, both when the buffer
        // shrinks from 520 to 1 and when it grows to 1032.
        model->SetMaxBufferSize(size);
        EXPECT_LT(relativeError(runInBlocks(*model, input, {size}), golden), 1e-5) << "size " << size;
    }
}

INSTANTIATE_TEST_SUITE_P(ModelFiles, A2Golden,
                         ::testing::Values(GoldenCase{"Api512Normal48.nam", 3}, GoldenCase{"Api512Normal48.nam", 8},
                                           GoldenCase{"RozuraZurNeve1073Atomic96A2.nam", 3},
                                           GoldenCase{"RozuraZurNeve1073Atomic96A2.nam", 8}));

TEST(A2FastModel, EveryModelFileMatchesItsGoldenOutputs)
{
    const auto input = goldenInput();
    for (const char* file : modelFileNames())
        for (int channels : {3, 8})
        {
            auto model = loadSubmodel(file, channels);
            model->Reset(model->GetExpectedSampleRate(), 512);
            const double error = relativeError(runInBlocks(*model, input, {512}), goldenOutput(file, channels));
            EXPECT_LT(error, 1e-5) << file << " C=" << channels;
            // Stores the measured error in the test report even when the check passes, so a slow
            // drift towards the limit can be seen.
            RecordProperty(std::string(file) + (channels == 3 ? ".c3" : ".c8"), std::to_string(error));
        }
}

/** A kernel set, whether this machine can run it, and how close to the
    double-precision golden data it must come. */
struct KernelCase
{
    const char* name;
    // Null when the kernels are not part of this build; the tests then skip the case.
    const kernels::Table* table;
    bool runs;
    double tolerance;
};

// The emulated set is marked as able to run everywhere, so only a null table skips it. The other
// AVX rows also ask the processor.
std::vector<KernelCase> kernelCases()
{
    // The portable kernels round every product before adding it (no fused
    // multiply-add), so they sit a little further from the golden data.
    return {{"portable", &kernels::portable(), true, 3e-5},
            {"avx2", kernels::avx2(), nam::simd::hasAvx2Fma(), 1e-5},
            {"avx512", kernels::avx512(), nam::simd::hasAvx512(), 1e-5},
            {"avx512-emulated", kernels::avx512Emulated(), true, 1e-5}};
}

// GoogleTest finds this by argument-dependent lookup and prints the kernel name in place of the
// raw bytes of the struct.
void PrintTo(const KernelCase& k, std::ostream* os)
{
    *os << k.name;
}

/** Forces one kernel set for the lifetime of the object. */
struct ForcedKernels
{
    // The choice is global to the process, so two of these must not overlap. The destructor passes
    // null to return to the automatic choice, and it also runs when an ASSERT leaves the test
    // early.
    explicit ForcedKernels(const kernels::Table* table) { kernels::force(table); }
    ~ForcedKernels() { kernels::force(nullptr); }
};

class A2Kernels : public ::testing::TestWithParam<KernelCase>
{
};

TEST_P(A2Kernels, MatchGoldenOutputsAndThePrewarmedReference)
{
    const KernelCase k = GetParam();
    if (k.table == nullptr || !k.runs)
        GTEST_SKIP() << k.name << " kernels are not built for, or cannot run on, this processor";
    // Must follow the skip above, since running instructions the processor lacks would end the
    // program. It stays in force for the whole test, so loading, resetting and processing all see
    // the same set.
    ForcedKernels forced(k.table);
    ASSERT_STREQ(kernels::active().name, k.name);

    // Golden data at both rates; block splits with every tail length.
    const auto input = goldenInput();
    for (const char* file : {"GreatRiverNormal48.nam", "RozuraZurNeve1073Atomic96A2.nam"})
        for (int channels : {3, 8})
        {
            auto model = loadSubmodel(file, channels);
            model->Reset(model->GetExpectedSampleRate(), 520);
            EXPECT_LT(relativeError(runInBlocks(*model, input, randomSplit(9)), goldenOutput(file, channels)),
                      k.tolerance)
                << file << " C=" << channels;
        }

    // Random weights after a prewarm, against the reference in double.
    for (int channels : {3, 8})
    {
        // Fixed seeds, 14 for three channels and 19 for eight, keep the weights the same from run
        // to run.
        const auto weights = randomWeights(channels, 11u + (unsigned) channels);
        rezazu::reference::A2Reference<double> reference(
            rezazu::reference::A2Weights<double>::fromStream(channels, nam::wavenet::a2_fast::kDilations, weights));
        auto model = nam::get_dsp(a2File(channels, false, weights));
        // This Reset prewarms the model on silence. The reference has no such step, so it is fed
        // prewarmSamples() zeros by hand below to reach the same state before the noise starts.
        model->Reset(48000, 256);
        std::vector<float> zeros((size_t) reference.prewarmSamples(), 0.0f), sink(zeros.size());
        reference.process(zeros.data(), sink.data(), (int) zeros.size());
        std::mt19937 random(6);
        std::normal_distribution<float> noise(0.0f, 0.4f);
        std::vector<float> in(2000), expected(2000);
        for (auto& v : in)
            v = noise(random);
        reference.process(in.data(), expected.data(), (int) in.size());
        // No block is longer than the 256 given to Reset, so the prewarmed history survives the
        // whole run.
        EXPECT_LT(relativeError(runInBlocks(*model, in, {256, 17, 1, 40, 15, 33}), expected), k.tolerance)
            << "C=" << channels;
    }
}

TEST_P(A2Kernels, OutputDoesNotDependOnTheBlockSplitToTheLastBit)
{
    const KernelCase k = GetParam();
    if (k.table == nullptr || !k.runs)
        GTEST_SKIP() << k.name << " kernels are not built for, or cannot run on, this processor";
    ForcedKernels forced(k.table);
    // Every frame is summed in one order whatever its place in a block, so
    // the model answers the same bits however the host cuts its input; a
    // settled model therefore answers silence with one constant value, the
    // value the model host measures to centre its output.
    const auto input = goldenInput();
    for (const char* file : {"TransformerNormal48.nam", "RozuraZurTransformerAtomic96A2.nam"})
        for (int channels : {3, 8})
        {
            SCOPED_TRACE(std::string(file) + " C=" + std::to_string(channels));
            auto model = loadSubmodel(file, channels);
            model->Reset(model->GetExpectedSampleRate(), 520);
            // The run in full blocks of 520 is the yardstick; each split below starts from a Reset
            // as this one did, so only the cutting differs.
            const auto whole = runInBlocks(*model, input, {520});
            for (const std::vector<int>& split :
                 {std::vector<int>{1}, std::vector<int>{3, 5, 13}, randomSplit(11), std::vector<int>{127, 1, 520}})
            {
                model->Reset(model->GetExpectedSampleRate(), 520);
                const auto output = runInBlocks(*model, input, split);
                ASSERT_EQ(output.size(), whole.size());
                // Exact comparison without tolerance; a NaN would fail too, since it never equals
                // itself.
                for (std::size_t i = 0; i < whole.size(); ++i)
                    ASSERT_EQ(output[i], whole[i]) << "split starting " << split[0] << " @" << i;
            }

            auto settled = loadSubmodel(file, channels, true);
            settled->Reset(settled->GetExpectedSampleRate(), 520);
            const std::vector<float> one(1, 0.0f);
            // With eight channels a block of one frame is not a multiple of 8, so the idle value
            // is computed and does not come from the steady-input shortcut.
            const float idle = runInBlocks(*settled, one, {1})[0];
            const std::vector<float> silence(4000, 0.0f);
            // The splits follow each other without a Reset, so the one idle value has to hold over
            // 12000 further silent frames.
            for (const std::vector<int>& split :
                 {std::vector<int>{500}, std::vector<int>{512}, std::vector<int>{7, 129, 1}})
                for (float y : runInBlocks(*settled, silence, split))
                    ASSERT_EQ(y, idle) << "silence split starting " << split[0];
        }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, A2Kernels, ::testing::ValuesIn(kernelCases()),
                         [](const auto& param)
                         {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "avx512-emulated" becomes "avx512_emulated".
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(A2FastModel, AutomaticChoiceIsTheWidestTheMachineRuns)
{
    // Holds only while no kernel set is forced, which is why ForcedKernels must always undo its
    // choice. The widest set is asked for first, because a processor with AVX-512 can pass the
    // AVX2 test as well.
    const char* expected = "portable";
#if defined(__x86_64__)
    if (nam::simd::hasAvx512())
        expected = "avx512";
    else if (nam::simd::hasAvx2Fma())
        expected = "avx2";
#elif defined(__aarch64__)
    expected = "neon";
#endif
    EXPECT_STREQ(kernels::active().name, expected);
}

TEST(A2FastModel, PrewarmedModelMatchesPrewarmedReference)
{
    for (bool rate96 : {false, true})
        for (int channels : {3, 8})
        {
            const auto weights = randomWeights(channels, 42u + (unsigned) channels);
            // The dilations must agree with the rate96 flag given to a2File below; otherwise model
            // and reference would be two different networks.
            const auto& dilations = rate96 ? nam::wavenet::a2_fast::kDilations96 : nam::wavenet::a2_fast::kDilations;
            rezazu::reference::A2Reference<double> reference(
                rezazu::reference::A2Weights<double>::fromStream(channels, dilations, weights));

            auto model = nam::get_dsp(a2File(channels, rate96, weights));
            model->Reset(rate96 ? 96000 : 48000, 256); // prewarms on silence
            std::vector<float> zeros((size_t) reference.prewarmSamples(), 0.0f), sink(zeros.size());
            reference.process(zeros.data(), sink.data(), (int) zeros.size());

            std::mt19937 random(5);
            std::normal_distribution<float> noise(0.0f, 0.4f);
            std::vector<float> input(3000), expected(3000);
            for (auto& v : input)
                v = noise(random);
            reference.process(input.data(), expected.data(), (int) input.size());
            EXPECT_LT(relativeError(runInBlocks(*model, input, {256, 100, 3}), expected), 1e-5)
                << "C=" << channels << " rate96=" << rate96;
        }
}

TEST(A2FastModel, PrewarmLengthAndSteadyShortcut)
{
    auto model8 = loadSubmodel("Api512Normal48.nam", 8, true);
    auto* fast8 = dynamic_cast<A2FastModel<8>*>(model8.get());
    ASSERT_NE(fast8, nullptr);
    EXPECT_EQ(fast8->GetPrewarmSamples(), 6346);

    // 13 blocks of 512 zeros: 6656 samples, counted up to prewarm + 1.
    fast8->Reset(48000, 512);
    EXPECT_EQ(fast8->GetSteadyCount(), 6347);

    std::vector<float> zeros(512, 0.0f), shortcut(512), computed(512);
    float* in = zeros.data();
    float* out = shortcut.data();
    fast8->process(&in, &out, 512);
    // The count was already at its cap, so one more silent block leaves it unchanged.
    EXPECT_EQ(fast8->GetSteadyCount(), 6347);

    // The shortcut answers what the full computation gives: compare with a
    // prewarmed model that is kept away from the shortcut by a non-multiple of 8.
    auto other = loadSubmodel("Api512Normal48.nam", 8, false);
    other->Reset(48000, 512);
    std::vector<float> longZeros(6346 + 600, 0.0f), longOut(longZeros.size());
    // 6946 zeros run as 13 blocks of 500 and one of 446, none a multiple of 8, so every output is
    // computed. The last one lies beyond the 6346 prewarm samples and is therefore settled.
    const auto settled = runInBlocks(*other, longZeros, {500});
    for (int i = 0; i < 512; ++i)
        EXPECT_NEAR(shortcut[(size_t) i], settled.back(), 1e-6f);

    // A block of 500 zeros (not a multiple of 8) is computed and restarts the count.
    std::vector<float> z500(500, 0.0f), o500(500);
    in = z500.data();
    out = o500.data();
    fast8->process(&in, &out, 500);
    EXPECT_EQ(fast8->GetSteadyCount(), 0);

    // For three channels the same block counts.
    auto model3 = loadSubmodel("Api512Normal48.nam", 3, true);
    auto* fast3 = dynamic_cast<A2FastModel<3>*>(model3.get());
    ASSERT_NE(fast3, nullptr);
    fast3->Reset(48000, 512);
    // Read before the block of 500, so the checks below show that the count was at its cap and
    // stayed there rather than climbing back.
    const int before = fast3->GetSteadyCount();
    in = z500.data();
    out = o500.data();
    fast3->process(&in, &out, 500);
    EXPECT_EQ(before, 6347);
    EXPECT_EQ(fast3->GetSteadyCount(), 6347);

    // A non-finite first sample is always computed and never counted.
    std::vector<float> nanBlock(64, std::numeric_limits<float>::quiet_NaN()), nanOut(64);
    in = nanBlock.data();
    out = nanOut.data();
    fast3->process(&in, &out, 64);
    EXPECT_EQ(fast3->GetSteadyCount(), 0);
}

TEST(A2FastModel, ZeroFramesAndFirstBlockWithoutReset)
{
    auto model = loadSubmodel("TransformerNormal48.nam", 8);
    std::vector<float> in(256, 0.25f), out(256, 7.0f);
    float* ip = in.data();
    float* op = out.data();
    // Zero frames must leave the output at 7.0 and must not size any buffer, so the maximum stays
    // 0 until the first real block.
    model->process(&ip, &op, 0);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(model->GetMaxBufferSize(), 0);

    // Never reset: the first block sizes the buffers and runs from zero history.
    const auto input = goldenInput();
    const auto golden = goldenOutput("TransformerNormal48.nam", 8);
    std::vector<float> first(input.begin(), input.begin() + 256), firstOut(256);
    ip = first.data();
    op = firstOut.data();
    model->process(&ip, &op, 256);
    EXPECT_EQ(model->GetMaxBufferSize(), 256);
    // The first 256 golden samples are enough to compare with, because no output depends on later
    // input.
    EXPECT_LT(relativeError(firstOut, std::vector<float>(golden.begin(), golden.begin() + 256)), 1e-5);

    // A longer block grows the storage and starts again from empty history.
    model->Reset(48000, 512);
    // Fills the history with a non-zero signal, so any of it left over after the growth would
    // spoil the match with the golden data.
    std::vector<float> noise(512, 0.3f), sink(512);
    ip = noise.data();
    op = sink.data();
    model->process(&ip, &op, 512);
    std::vector<float> big(input.begin(), input.begin() + 600), bigOut(600);
    ip = big.data();
    op = bigOut.data();
    // 600 frames exceed the 512 given to Reset, and no Reset comes in between, so process itself
    // has to enlarge the buffers.
    model->process(&ip, &op, 600);
    EXPECT_EQ(model->GetMaxBufferSize(), 600);
    EXPECT_LT(relativeError(bigOut, std::vector<float>(golden.begin(), golden.begin() + 600)), 1e-5);
}

TEST(A2FastModel, OneChangedSampleReachesNoFurtherThanThePrewarmLength)
{
    auto a = loadSubmodel("FocusriteRed1Normal48.nam", 3);
    auto b = loadSubmodel("FocusriteRed1Normal48.nam", 3);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> x(9000);
    for (auto& v : x)
        v = noise(random);
    auto y = x;
    // The inputs differ in this sample alone. Output 999 must still agree, since the network
    // cannot look ahead, while output 1000 must already differ.
    y[1000] += 0.5f;
    a->Reset(48000, 256);
    b->Reset(48000, 256);
    const auto outA = runInBlocks(*a, x, {256});
    const auto outB = runInBlocks(*b, y, {256});
    EXPECT_EQ(outA[999], outB[999]);
    EXPECT_NE(outA[1000], outB[1000]);
    // Sample 1000 may still be felt up to output 7346; from 7347 to the end both outputs must be
    // equal to the last bit.
    for (size_t i = 1000 + 6346 + 1; i < x.size(); ++i)
        ASSERT_EQ(outA[i], outB[i]) << i;
}

TEST(A2FastModel, HeadBiasAndScaleAlone)
{
    for (int channels : {3, 8})
    {
        std::vector<float> weights((size_t) nam::wavenet::a2_fast::weightCount(channels), 0.0f);
        // With all other weights zero the input of 0.7 has no effect, and these two give 2.0 * 0.5
        // = 1.0. The values are exact in binary, so the test can compare without tolerance.
        weights[weights.size() - 2] = 2.0f;
        weights[weights.size() - 1] = 0.5f;
        auto model = nam::get_dsp(a2File(channels, false, weights));
        model->Reset(48000, 64);
        std::vector<float> in(64, 0.7f), out(64, 0.0f);
        float* ip = in.data();
        float* op = out.data();
        model->process(&ip, &op, 64);
        for (float v : out)
            EXPECT_EQ(v, 1.0f);
    }
}

TEST(A2FastModel, ProcessingAllocatesNothingAndLocksNothing)
{
    for (int channels : {3, 8})
    {
        auto model = loadSubmodel("Ssl4000Normal48.nam", channels, true);
        model->Reset(48000, 520);
        std::vector<float> in(520), out(520);
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0.0f, 0.3f);
        for (auto& v : in)
            v = noise(random);
        float* ip = in.data();
        float* op = out.data();

        // Starts only after loading, Reset and the vectors, which are allowed to allocate. The
        // longest block below equals the 520 given to Reset, so no buffer has to grow under the
        // check.
        ScopedRealtimeCheck check;
        for (int n : {1, 7, 64, 129, 300, 520, 0})
            model->process(&ip, &op, n);
        std::fill(in.begin(), in.end(), 0.0f);
        // The first 13 blocks hold 6656 zeros and bring the steady count to its cap, which leaves
        // 27 blocks that can take the shortcut.
        for (int i = 0; i < 40; ++i)
            model->process(&ip, &op, 512); // silence, through the shortcut
        EXPECT_TRUE(check.counts().clean())
            << "allocations " << check.counts().allocations << ", locks " << check.counts().locks;
    }
}

TEST(A2FastModel, OutputStaysFiniteAndBoundedForHotInput)
{
    auto model = loadSubmodel("ADesignsP1Normal48.nam", 8, true);
    model->Reset(48000, 512);
    std::vector<float> in(48000);
    // One second at 48 kHz of a full-scale sine of about 382 Hz. No golden data is involved: the
    // limit of 20 below is a loose bound that catches runaway output, not a level the model should
    // reach.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin(0.05 * (double) i) * 1.0f;
    const auto out = runInBlocks(*model, in, {512});
    for (float v : out)
    {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LT(std::abs(v), 20.0f);
    }
}
} // namespace
