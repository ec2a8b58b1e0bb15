/*
 * Feeds generated model texts to PreampNamModel and checks what comes back: latency, error
 * messages, output samples, and what the model itself was asked to do. A test prepares an object
 * for a host rate, block size and model rate, may centre its idle output, and then processes
 * buffers in place, either directly or through run. The generated texts set gain, offset and
 * failure behaviour, so most expected outputs are simple products such as 1 times 0.5. Builds,
 * resets and block sizes are read from testModelLog, which all tests share, so a test clears the
 * part it needs or compares against a count taken beforehand.
 */
#include "RunInBlocks.h"
#include "TestModels.h"

#include "host/ParsedModelCache.h"
#include "host/PreampNamModel.h"
#include "nam/dsp.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using rezazu::PreampNamModel;
using rezazu::test::testModelLog;
using rezazu::test::testModelText;

namespace
{
// Both texts use the default gain and offset, which pass a sample through unchanged; the latency
// test relies on that when it expects exactly 1 back.
const std::string identity48 = testModelText(48000);
const std::string identity96 = testModelText(96000);

// Any rate other than exactly 48000 selects the 96 kHz text, so callers must pass one of the two
// literal rates.
const std::string& identityFor(double modelRate)
{
    return modelRate == 48000.0 ? identity48 : identity96;
}

// The fixed name "Test" becomes the prefix of some error messages, which is why the expected texts
// below start with it. The same text serves both channels.
bool prepareText(PreampNamModel& m, double host, int block, const std::string& text, double modelRate,
                 double width = 1.0)
{
    return m.prepare(host, block, text.data(), text.size(), "Test", modelRate, width);
}

// Runs a mono signal through channel 0 in host blocks.
std::vector<float> run(PreampNamModel& m, const std::vector<float>& input, int block, int channels = 1)
{
    return rezazu::test::runInBlocks(m, input, block, channels);
}
} // namespace

TEST(PreampNamModel, ReportsTheLatencyAnImpulseActuallyTakes)
{
    struct Case
    {
        double host;
        int latency48, latency96;
    };
    // Latencies are in host samples, for a 48 kHz and a 96 kHz model. Equal rates need no
    // conversion and give 0, while equal ratios give equal delays: 96000 to 48000 and 192000 to
    // 96000 both take 105. A host at 48000.4 still counts as 48000 for the 48 kHz model. The -1
    // marks a pair that cannot be prepared.
    const Case cases[] = {
        {8000, 79, 79},   {22050, 80, 79}, {44100, 80, 80}, {47999, 79, 79},    {48000, 0, 53},
        {48000.4, 0, -1}, {88200, 97, 53}, {96000, 105, 0}, {192000, 209, 105}, {768000, 833, 417},
    };
    for (const auto& c : cases)
    {
        for (const double modelRate : {48000.0, 96000.0})
        {
            const int expected = modelRate == 48000.0 ? c.latency48 : c.latency96;
            // This skips 48000.4 with the 96 kHz model, whose refusal is checked in the next test.
            if (expected < 0)
                continue;
            SCOPED_TRACE(std::to_string(c.host) + " -> " + std::to_string(modelRate));
            PreampNamModel m;
            ASSERT_TRUE(prepareText(m, c.host, 256, identityFor(modelRate), modelRate)) << m.getLastError();
            EXPECT_EQ(m.getLatency(), expected);
            EXPECT_EQ(m.getUsesSrc(), expected != 0);
            EXPECT_TRUE(m.getLastError().isEmpty());

            // The input outlasts the delay, so the impulse comes out before the end. At 768000
            // with the 48 kHz model there are 833 + 1200 = 2033 samples and the peak is due at 50
            // + 833 = 883.
            std::vector<float> input((std::size_t) expected + 1200, 0.0f);
            input[50] = 1.0f;
            const auto out = run(m, input, 256);
            // The peak is sought by magnitude, so a negative extreme would be found as well.
            const auto peak =
                std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_EQ(peak - out.begin(), 50 + expected);
            if (expected == 0)
            {
                // Without rate conversion the impulse must come through exactly; with it, only the
                // position is checked, as the filter spreads the height over neighbouring samples.
                EXPECT_EQ(*peak, 1.0f);
            }
        }
    }
}

TEST(PreampNamModel, BadPreparationFailsWithAClearReasonAndAudioPassesUntouched)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string rate96As48 = testModelText(96000);
    const std::string stereoOut = testModelText(48000, 1.0f, 0.0f, 2);
    const std::string unsupported = []
    {
        // The replacement has the same five characters as the text it replaces, so only the
        // version changes and the rest of the JSON stays valid.
        auto t = testModelText(48000);
        return t.replace(t.find("0.7.0"), 5, "0.9.0");
    }();
    const std::string garbage = "\x01\x02 not a model \xff";
    const std::string truncated = identity48.substr(0, identity48.size() / 2);
    const std::string notAnObject = "[1, 2, 3]";
    const std::string unknownArchitecture = []
    {
        // Both names are 15 characters long, matching the count passed to replace.
        auto t = testModelText(48000);
        return t.replace(t.find("RezazuTestModel"), 15, "NoSuchNetwork00");
    }();
    const std::string throwing = testModelText(48000, 1.0f, 0.0f, 1, false, true);
    auto withRate = [](const std::string& rate)
    {
        // The key with its quotes and colon is 14 characters, so the offset lands on the value.
        // The value ends at the next comma or brace, so this works whether or not another member
        // follows. Passing "\"48000\"" therefore turns the number into a string.
        auto t = testModelText(48000);
        const auto at = t.find("\"sample_rate\":") + 14;
        return t.replace(at, t.find_first_of(",}", at) - at, rate);
    };
    const std::string hugeRate = withRate("1e300");
    const std::string textRate = withRate("\"48000\"");
    const std::string fractionalRate = withRate("48000.75");

    struct Case
    {
        const char* what;
        double host;
        const std::string* text;
        double modelRate, width;
        // Parser failures are matched only as non-empty, which keeps the test independent of the
        // JSON library's wording.
        std::string message; // empty: any non-empty text
    };
    const std::string badRate = "Invalid NAM preparation rate or width.";
    // Each row spoils one thing. The host limits are probed one step outside, at 7999 and 768001,
    // and the fractional rates fail only where conversion is needed: 48000.4 is refused for a 96
    // kHz model but accepted for a 48 kHz one.
    const Case cases[] = {
        {"host 7999", 7999, &identity48, 48000, 1, badRate},
        {"host 768001", 768001, &identity48, 48000, 1, badRate},
        {"host NaN", nan, &identity48, 48000, 1, badRate},
        {"host infinite", inf, &identity48, 48000, 1, badRate},
        {"host negative", -48000, &identity48, 48000, 1, badRate},
        {"model rate 44100", 48000, &identity48, 44100, 1, badRate},
        {"width 0.5", 48000, &identity48, 48000, 0.5, badRate},
        {"width NaN", 48000, &identity48, 48000, nan, badRate},
        {"width 2", 48000, &identity48, 48000, 2, badRate},
        {"fractional converted rate", 44100.5, &identity48, 48000, 1, "Invalid SRC sample rate"},
        {"fractional rate to 96k", 48000.4, &identity96, 96000, 1, "Invalid SRC sample rate"},
        {"rate mismatch", 48000, &rate96As48, 48000, 1, "Test A2 model rate does not match its prepared rate."},
        {"two outputs", 48000, &stereoOut, 48000, 1, "Test A2 model must be mono one-in/one-out."},
        {"unsupported version", 48000, &unsupported, 48000, 1, "Model config is an unsupported version 0.9.0."},
        {"garbage", 48000, &garbage, 48000, 1, ""},
        {"truncated", 48000, &truncated, 48000, 1, ""},
        {"not an object", 48000, &notAnObject, 48000, 1, ""},
        {"unknown architecture", 48000, &unknownArchitecture, 48000, 1,
         "No config parser registered for architecture: NoSuchNetwork00"},
        {"model throws on reset", 44100, &throwing, 48000, 1, "test model refuses to reset"},
        {"huge declared rate", 48000, &hugeRate, 48000, 1, "Test A2 model rate does not match its prepared rate."},
        {"declared rate is text", 48000, &textRate, 48000, 1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PreampNamModel m;
        // A model that worked before must be gone after the failure.
        ASSERT_TRUE(prepareText(m, 44100, 128, identity48, 48000));
        EXPECT_FALSE(m.prepare(c.host, 128, c.text->data(), c.text->size(), "Test", c.modelRate, c.width));
        EXPECT_FALSE(m.isReady());
        EXPECT_EQ(m.getLatency(), 0);
        EXPECT_EQ(m.getModel(0), nullptr);
        EXPECT_EQ(m.getModel(1), nullptr);
        if (c.message.empty())
            EXPECT_TRUE(m.getLastError().isNotEmpty());
        else
            EXPECT_EQ(m.getLastError().toStdString(), c.message);

        // A ramp makes a changed sample visible: index 63 holds 0.63 and must still hold it after
        // the refused call.
        juce::AudioBuffer<float> buffer(2, 64);
        for (int i = 0; i < 64; ++i)
            buffer.setSample(0, i, 0.01f * (float) i);
        EXPECT_FALSE(m.processInPlace(buffer, 2));
        EXPECT_EQ(buffer.getSample(0, 63), 0.63f);
        EXPECT_FALSE(m.centreIdleOutput(0));
    }

    PreampNamModel m;
    // A null pointer with a size and a valid pointer with size 0 are both reported as empty, under
    // the name the caller gave.
    EXPECT_FALSE(m.prepare(48000, 64, nullptr, 100, "Preamp 12", 48000, 1));
    EXPECT_EQ(m.getLastError(), "Preamp 12 embedded A2 model is empty.");
    EXPECT_FALSE(m.prepare(48000, 64, identity48.data(), 0, "Preamp 12", 48000, 1));
    EXPECT_EQ(m.getLastError(), "Preamp 12 embedded A2 model is empty.");
    // A valid left text is not enough; the missing right one fails the whole preparation.
    EXPECT_FALSE(m.prepareStereo(48000, 64, identity48.data(), identity48.size(), nullptr, 0, "Right", 48000, 1));
    EXPECT_EQ(m.getLastError(), "Right embedded A2 model is empty.");

    // Block sizes: converted rates accept up to 1,048,576 frames; the model
    // itself only ever sees sub-blocks, so a huge block costs no memory.
    EXPECT_FALSE(m.prepare(44100, 1048577, identity48.data(), identity48.size(), "Big", 48000, 1));
    EXPECT_EQ(m.getLastError(), "Invalid SRC maximum block size");
    EXPECT_TRUE(m.prepare(44100, 1048576, identity48.data(), identity48.size(), "Big", 48000, 1));
    EXPECT_EQ(m.getSubBlock(), PreampNamModel::chunkHostFrames);
    // A block size below 1 is raised to 1 instead of being refused.
    EXPECT_TRUE(m.prepare(48000, -5, identity48.data(), identity48.size(), "Small", 48000, 1));
    EXPECT_EQ(m.getMaxBlock(), 1);

    // A declared rate is read as a whole number.
    EXPECT_TRUE(m.prepare(48000, 64, fractionalRate.data(), fractionalRate.size(), "F", 48000, 1));

    // A good preparation afterwards works and clears the error.
    EXPECT_TRUE(prepareText(m, 48000, 64, identity48, 48000));
    EXPECT_TRUE(m.getLastError().isEmpty());
}

TEST(PreampNamModel, PreparingAgainWithTheSameTextKeepsTheModelsAndParsesNothing)
{
    const std::string text = testModelText(48000, 0.5f);
    PreampNamModel m;
    ASSERT_TRUE(prepareText(m, 44100, 256, text, 48000));
    nam::DSP* left = m.getModel(0);
    nam::DSP* right = m.getModel(1);
    ASSERT_NE(left, nullptr);
    EXPECT_NE(left, right) << "each channel has its own model";

    // Both counts are taken after the first preparation, so any growth must come from the nine
    // that follow. These vary host rate and block size but keep the text and model rate, which is
    // what allows reuse.
    const auto parses = rezazu::ParsedModelCache::parseCount();
    const int builds = testModelLog().builds;
    for (const double host : {44100.0, 48000.0, 96000.0})
        for (const int block : {256, 1024, 17})
        {
            ASSERT_TRUE(prepareText(m, host, block, text, 48000));
            EXPECT_EQ(m.getModel(0), left);
            EXPECT_EQ(m.getModel(1), right);
        }
    EXPECT_EQ(rezazu::ParsedModelCache::parseCount(), parses);
    EXPECT_EQ(testModelLog().builds, builds);

    // A model file that does not declare its rate is reused at the rate it was loaded for.
    const std::string undeclared = testModelText(0);
    ASSERT_TRUE(prepareText(m, 48000, 64, undeclared, 48000)) << m.getLastError();
    EXPECT_TRUE(prepareText(m, 48000, 128, undeclared, 48000)) << m.getLastError();
    // With no declared rate in the text, the kept model stays tied to the 48000 it was loaded for,
    // so asking for 96000 fails although the text is the same.
    EXPECT_FALSE(prepareText(m, 48000, 128, undeclared, 96000));
    EXPECT_EQ(m.getLastError(), "Reused NAM model has a different native rate.");

    // Another text rebuilds.
    ASSERT_TRUE(prepareText(m, 48000, 64, text, 48000));
    const std::string other = testModelText(48000, 0.25f);
    ASSERT_TRUE(prepareText(m, 48000, 64, other, 48000));
    juce::AudioBuffer<float> buffer(1, 4);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    ASSERT_TRUE(m.processInPlace(buffer, 1));
    // An impulse of 1 comes back as 0.25, the gain of the new text; a model kept from the previous
    // text would give 0.5.
    EXPECT_EQ(buffer.getSample(0, 0), 0.25f);
}

TEST(PreampNamModel, StereoTextsGiveEachChannelItsOwnModel)
{
    const std::string left = testModelText(48000, 0.5f);
    const std::string right = testModelText(48000, -2.0f);
    PreampNamModel m;
    // Opposite signs and different gains make swapped or shared channels show up at once: an input
    // of 1 must give 0.5 on the left and -2 on the right.
    ASSERT_TRUE(m.prepareStereo(48000, 32, left.data(), left.size(), right.data(), right.size(), "S", 48000, 1));
    juce::AudioBuffer<float> buffer(2, 32);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            buffer.setSample(c, i, 1.0f);
    ASSERT_TRUE(m.processInPlace(buffer, 2));
    EXPECT_EQ(buffer.getSample(0, 5), 0.5f);
    EXPECT_EQ(buffer.getSample(1, 5), -2.0f);
}

TEST(PreampNamModel, ProcessingRefusesOversizedBlocksAndCountsChannelsSafely)
{
    const std::string half = testModelText(48000, 0.5f);
    PreampNamModel m;
    ASSERT_TRUE(prepareText(m, 48000, 64, half, 48000));

    // One sample more than the 64 prepared is enough for a refusal, and the buffer must stay as it
    // was.
    juce::AudioBuffer<float> big(2, 65);
    big.clear();
    big.setSample(0, 3, 1.0f);
    EXPECT_FALSE(m.processInPlace(big, 2));
    EXPECT_EQ(big.getSample(0, 3), 1.0f);
    EXPECT_TRUE(m.isReady()) << "a refused block does not spoil the model";

    juce::AudioBuffer<float> mono(1, 64);
    mono.clear();
    mono.setSample(0, 3, 1.0f);
    // The channel count is limited to what the buffer has, so asking for 2 on a mono buffer
    // processes one.
    EXPECT_TRUE(m.processInPlace(mono, 2));
    EXPECT_EQ(mono.getSample(0, 3), 0.5f);

    juce::AudioBuffer<float> stereo(2, 64);
    stereo.clear();
    // The signal sits only in the second channel, which shows whether that channel was touched: it
    // stays 1 when one channel is requested and becomes 0.5 when 7 is cut down to 2.
    stereo.setSample(1, 3, 1.0f);
    EXPECT_FALSE(m.processInPlace(stereo, 0));
    EXPECT_FALSE(m.processInPlace(stereo, -3));
    EXPECT_TRUE(m.processInPlace(stereo, 1));
    EXPECT_EQ(stereo.getSample(1, 3), 1.0f) << "only the first channel was asked for";
    EXPECT_TRUE(m.processInPlace(stereo, 7));
    EXPECT_EQ(stereo.getSample(1, 3), 0.5f);

    juce::AudioBuffer<float> empty(2, 0);
    EXPECT_FALSE(m.processInPlace(empty, 2));

    // After reset the object needs a new preparation before it processes again.
    m.reset();
    EXPECT_FALSE(m.isReady());
    EXPECT_FALSE(m.processInPlace(stereo, 2));
}

TEST(PreampNamModel, CentredModelTurnsSilenceIntoSilence)
{
    // With silence at the input these models settle at their offsets, 0.25 and -0.125, both beyond
    // the 0.1 threshold used below.
    const std::string offset = testModelText(48000, 0.5f, 0.25f);
    const std::string offset96 = testModelText(96000, 0.5f, -0.125f);
    for (const double host : {48000.0, 44100.0, 96000.0})
    {
        for (const std::string* text : {&offset, &offset96})
        {
            const double modelRate = text == &offset ? 48000.0 : 96000.0;
            PreampNamModel m;
            ASSERT_TRUE(prepareText(m, host, 128, *text, modelRate));
            const std::vector<float> silence(2000, 0.0f);
            const auto raw = run(m, silence, 128, 2);
            EXPECT_GT(std::abs(raw.back()), 0.1f) << "the model idles away from 0";

            ASSERT_TRUE(prepareText(m, host, 128, *text, modelRate));
            // Centring comes after preparation and before the first block. The result must be
            // exactly 0 from the first sample on, with rate conversion too.
            ASSERT_TRUE(m.centreIdleOutput(0));
            for (float y : run(m, silence, 128, 2))
                ASSERT_EQ(y, 0.0f);
            // Signal still passes, scaled by the model's gain.
            const std::vector<float> ones(3000, 1.0f);
            // Only the last of 3000 samples is compared, once the conversion filter has settled.
            // The tolerance allows for its rounding.
            EXPECT_NEAR(run(m, ones, 128, 2).back(), 0.5f, 1e-5f);

            // A new preparation removes the centring.
            ASSERT_TRUE(prepareText(m, host, 128, *text, modelRate));
            EXPECT_GT(std::abs(run(m, silence, 128, 2).back()), 0.1f);
        }
    }

    // This model idles at NaN, so there is no finite value to centre on; the failed call also
    // discards the models, leaving the object unready.
    const std::string nanIdle = testModelText(48000, 1.0f, 0.0f, 1, true);
    PreampNamModel m;
    ASSERT_TRUE(prepareText(m, 48000, 64, nanIdle, 48000));
    EXPECT_FALSE(m.centreIdleOutput(0));
    EXPECT_EQ(m.getLastError(), "NAM zero-input output is not finite.");
    EXPECT_FALSE(m.isReady());
    EXPECT_EQ(m.getModel(0), nullptr);
}

TEST(PreampNamModel, ModelRunsInBoundedChunksWhateverTheHostBlock)
{
    const std::string text = testModelText(96000);
    struct Case
    {
        double host;
        int block, chunk;
    };
    // The expected chunks are in model frames and match at most 128 host frames, scaled by the
    // rate ratio and rounded up. For 44100, 128 * 96000 / 44100 is about 278.6, giving 279; for a
    // 64-frame block at 48000, 64 * 2 gives 128.
    for (const Case c : {Case{48000, 4096, 256}, Case{48000, 64, 128}, Case{44100, 2048, 279}, Case{96000, 4096, 128},
                         Case{192000, 512, 64}})
    {
        SCOPED_TRACE(std::to_string(c.host) + " block " + std::to_string(c.block));
        PreampNamModel m;
        testModelLog().resets.clear();
        ASSERT_TRUE(prepareText(m, c.host, c.block, text, 96000));
        EXPECT_EQ(m.getModelChunk(), c.chunk);
        ASSERT_FALSE(testModelLog().resets.empty());
        // The model is reset for 8 frames more than the chunk, so its buffers are larger than the
        // blocks checked below.
        EXPECT_EQ(testModelLog().resets.back().maxBuffer, c.chunk + 8);

        // Cleared after preparation, so that only blocks from the run below are measured.
        testModelLog().largestBlock = 0;
        std::vector<float> input((std::size_t) c.block * 3);
        // The uneven but repeatable signal makes a lost, repeated or shifted chunk visible in the
        // comparison.
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = (float) std::sin(0.001 * (double) (i * i % 100000));
        const auto big = run(m, input, c.block);
        EXPECT_LE(testModelLog().largestBlock, c.chunk);

        // Blocks of 100 split the same input at other places than the larger ones do, yet each
        // sample must be equal, so the model's state has to carry over chunk boundaries without a
        // trace.
        PreampNamModel small;
        ASSERT_TRUE(prepareText(small, c.host, 100, text, 96000));
        const auto reference = run(small, input, 100);
        EXPECT_EQ(m.getLatency(), small.getLatency());
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(big[i], reference[i]) << i;
    }
}

TEST(PreampNamModel, WidthIsSetWithoutPrewarmAndTheResetPrewarms)
{
    PreampNamModel m;
    // The log outlives each test, so old entries are removed before the preparation whose two
    // resets, one for each channel's model, are counted.
    auto& log = testModelLog();
    log.resets.clear();
    log.widthsSetWithPrewarm.clear();
    ASSERT_TRUE(prepareText(m, 44100, 128, identity48, 48000, 0.0));
    ASSERT_EQ(log.resets.size(), 2u);
    for (const auto& r : log.resets)
    {
        EXPECT_EQ(r.rate, 48000.0);
        EXPECT_TRUE(r.prewarm);
        // A width of 0 recorded at the reset proves that the width was set first, so the prewarm
        // already runs at the final width.
        EXPECT_EQ(r.width, 0.0);
    }
    ASSERT_EQ(log.widthsSetWithPrewarm.size(), 2u);
    // Prewarming is off while the width is set, which leaves it to the reset that follows.
    EXPECT_EQ(log.widthsSetWithPrewarm[0], "off");
}

TEST(PreampNamModel, ProcessingNeitherAllocatesNorLocks)
{
    const std::string text = testModelText(48000, 0.5f, 0.1f);
    for (const double host : {48000.0, 44100.0})
    {
        PreampNamModel m;
        ASSERT_TRUE(prepareText(m, host, 512, text, 48000));
        ASSERT_TRUE(m.centreIdleOutput(0));
        juce::AudioBuffer<float> buffer(2, 512);
        buffer.clear();
        // The buffers are created before the check starts, so their own allocations are not
        // counted.
        juce::AudioBuffer<float> big(2, 600);
        rezazu::test::ScopedRealtimeCheck check;
        // The view borrows the samples of the larger buffer, with lengths falling from 512 to 413.
        // Each pass processes the previous output again, as the buffer is not refilled.
        for (int i = 0; i < 100; ++i)
        {
            // A view of the first 512 - i samples: the host's block sizes vary.
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, 512 - i);
            EXPECT_TRUE(m.processInPlace(view, 2));
        }
        // The refusal of 600 samples, above the 512 prepared, is inside the check too, so it must
        // not allocate or lock either.
        EXPECT_FALSE(m.processInPlace(big, 2));
        EXPECT_TRUE(check.counts().clean()) << check.counts().allocations << " allocations";
    }
}
