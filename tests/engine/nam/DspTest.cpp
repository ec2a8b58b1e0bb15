// The model interface: prewarm protocol, reset, the prewarm-on-reset default
// and flag, base processing and metadata.

#include <gtest/gtest.h>

#include <thread>

#include "FakeModels.h"
#include "nam/dsp.h"
#include "support/RealtimeCheck.h"

namespace
{
using rezazu::test::RecordingModel;

TEST(Dsp, PrewarmBlocksFollowTheBufferSize)
{
    struct Case
    {
        int prewarmSamples;
        int maxBufferSize; // 0: never set
        std::vector<int> expectedBlocks;
        int bufferSizeAfter;
    };
    // The number of blocks is the prewarm length divided by the buffer size, rounded up: 1024 /
    // 512 gives 2 and 1025 / 512 gives 3. Blocks are always full, so 5000 samples run as 8192. If
    // no size was ever set, prewarm chooses 4096 and the model keeps it.
    const Case cases[] = {
        {0, 512, {}, 512},
        {5000, 4096, {4096, 4096}, 4096},
        {100, 0, {4096}, 4096},
        {1024, 512, {512, 512}, 512},
        {1025, 512, {512, 512, 512}, 512},
    };
    for (const auto& c : cases)
    {
        RecordingModel model(c.prewarmSamples);
        if (c.maxBufferSize > 0)
            model.SetMaxBufferSize(c.maxBufferSize);
        model.prewarm();
        EXPECT_EQ(model.blockSizes, c.expectedBlocks) << c.prewarmSamples << " / " << c.maxBufferSize;
        EXPECT_EQ(model.GetMaxBufferSize(), c.bufferSizeAfter);
    }
}

TEST(Dsp, PrewarmOfLengthZeroAllocatesNothing)
{
    RecordingModel model(0);
    // Starts after the model is built, because the recorder's constructor reserves memory itself.
    rezazu::test::ScopedRealtimeCheck check;
    model.prewarm();
    EXPECT_EQ(check.counts().allocations, 0);
    EXPECT_TRUE(model.blockSizes.empty());
}

TEST(Dsp, ResetStoresRateAndPrewarmsWhenEnabled)
{
    RecordingModel model(1000);
    EXPECT_FALSE(model.HasExternalSampleRate());
    // The rate passed to the constructor is not the external rate; that one stays at -1.0 until a
    // Reset supplies it.
    EXPECT_EQ(model.GetExternalSampleRate(), -1.0);
    model.Reset(44100, 256);
    EXPECT_EQ(model.GetExternalSampleRate(), 44100);
    EXPECT_EQ(model.GetMaxBufferSize(), 256);
    // 1000 samples in blocks of 256 round up to 4 blocks.
    EXPECT_EQ(model.blockSizes.size(), 4u);

    model.blockSizes.clear();
    model.SetPrewarmOnReset(false);
    model.Reset(48000, 256);
    EXPECT_TRUE(model.blockSizes.empty());
}

TEST(Dsp, ResetAndPrewarmRestoresTheFlagAlsoWhenResetThrows)
{
    RecordingModel model(1000);
    model.SetPrewarmOnReset(false);
    // The flag is off, yet one block of 1000 frames runs, because this call prewarms regardless
    // and then puts the flag back.
    model.ResetAndPrewarm(48000, 1000);
    EXPECT_EQ(model.blockSizes.size(), 1u);
    EXPECT_FALSE(model.GetPrewarmOnReset());

    // The exception leaves through ResetAndPrewarm, so the flag has to be restored on that path
    // too.
    model.throwOnReset = true;
    EXPECT_THROW(model.ResetAndPrewarm(48000, 1000), std::runtime_error);
    EXPECT_FALSE(model.GetPrewarmOnReset());
}

TEST(Dsp, ScopedDefaultGovernsModelsBuiltInItsScopeOnThisThreadOnly)
{
    EXPECT_TRUE(nam::GetPrewarmOnResetDefault());
    {
        nam::ScopedPrewarmOnResetDefault off(false);
        {
            nam::ScopedPrewarmOnResetDefault on(true);
            EXPECT_TRUE(nam::GetPrewarmOnResetDefault());
        }
        // Leaving the inner scope brings back the value of the enclosing scope, false, and not the
        // initial default of true.
        EXPECT_FALSE(nam::GetPrewarmOnResetDefault());

        bool otherThreadDefault = false;
        // The default is kept per thread: the new thread sees true while this one is set to false.
        // The join comes before the result is read, so the two threads never touch it at once.
        std::thread([&] { otherThreadDefault = nam::GetPrewarmOnResetDefault(); }).join();
        EXPECT_TRUE(otherThreadDefault);

        // The model takes over the default when it is built, so its Reset does not prewarm. Its
        // own flag overrides that later, and 100 samples in blocks of 64 give 2 blocks.
        RecordingModel model(100);
        model.Reset(48000, 64);
        EXPECT_TRUE(model.blockSizes.empty());
        model.SetPrewarmOnReset(true);
        model.Reset(48000, 64);
        EXPECT_EQ(model.blockSizes.size(), 2u);
    }
    EXPECT_TRUE(nam::GetPrewarmOnResetDefault());
}

TEST(Dsp, BaseProcessCopiesAndZeroFills)
{
    nam::DSP model(1, 2, 48000);
    float in[4] = {1, 2, 3, 4};
    float out0[4] = {9, 9, 9, 9}, out1[4] = {9, 9, 9, 9};
    float* inputs[] = {in};
    float* outputs[] = {out0, out1};
    // Output 0 receives a copy of the input. Output 1 has no matching input and must be
    // overwritten with zeros, which the initial 9s make visible.
    model.process(inputs, outputs, 4);
    EXPECT_EQ(out0[3], 4.0f);
    EXPECT_EQ(out1[0], 0.0f);
    EXPECT_EQ(out1[3], 0.0f);

    out0[0] = 9;
    // Zero frames must write nothing, so the 9 stays.
    model.process(inputs, outputs, 0);
    EXPECT_EQ(out0[0], 9.0f);
    EXPECT_EQ(model.GetPrewarmSamples(), 0);
}

TEST(Dsp, ChannelCountsMustBePositive)
{
    for (auto [in, out] : {std::pair {0, 1}, std::pair {1, 0}, std::pair {-1, 1}})
    {
        try
        {
            nam::DSP model(in, out, 48000);
            ADD_FAILURE() << "built with " << in << " / " << out;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Channel counts must be positive");
        }
    }
}

TEST(Dsp, MetadataValues)
{
    nam::DSP model(1, 1, -1.0);
    try
    {
        (void) model.GetLoudness();
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Asked for loudness of a model that doesn't know how loud it is!");
    }
    model.SetLoudness(-18.5);
    EXPECT_EQ(model.GetLoudness(), -18.5);

    EXPECT_FALSE(model.HasInputLevel());
    // An unset level reads as 0.0 instead of throwing as loudness does, so HasInputLevel is needed
    // to tell it from a real level of 0.0.
    EXPECT_EQ(model.GetInputLevel(), 0.0);
    model.SetInputLevel(4.1);
    EXPECT_TRUE(model.HasInputLevel());
    // The level passes through a float, so 4.1 comes back as the nearest float and not as the
    // double 4.1.
    EXPECT_EQ(model.GetInputLevel(), (double) 4.1f);
    model.SetOutputLevel(-3.3);
    EXPECT_EQ(model.GetOutputLevel(), (double) -3.3f);
}
} // namespace
