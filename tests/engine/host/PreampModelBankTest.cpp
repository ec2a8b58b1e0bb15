// The PRE's model bank: eight characters' NORMAL and HIGH models sharing
// history storage per quality slot. The output must be, to the last bit,
// what the same bank gives with every model keeping storage of its own, and
// what plain quality sets with every model kept prepared give when run as
// the PRE runs them (a character's set restored when it is switched to).

#include "host/PreampModelBank.h"
#include "ModelResources.h"
#include "host/PreampQualityModel.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using rezazu::PreampModelBank;
using rezazu::PreampQualityModel;

namespace
{
constexpr int characters = 8;

bool prepareCharacter(PreampModelBank& bank, int character, double rate, int block)
{
    const auto files = rezazu::resources::preCharacterModelFiles()[(std::size_t) character];
    const auto high = rezazu::resources::findModel(files.high);
    const auto normal = rezazu::resources::findModel(files.normal);
    return bank.prepareSet(character, rate, block, high.data(), high.size(), normal.data(), normal.size(),
                           std::string(files.normal), false);
}

void prepareAll(PreampModelBank& bank, double rate, int block)
{
    for (int c = 0; c < characters; ++c)
        ASSERT_TRUE(prepareCharacter(bank, c, rate, block)) << bank.set(c).lastError();
}

/** One stretch of a session: which character plays in which quality, offline
    or in real time; whether the neural path runs at all (it rests in ECO);
    whether processing resumes after a pause when it starts. A step with
    another character than the one before is a character switch. */
struct Step
{
    int character;
    int quality;
    double seconds;
    bool offline = false;
    bool runs = true;
    bool pauseFirst = false;
};

/** What the session calls: the block operation, the character switch (the
    character's models start afresh) and the resume after a pause. */
struct Player
{
    std::function<bool(int character, juce::AudioBuffer<float>&, int channels, int n, int quality, bool offline)> run;
    std::function<void(int character)> switchTo;
    std::function<void(int character)> pause;
};

Player bankPlayer(PreampModelBank& bank)
{
    return {[&bank](int character, juce::AudioBuffer<float>& b, int channels, int n, int quality, bool offline)
            { return bank.process(character, b, channels, n, quality, offline); },
            [&bank](int character) { bank.restartSet(character); }, [&bank](int) { bank.restoreIdleState(); }};
}

/** Plain quality sets, every model kept prepared, run as the PRE runs them:
    the reference for what the bank must give. Without restarts, a character
    switched to resumes with what it played the last time. */
struct PlainSets
{
    std::array<PreampQualityModel, characters> sets;
    bool restartOnSwitch = true;

    void prepare(double rate, int block)
    {
        for (int c = 0; c < characters; ++c)
        {
            const auto files = rezazu::resources::preCharacterModelFiles()[(std::size_t) c];
            const auto high = rezazu::resources::findModel(files.high);
            const auto normal = rezazu::resources::findModel(files.normal);
            ASSERT_TRUE(sets[(std::size_t) c].prepare(rate, block, high.data(), high.size(), normal.data(),
                                                      normal.size(), "plain", false));
        }
    }

    static void through(PreampQualityModel::AlignDelay& delay, juce::AudioBuffer<float>& b, int channels)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                delay.pushSample(ch, b.getSample(ch, i));
                b.setSample(ch, i, delay.popSample(ch));
            }
    }

    bool run(int character, juce::AudioBuffer<float>& buffer, int nc, int n, int quality, bool offline)
    {
        auto& s = sets[(std::size_t) character];
        const int length = s.history.getNumSamples();
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), nc, n);
        juce::AudioBuffer<float> pending(s.pendingBuffer.getArrayOfWritePointers(), nc, n);
        const int slot = std::max(quality, 1);
        if (s.activeSlot < 0)
            s.activeSlot = s.pendingSlot = slot;
        else if (!offline || slot == s.activeSlot)
        {
            const bool fading = s.pendingSlot != s.activeSlot && s.fadePos > 0;
            if (slot != s.pendingSlot && !fading)
            {
                s.pendingSlot = slot;
                s.pendingCountdown = length;
                s.fadePos = 0;
            }
            if (s.pendingSlot != s.activeSlot)
                for (int ch = 0; ch < nc; ++ch)
                    pending.copyFrom(ch, 0, block, ch, 0, n);
        }
        else
        {
            for (int done = 0; done < length; done += std::min(s.maxBlock, length - done))
            {
                const int chunk = std::min(s.maxBlock, length - done);
                juce::AudioBuffer<float> prime(s.primeBuffer.getArrayOfWritePointers(), 2, chunk);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < chunk; ++i)
                        prime.setSample(ch, i, s.history.getSample(ch, (s.historyWritePos + done + i) % length));
                if (!s.slots[(std::size_t) slot].processInPlace(prime, 2))
                    return false;
                through(s.alignDelays[(std::size_t) slot], prime, 2);
            }
            s.activeSlot = s.pendingSlot = slot;
            s.pendingCountdown = s.fadePos = 0;
        }
        for (int i = 0; i < n; ++i, s.historyWritePos = (s.historyWritePos + 1) % length)
            for (int ch = 0; ch < 2; ++ch)
                s.history.setSample(ch, s.historyWritePos, ch < nc ? block.getSample(ch, i) : 0.0f);
        if (!s.slots[(std::size_t) s.activeSlot].processInPlace(block, nc))
            return false;
        through(s.alignDelays[(std::size_t) s.activeSlot], block, nc);
        if (s.pendingSlot != s.activeSlot)
        {
            if (!s.slots[(std::size_t) s.pendingSlot].processInPlace(pending, nc))
                return false;
            through(s.alignDelays[(std::size_t) s.pendingSlot], pending, nc);
            for (int i = 0; i < n; ++i)
            {
                if (s.pendingCountdown > 0)
                {
                    --s.pendingCountdown;
                    continue;
                }
                ++s.fadePos;
                const float f = std::clamp((float) s.fadePos / (float) s.fadeLength, 0.0f, 1.0f);
                for (int ch = 0; ch < nc; ++ch)
                    block.setSample(ch, i,
                                    block.getSample(ch, i) + (pending.getSample(ch, i) - block.getSample(ch, i)) * f);
            }
            if (s.fadePos >= s.fadeLength)
            {
                s.activeSlot = s.pendingSlot;
                s.fadePos = 0;
            }
        }
        return true;
    }

    Player player()
    {
        const auto restore = [this](int character) { sets[(std::size_t) character].restoreIdleState(); };
        return {[this](int character, juce::AudioBuffer<float>& b, int channels, int n, int quality, bool offline)
                { return run(character, b, channels, n, quality, offline); },
                [this, restore](int character)
                {
                    if (restartOnSwitch)
                        restore(character);
                },
                restore};
    }
};

/** Stereo programme (the channels differ), with a silent stretch that lets
    the models settle and take their steady shortcut. */
float programme(int channel, long i, double rate)
{
    const double t = (double) i / rate;
    if (t > 0.9 && t < 1.35)
        return 0.0f;
    const auto hash = (std::uint32_t)(i * 2654435761u + (std::uint32_t) channel * 40503u);
    return (float) (0.45 * std::sin(2.0 * 3.141592653589793 * (70.0 + 110.0 * channel + 500.0 * t) * t) +
                    0.08 * ((double) (hash >> 8) / 16777216.0 - 0.5));
}

/** Plays the steps in host blocks taken from the pattern in turn, in
    buffer; appends every processed sample of every channel to out when given
    (blocks in which the path rests come out as they went in). False when a
    block was refused or came out not finite. */
bool play(const Player& player, const std::vector<Step>& steps, double rate, const std::vector<int>& blocks,
          int channels, juce::AudioBuffer<float>& buffer, std::vector<float>* out)
{
    bool good = true;
    long at = 0;
    std::size_t which = 0;
    int character = steps.empty() ? -1 : steps.front().character;
    for (const auto& step : steps)
    {
        if (step.character != character)
            player.switchTo(step.character);
        character = step.character;
        if (step.pauseFirst)
            player.pause(step.character);
        const long end = at + (long) std::lround(step.seconds * rate);
        while (at < end)
        {
            const int n = (int) std::min<long>(blocks[which++ % blocks.size()], end - at);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i, programme(ch, at + i, rate));
            if (step.runs)
                good = player.run(step.character, buffer, channels, n, step.quality, step.offline) && good;
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < channels; ++ch)
                {
                    good = good && std::isfinite(buffer.getSample(ch, i));
                    if (out != nullptr)
                        out->push_back(buffer.getSample(ch, i));
                }
            at += n;
        }
    }
    return good;
}

std::vector<float> play(const Player& player, const std::vector<Step>& steps, double rate,
                        const std::vector<int>& blocks, int channels)
{
    juce::AudioBuffer<float> buffer(channels, *std::max_element(blocks.begin(), blocks.end()));
    std::vector<float> out;
    EXPECT_TRUE(play(player, steps, rate, blocks, channels, buffer, &out));
    return out;
}

long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return (long) i;
    return a.size() == b.size() ? -1 : (long) std::min(a.size(), b.size());
}

constexpr int N = 1, H = 2;

// Characters return, quality changes in real time and offline (also right
// after a switch, and back before the crossfade), the path rests and
// resumes, a switch away and back while it rests, pauses.
const std::vector<Step> returningSession{
    {0, N, 0.30},
    {3, N, 0.25},
    {0, N, 0.25},
    {5, H, 0.30},
    {5, N, 0.12},
    {5, H, 0.35},
    {0, H, 0.15},
    {1, N, 0.10, true},
    {1, H, 0.20, true},
    {1, N, 0.10, true},
    {6, N, 0.10},
    {6, N, 0.10, false, false},
    {6, N, 0.15},
    {6, N, 0.15, false, true, true},
    {2, H, 0.05, true},
    {3, N, 0.10, false},
    {3, H, 0.25},
    {3, N, 0.30},
    {3, H, 0.05, false, false},
    {4, H, 0.05, false, false},
    {3, H, 0.20},
    {2, N, 0.20},
};

// Every character played for the first time when it starts, crossfades that
// run their 200 ms, offline switches, the path resting, a pause: here even
// plain sets that never restart a character give the same output.
const std::vector<Step> firstPlaySession{
    {0, N, 0.30},
    {3, N, 0.30},
    {3, H, 0.45},
    {3, N, 0.45},
    {4, N, 0.10, true},
    {4, H, 0.25, true},
    {4, N, 0.25, true},
    {7, N, 0.20},
    {7, N, 0.20, false, false},
    {7, N, 0.20},
    {7, H, 0.30, false, true, true},
};
} // namespace

TEST(PreampModelBank, SharedStorageAnswersExactlyAsEveryModelKeptPrepared)
{
    struct Case
    {
        double rate;
        int prepared;
        std::vector<int> blocks;
        int channels;
        const std::vector<Step>* steps;
        bool withoutRestarts; // plain sets that never restart a character agree too
    };
    const Case cases[] = {
        {48000, 512, {512}, 2, &returningSession, false},
        {44100, 441, {37, 441, 128}, 2, &returningSession, false},
        {96000, 1024, {1000, 17}, 1, &returningSession, false},
        {48000, 256, {256, 100}, 2, &firstPlaySession, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string((int) c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                     (c.withoutRestarts ? "first plays" : "returning"));
        PreampModelBank shared(characters, true), own(characters, false);
        prepareAll(shared, c.rate, c.prepared);
        prepareAll(own, c.rate, c.prepared);
        ASSERT_GT(shared.storageFloats(), 0u);
        ASSERT_EQ(own.storageFloats(), 0u);

        const auto a = play(bankPlayer(shared), *c.steps, c.rate, c.blocks, c.channels);
        const auto b = play(bankPlayer(own), *c.steps, c.rate, c.blocks, c.channels);
        EXPECT_EQ(firstDifference(a, b), -1) << "against the bank with storage of its own";

        PlainSets plain;
        plain.prepare(c.rate, c.prepared);
        plain.restartOnSwitch = !c.withoutRestarts;
        const auto p = play(plain.player(), *c.steps, c.rate, c.blocks, c.channels);
        EXPECT_EQ(firstDifference(a, p), -1) << "against plain quality sets";
    }
}

TEST(PreampModelBank, AReturningCharacterStartsAsFreshlyPrepared)
{
    // Plain sets would resume the character with what it played before;
    // the bank starts it from its idle state, as the first character after
    // preparation starts.
    const std::vector<Step> before{{2, H, 0.30}, {5, N, 0.20}};
    const Step returned{2, H, 0.40};
    PreampModelBank bank(characters);
    prepareAll(bank, 48000, 512);
    auto all = before;
    all.push_back(returned);
    const auto session = play(bankPlayer(bank), all, 48000, {512}, 2);

    // The same stretch of programme on a fresh bank: the programme depends
    // on the absolute sample, so it is played after the same stretches with
    // the path resting.
    PreampModelBank fresh(characters);
    prepareAll(fresh, 48000, 512);
    auto resting = before;
    for (auto& step : resting)
        step.runs = false;
    resting.push_back(returned);
    const auto alone = play(bankPlayer(fresh), resting, 48000, {512}, 2);
    const std::size_t from = (std::size_t) std::lround(0.5 * 48000) * 2;
    EXPECT_EQ(firstDifference(std::vector<float>(session.begin() + (long) from, session.end()),
                              std::vector<float>(alone.begin() + (long) from, alone.end())),
              -1);

    PlainSets plain;
    plain.prepare(48000, 512);
    plain.restartOnSwitch = false;
    const auto resumed = play(plain.player(), all, 48000, {512}, 2);
    float largest = 0.0f;
    for (std::size_t i = from; i < session.size(); ++i)
        largest = std::max(largest, std::abs(session[i] - resumed[i]));
    EXPECT_GT(largest, 1.0e-6f) << "plain sets resume with the old history (what the bank avoids)";
}

TEST(PreampModelBank, StorageIsForTheModelsThatRunAndTheSameAtEveryHostBlock)
{
    std::size_t at128 = 0;
    for (const int block : {128, 512, 4096})
    {
        PreampModelBank bank(characters);
        prepareAll(bank, 48000, block);
        const std::size_t floats = bank.storageFloats();
        if (block == 128)
            at128 = floats;
        EXPECT_EQ(floats, at128) << "block " << block;
        // One NORMAL and one HIGH model, stereo: well under the sixteen
        // models' history.
        std::size_t everyModel = 0;
        for (int c = 0; c < characters; ++c)
            for (int slot : {1, 2})
                everyModel += bank.set(c).slots[(std::size_t) slot].getHistoryFloats();
        EXPECT_LT(floats, everyModel / 6) << "block " << block;

        // Only the playing character's models are bound.
        juce::AudioBuffer<float> buffer(2, block);
        buffer.clear();
        ASSERT_TRUE(bank.process(4, buffer, 2, block, H, false));
        for (int c = 0; c < characters; ++c)
            EXPECT_EQ(bank.set(c).slots[2].hasHistory(), c == 4) << "character " << c;
    }
}

TEST(PreampModelBank, BlocksItCannotRunAreRefusedUntouched)
{
    PreampModelBank bank(characters);
    prepareAll(bank, 48000, 256);
    // A character whose model text is damaged stays unready.
    const std::string damaged = "{\"version\": \"0.7.0\"";
    EXPECT_FALSE(bank.prepareSet(6, 48000, 256, damaged.data(), damaged.size(), damaged.data(), damaged.size(),
                                 "damaged", false));
    EXPECT_FALSE(bank.prepareSet(8, 48000, 256, damaged.data(), damaged.size(), damaged.data(), damaged.size(),
                                 "outside", false));

    juce::AudioBuffer<float> buffer(2, 300);
    juce::AudioBuffer<float> mono(1, 256);
    struct Case
    {
        const char* what;
        int character;
        juce::AudioBuffer<float>* b;
        int channels;
        int n;
    };
    const Case cases[] = {
        {"character below range", -1, &buffer, 2, 256},
        {"character above range", 8, &buffer, 2, 256},
        {"failed character", 6, &buffer, 2, 256},
        {"empty block", 1, &buffer, 2, 0},
        {"more than prepared", 1, &buffer, 2, 257},
        {"more than the buffer holds", 1, &mono, 1, 257},
        {"no channels", 1, &buffer, 0, 256},
    };
    for (const auto& c : cases)
    {
        for (int ch = 0; ch < c.b->getNumChannels(); ++ch)
            for (int i = 0; i < c.b->getNumSamples(); ++i)
                c.b->setSample(ch, i, 0.25f + 0.001f * (float) i);
        EXPECT_FALSE(bank.process(c.character, *c.b, c.channels, c.n, N, false)) << c.what;
        EXPECT_EQ(c.b->getSample(0, 100), 0.25f + 0.1f) << c.what;
        EXPECT_EQ(bank.playingSet(), -1) << c.what;
    }
    EXPECT_TRUE(bank.process(1, mono, 2, 256, N, false)) << "a mono buffer runs one channel";
}

TEST(PreampModelBank, PlayingNeitherAllocatesNorLocks)
{
    PreampModelBank bank(characters);
    prepareAll(bank, 44100, 512);
    const std::vector<Step> steps{{0, N, 0.05},       {5, H, 0.25},       {5, N, 0.30},
                                  {2, N, 0.05, true}, {2, H, 0.05, true}, {7, N, 0.05, false, true, true},
                                  {0, H, 0.05}};
    juce::AudioBuffer<float> buffer(2, 512);
    const Player player = bankPlayer(bank);
    const std::vector<int> blocks{512, 77};
    rezazu::test::ScopedRealtimeCheck check;
    EXPECT_TRUE(play(player, steps, 44100, blocks, 2, buffer, nullptr));
    EXPECT_TRUE(check.counts().clean()) << check.counts().allocations << " allocations, " << check.counts().locks
                                        << " locks";
}
