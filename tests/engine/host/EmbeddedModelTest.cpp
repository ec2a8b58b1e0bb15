// The model host with the embedded model files: what users hear.

#include "ModelResources.h"
#include "RunInBlocks.h"
#include "host/ModelTextParser.h"
#include "host/PreampNamModel.h"
#include "host/PreampQualityModel.h"
#include "nam/get_dsp.h"
#include "support/RealtimeCheck.h"
#include "support/SmallStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using rezazu::PreampNamModel;
using rezazu::PreampQualityModel;

namespace
{
// The two names go with different model rates: the tests prepare the first at 48000 and the second
// at 96000, and a mismatched rate makes prepare fail.
constexpr const char* normalName = "Api512Normal48.nam";
constexpr const char* highName = "RozuraZurApi512Atomic96A2.nam";

// A missing name is a non-fatal failure here, so the test goes on with an empty span. The span is
// a view of the model text, not a copy made here.
std::span<const char> text(const char* name)
{
    auto t = rezazu::resources::findModel(name);
    EXPECT_FALSE(t.empty()) << name;
    return t;
}

// A rising sweep: the phase 2π(110 + 900t)t gives a momentary frequency of 110 + 1800t Hz, so
// 20000 samples at 48 kHz end near 860 Hz. The gain ramps up over the first 50 ms (20t reaches 1
// at t = 0.05) to avoid a step at the start, then stays at 0.6.
std::vector<float> testSignal(std::size_t length, double rate)
{
    std::vector<float> x(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;
        x[i] = (float) (0.6 * std::sin(2.0 * 3.141592653589793 * (110.0 + 900.0 * t) * t) * std::min(1.0, 20.0 * t));
    }
    return x;
}

// Stereo, the right channel's output.
std::vector<float> run(PreampNamModel& m, const std::vector<float>& input, int block)
{
    return rezazu::test::runInBlocks(m, input, block, 2, 1);
}
} // namespace

TEST(EmbeddedModels, OutputIsTheSameWhateverTheHostBlockSize)
{
    struct Case
    {
        const char* name;
        double host, modelRate;
    };
    // Host and model rate differ by two ratios in the first two cases and are equal in the third,
    // so the comparison covers processing with and without rate conversion.
    for (const Case c : {Case{normalName, 44100, 48000}, Case{highName, 48000, 96000}, Case{normalName, 48000, 48000}})
    {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.host));
        const auto t = text(c.name);
        const auto input = testSignal(20000, c.host);
        std::vector<std::vector<float>> outputs;
        // The first length, 4096, gives the reference output that the other three are compared
        // with.
        for (const int block : {4096, 128, 61, 1000})
        {
            // A fresh model for each block length, so that no filter or converter state carries
            // over from the run before.
            PreampNamModel m;
            ASSERT_TRUE(m.prepare(c.host, block, t.data(), t.size(), "Api", c.modelRate, 1)) << m.getLastError();
            ASSERT_TRUE(m.centreIdleOutput(0));
            outputs.push_back(run(m, input, block));
        }
        float peak = 0.0f;
        for (float y : outputs[0])
        {
            // Must come before the max: std::max(peak, y) keeps peak when y is NaN, so a NaN would
            // otherwise leave no trace in the peak.
            ASSERT_TRUE(std::isfinite(y));
            peak = std::max(peak, std::abs(y));
        }
        // Without a lower bound, four silent outputs would agree with each other and pass.
        EXPECT_GT(peak, 0.05f);
        EXPECT_LT(peak, 20.0f);
        // The tolerance grows with the signal: a peak of 1 allows a difference of 2e-5. Exact
        // equality is not required between block lengths.
        for (std::size_t k = 1; k < outputs.size(); ++k)
            for (std::size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR(outputs[k][i], outputs[0][i], 1e-5f * (1.0f + peak)) << "block variant " << k << " @" << i;
    }
}

TEST(EmbeddedModels, CentredModelsTurnSilenceIntoExactSilence)
{
    // Digital silence in, digital silence out: with and without rate
    // conversion, in every slot, whatever the host block size (the 8-channel
    // models see chunks that are not multiples of 8 at 44.1 kHz and with odd
    // host blocks).
    struct Pair
    {
        const char* high;
        const char* normal;
    };
    for (const Pair pair :
         {Pair{highName, normalName}, Pair{"RozuraZurTransformerAtomic96A2.nam", "TransformerNormal48.nam"}})
        for (const double host : {44100.0, 48000.0, 96000.0})
            for (const int block : {256, 441, 100})
            {
                PreampQualityModel q;
                const auto high = text(pair.high);
                const auto normal = text(pair.normal);
                ASSERT_TRUE(q.prepare(host, block, high.data(), high.size(), normal.data(), normal.size(), "Api", true))
                    << q.lastError();
                for (int slot = 0; slot < 3; ++slot)
                {
                    juce::AudioBuffer<float> buffer(2, block);
                    float worst = 0.0f;
                    // The cast applies before the division, so this is a whole number of blocks in
                    // 0.3 s: 13230 / 441 = 30 at 44.1 kHz, and 14400 / 256 = 56 at 48 kHz, with
                    // the remainder dropped.
                    for (int b = 0; b < (int) (0.3 * host) / block; ++b)
                    {
                        // Processing is in place, so the buffer holds the last block's output;
                        // without clearing it, that output would become the next input.
                        buffer.clear();
                        ASSERT_TRUE(q.slots[(std::size_t) slot].processInPlace(buffer, 2));
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < block; ++i)
                                worst = std::max(worst, std::abs(buffer.getSample(c, i)));
                    }
                    // Compared with exactly zero, with no tolerance, so even a tiny constant
                    // offset left in the output fails.
                    EXPECT_EQ(worst, 0.0f) << pair.normal << " host " << host << " block " << block << " slot " << slot;
                }
            }
}

TEST(EmbeddedModels, EveryCharacterPreparesAtThePreLatencies)
{
    const char* characters[] = {"Api512",        "Neve1073",   "ADesignsP1", "Electrodyne2501",
                                "FocusriteRed1", "GreatRiver", "Ssl4000",    "Transformer"};
    for (const char* character : characters)
    {
        // Both resource names come from the one character name: "Api512" gives
        // "RozuraZurApi512Atomic96A2.nam" and "Api512Normal48.nam". The temporary string lives
        // until the end of the statement, long enough for the lookup.
        const auto high = text(("RozuraZur" + std::string(character) + "Atomic96A2.nam").c_str());
        const auto normal = text((std::string(character) + "Normal48.nam").c_str());
        PreampQualityModel q;
        ASSERT_TRUE(q.prepare(48000, 512, high.data(), high.size(), normal.data(), normal.size(), character, false))
            << character << ": " << q.lastError();
        // Every character must give the same figures: slot 1 is delayed by the full reported
        // latency of 53 samples (about 1.1 ms at 48 kHz) and slot 2 not at all.
        EXPECT_EQ(q.latency, 53);
        EXPECT_EQ(q.alignDelays[1].getDelay(), 53.0f);
        EXPECT_EQ(q.alignDelays[2].getDelay(), 0.0f);
    }
}

TEST(EmbeddedModels, DamagedModelTextsFailCleanly)
{
    const auto good = text(normalName);
    const std::string original(good.data(), good.size());
    std::vector<std::string> damaged;
    damaged.push_back(original.substr(0, original.size() - 10)); // cut short
    damaged.push_back(original.substr(0, original.size() / 3));  // cut in the weights
    std::string flipped = original;
    flipped[flipped.size() / 2] = '}'; // broken structure
    damaged.push_back(flipped);
    std::string noWeights = original;
    const auto w = noWeights.find("\"weights\"");
    ASSERT_NE(w, std::string::npos);
    // Both keys are 9 characters with their quotes, so the length and everything after the key
    // stay as they were; only the lookup of the key can fail.
    noWeights.replace(w, 9, "\"weightz\""); // key renamed
    damaged.push_back(noWeights);
    std::string zeros(original.size(), '\0');
    damaged.push_back(zeros);

    for (std::size_t i = 0; i < damaged.size(); ++i)
    {
        PreampNamModel m;
        EXPECT_FALSE(m.prepare(48000, 256, damaged[i].data(), damaged[i].size(), "Api", 48000, 1)) << i;
        EXPECT_TRUE(m.getLastError().isNotEmpty()) << i;
        EXPECT_FALSE(m.isReady());
    }

    // The file declares 48 kHz: asking for the HIGH rate fails with the rate message.
    PreampNamModel m;
    // The text itself is intact, so only the rate argument can cause this failure. The label
    // passed in, "Api 512c", must appear at the start of the message.
    EXPECT_FALSE(m.prepare(48000, 256, good.data(), good.size(), "Api 512c", 96000, 1));
    EXPECT_EQ(m.getLastError(), "Api 512c A2 model rate does not match its prepared rate.");
}

TEST(EmbeddedModels, HostileModelTextsFailCleanlyOnASmallStack)
{
    // A host may load plug-ins on a thread with a small stack. A weight of
    // 1e38 loaded and made the output infinite; text nested 70,000 deep
    // overflowed the stack. Both now leave the model not ready with the
    // model error, and text nested at the limit still loads there.
    const auto good = text(normalName);
    const std::string original(good.data(), good.size());
    const auto weights = original.find("\"weights\":[");
    ASSERT_NE(weights, std::string::npos);
    // Index just past the opening bracket. The range from here to the first comma is the first
    // weight, which is swapped for 1e38: still finite as a float, so it has to be refused for its
    // size.
    const auto first = weights + std::string("\"weights\":[").size();
    const auto comma = original.find(',', first);
    std::string hugeWeight = original;
    hugeWeight.replace(first, comma - first, "1e38");
    const auto close = original.rfind('}');
    // Adds one more key before the root object's closing brace and closes the object again. A
    // depth of 3 adds "note": [[[]]], leaving the rest of the model valid.
    const auto nested = [&](int depth)
    {
        return original.substr(0, close) + ", \"note\": " + std::string((std::size_t) depth, '[') +
               std::string((std::size_t) depth, ']') + "}";
    };
    // The root object is itself one level, so limit minus one brackets reach exactly the limit.
    const std::string atLimit = nested(rezazu::maxModelTextDepth - 1);
    const std::string deep = nested(70000);

    // The texts are built beforehand and captured by reference, so the small stack carries only
    // the loading and its checks.
    rezazu::test::runOnSmallStack(
        256 * 1024,
        [&]
        {
            const std::pair<const std::string*, std::string> refused[] = {{&hugeWeight, nam::absurdWeightMessage},
                                                                          {&deep, rezazu::depthMessage}};
            for (const auto& [damaged, message] : refused)
            {
                PreampNamModel m;
                EXPECT_FALSE(m.prepare(48000, 256, damaged->data(), damaged->size(), "Api", 48000, 1));
                EXPECT_EQ(m.getLastError(), juce::String(message));
                EXPECT_FALSE(m.isReady());
            }
            // Loading at the limit on the same stack shows that the depth limit is low enough for
            // 256 KiB, not just that deeper text is refused.
            PreampNamModel m;
            EXPECT_TRUE(m.prepare(48000, 256, atLimit.data(), atLimit.size(), "Api", 48000, 1)) << m.getLastError();
        });
}

TEST(EmbeddedModels, StereoProcessingNeitherAllocatesNorLocks)
{
    const auto high = text(highName);
    const auto normal = text(normalName);
    for (const double host : {48000.0, 44100.0})
    {
        PreampQualityModel q;
        ASSERT_TRUE(q.prepare(host, 512, high.data(), high.size(), normal.data(), normal.size(), "Api", true));
        juce::AudioBuffer<float> buffer(2, 512);
        const auto signal = testSignal(512, host);
        // Created after the model, buffer and signal, whose set-up allocates, so that only the
        // processing loop is counted.
        rezazu::test::ScopedRealtimeCheck check;
        for (int b = 0; b < 20; ++b)
            for (int slot = 0; slot < 3; ++slot)
            {
                // A view of the buffer's own memory, made shorter for each slot: 512, 475 and 438
                // samples. Blocks below the prepared maximum are thereby covered too.
                juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, 512 - 37 * slot);
                for (int c = 0; c < 2; ++c)
                    view.copyFrom(c, 0, signal.data(), view.getNumSamples());
                EXPECT_TRUE(q.slots[(std::size_t) slot].processInPlace(view, 2));
            }
        EXPECT_TRUE(check.counts().clean())
            << check.counts().allocations << " allocations, " << check.counts().locks << " locks";
    }
}
