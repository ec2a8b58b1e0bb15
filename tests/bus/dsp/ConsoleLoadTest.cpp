// Console load: the 10 ms frame analysis, programme activity and effective
// load, the character smoother, and the mix-link amount from the console's
// supply telemetry (one test on a real region file in a private folder).
#include "bus/dsp/ConsoleLoad.h"
#include "bus/dsp/MixLinkAmount.h"
#include "console/MillisecondClock.h"
#include "console/SharedRegion.h"
#include "console/SharedTelemetry.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

using rezazu::bus::ConsoleLoad;

namespace
{
/** Runs one sub-block through the four per-block steps; returns the effective load. */
float step(ConsoleLoad& stage, const std::vector<float>& left, const std::vector<float>& right, float load,
           float rawLink = 0.0f, int offset = 0, int n = -1)
{
    if (n < 0)
        n = (int) left.size();
    stage.analyseInput(left.data() + offset, right.data() + offset, n);
    stage.setLink(rawLink, n);
    const float effective = stage.updateActivity(load);
    stage.smoothCharacter(0.0f, n);
    return effective;
}
} // namespace

TEST(ConsoleLoad, FrameLengthAndCoefficientsFollowTheRate)
{
    struct Case
    {
        double fs;
        int frame;
    };
    const Case cases[] = { { 44100, 441 }, { 48000, 480 }, { 96000, 960 }, { 22050, 221 },
                           { 8000, 80 },   { 192000, 1920 }, { NAN, 480 }, { -5, 80 } };
    for (const auto& c : cases)
    {
        ConsoleLoad stage;
        stage.prepare(c.fs, 0.0f);
        EXPECT_EQ(stage.frameLength(), c.frame) << c.fs;
        EXPECT_EQ(stage.samplesLeftInFrame(), c.frame) << c.fs;
    }
    // At 44.1 kHz the frame rate is exactly 100 per second.
    ConsoleLoad stage;
    stage.prepare(44100.0, 0.0f);
    EXPECT_FLOAT_EQ(stage.riseCoefficient(), (float) std::exp(-1.0 / 5.5));
    EXPECT_FLOAT_EQ(stage.fallCoefficient(), (float) std::exp(-1.0 / 62.0));
    EXPECT_FLOAT_EQ(stage.lowBandCoefficient(), std::exp(-2.0f * 3.14159265f * 140.0f / 44100.0f));
    stage.prepare(22050.0, 0.0f);
    EXPECT_FLOAT_EQ(stage.riseCoefficient(), (float) std::exp(-1.0 / (22050.0 / 221.0 * 0.055)));
}

// Full-scale DC: loud (a = 1), all low band (b = 1), crest 1 (c = 0), so the
// target is 0.68 + 0.2 = 0.88 and the activity rises by the rise coefficient
// per frame. The effective load of a sub-block uses the activity from before
// the frame that ends in it.
TEST(ConsoleLoad, ActivityRisesTowardsTheFrameTargetOneFrameLate)
{
    ConsoleLoad stage;
    stage.prepare(48000.0, 0.0f);
    const std::vector<float> dc(480, 1.0f);
    const float rise = stage.riseCoefficient();
    float expected = 0.0f;
    for (int frame = 0; frame < 40; ++frame)
    {
        const float effective = step(stage, dc, dc, 0.5f);
        EXPECT_NEAR(effective, 0.5f * (0.22f + 0.78f * expected), 1e-5f) << frame;
        expected = 0.88f + (expected - 0.88f) * rise;
        EXPECT_NEAR(stage.activity(), expected, 1e-5f) << frame;
        EXPECT_EQ(stage.frameFill(), 0);
    }
    EXPECT_NEAR(stage.activity(), 0.88f, 1e-3f);
}

// Digital silence drives the target to 0 (no link): the activity falls by the
// fall coefficient every frame and the effective load tends to 0.22 x load.
TEST(ConsoleLoad, SilenceDecaysByTheFallCoefficient)
{
    ConsoleLoad stage;
    stage.prepare(44100.0, 0.0f);
    const std::vector<float> dc(441, 1.0f), silence(441, 0.0f);
    for (int i = 0; i < 100; ++i)
        step(stage, dc, dc, 1.0f);
    float expected = stage.activity();
    ASSERT_GT(expected, 0.8f);
    const float fall = stage.fallCoefficient();
    for (int frame = 0; frame < 600; ++frame)
    {
        step(stage, silence, silence, 1.0f);
        expected *= fall;
        ASSERT_NEAR(stage.activity(), expected, 1e-5f) << frame;
    }
    EXPECT_NEAR(step(stage, silence, silence, 0.8f), 0.22f * 0.8f, 1e-3f);
}

// Digital silence while the activity rests at 0 and no link flows starts no
// frame: the frames begin with the first sound, so a stage that played any
// amount of silence first analyses a programme exactly as a fresh one does.
// As soon as anything is in the analysis (activity, link, low-band memory),
// silence runs through the frames as before.
TEST(ConsoleLoad, SilenceAtRestStartsNoFrame)
{
    std::vector<float> left(480 * 30), right(480 * 30);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * std::sin(0.02f * (float) i) * std::sin(0.0007f * (float) i);
        right[i] = 0.25f * std::sin(0.11f * (float) i);
    }
    const std::vector<float> silence(1024, 0.0f);

    ConsoleLoad fresh;
    fresh.prepare(48000.0, 0.0f);
    std::vector<float> expected;
    for (int frame = 0; frame < 30; ++frame)
        expected.push_back(step(fresh, left, right, 1.0f, 0.0f, frame * 480, 480));

    for (const int silent : {1, 300, 479, 480, 1000, 7 * 1024 + 5})
    {
        SCOPED_TRACE(silent);
        ConsoleLoad stage;
        stage.prepare(48000.0, 0.0f);
        for (int done = 0; done < silent;)
        {
            const int n = std::min({silent - done, stage.samplesLeftInFrame(), (int) silence.size()});
            EXPECT_EQ(step(stage, silence, silence, 1.0f, 0.0f, 0, n), 0.22f);
            EXPECT_EQ(stage.frameFill(), 0);
            done += n;
        }
        for (int frame = 0; frame < 30; ++frame)
            ASSERT_EQ(step(stage, left, right, 1.0f, 0.0f, frame * 480, 480), expected[(size_t) frame]) << frame;
        EXPECT_EQ(stage.activity(), fresh.activity());
    }

    // With something in the analysis, silence fills the frame as it always did.
    const struct
    {
        const char* what;
        float link;
        bool soundFirst;
    } running[] = {{"activity above 0", 0.0f, true}, {"mix link", 0.3f, false}};
    for (const auto& r : running)
    {
        SCOPED_TRACE(r.what);
        ConsoleLoad stage;
        stage.prepare(48000.0, 0.0f);
        if (r.soundFirst)
        {
            step(stage, left, right, 1.0f, 0.0f, 0, 480);
            ASSERT_GT(stage.activity(), 0.0f);
        }
        ASSERT_EQ(stage.frameFill(), 0);
        step(stage, silence, silence, 1.0f, r.link, 0, 300);
        EXPECT_EQ(stage.frameFill(), 300);
    }
}

// A steady full-scale square wave: rmsDb 0 (a = 1), crest 1 (c = 0); the
// activity settles at c01(0.68 + 0.2 b + 0.08 x mean link).
TEST(ConsoleLoad, SquareWaveSettlesAndTheLinkAddsItsShare)
{
    std::vector<float> square(480);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 ? -1.0f : 1.0f; // 1 kHz
    float settled[2] = {};
    for (int linked = 0; linked < 2; ++linked)
    {
        ConsoleLoad stage;
        stage.prepare(48000.0, 0.0f);
        for (int i = 0; i < 400; ++i)
            step(stage, square, square, 1.0f, linked ? 1.0f : 0.0f);
        settled[linked] = stage.activity();
        EXPECT_EQ(stage.linkAmount(), linked ? 1.0f : 0.0f);
    }
    EXPECT_GE(settled[0], 0.68f);
    EXPECT_LE(settled[0], 0.88f);
    EXPECT_NEAR(settled[1] - settled[0], 0.08f, 1e-4f);

    // Silence with a linked console: the target is 0.08 x the frame's mean link.
    ConsoleLoad stage;
    stage.prepare(48000.0, 0.0f);
    const std::vector<float> silence(480, 0.0f);
    for (int i = 0; i < 200; ++i)
        step(stage, silence, silence, 1.0f, 0.5f);
    EXPECT_NEAR(stage.activity(), 0.04f, 1e-4f);
}

// A peaky signal (one full-scale click per frame) raises the crest term: it
// is more active than a steady signal of the same RMS.
TEST(ConsoleLoad, CrestFactorRaisesActivity)
{
    std::vector<float> clicks(480, 0.0f);
    clicks[100] = 1.0f;
    const float rms = std::sqrt(1.0f / 480.0f);
    std::vector<float> steady(480);
    for (size_t i = 0; i < steady.size(); ++i)
        steady[i] = (i / 4) % 2 ? -rms : rms; // 6 kHz square: crest 1, almost no low band

    ConsoleLoad a, b;
    a.prepare(48000.0, 0.0f);
    b.prepare(48000.0, 0.0f);
    for (int i = 0; i < 300; ++i)
    {
        step(a, clicks, clicks, 1.0f);
        step(b, steady, steady, 1.0f);
    }
    // rmsDb = -26.8: a = ss(0.257) = 0.1655; the clicks add c = 1 (0.12).
    EXPECT_NEAR(a.activity() - b.activity(), 0.12f, 0.02f);
}

// A frame cut into several sub-blocks gives the activity of the whole frame.
TEST(ConsoleLoad, FrameSplitIntoPiecesMatchesWholeFrame)
{
    std::vector<float> left(480 * 50), right(480 * 50);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.6f * std::sin(0.01f * (float) i) * std::sin(0.0003f * (float) i);
        right[i] = 0.3f * std::sin(0.13f * (float) i);
    }
    ConsoleLoad whole, split;
    whole.prepare(48000.0, 0.0f);
    split.prepare(48000.0, 0.0f);
    const int pieces[] = { 180, 300, 1, 479, 240, 240 };
    int offset = 0, p = 0;
    for (int frame = 0; frame < 50; ++frame)
    {
        step(whole, left, right, 1.0f, 0.3f, frame * 480, 480);
        int inFrame = 0;
        while (inFrame < 480)
        {
            const int n = std::min(pieces[p++ % 6], split.samplesLeftInFrame());
            step(split, left, right, 1.0f, 0.3f, offset, n);
            offset += n;
            inFrame += n;
        }
        ASSERT_NEAR(split.activity(), whole.activity(), 1e-6f) << frame;
    }
}

TEST(ConsoleLoad, InputAnalysisGuardsSamples)
{
    ConsoleLoad stage;
    stage.prepare(48000.0, 0.0f);
    const float left[] = { NAN, INFINITY, -INFINITY, 0.5f, 20.0f };
    const float right[] = { 1e6f, -1e6f, 0.0f, -0.25f, NAN };
    const auto levels = stage.analyseInput(left, right, 5);
    EXPECT_EQ(levels.peakLeft, 8.0f);
    EXPECT_EQ(levels.peakRight, 8.0f);
    EXPECT_EQ(levels.peak, 8.0f);
    EXPECT_DOUBLE_EQ(levels.energyLeft, 0.25 + 64.0);
    EXPECT_DOUBLE_EQ(levels.energyRight, 64.0 + 64.0 + 0.0625);
    EXPECT_EQ(stage.frameFill(), 5);
    stage.setLink(NAN, 5);
    EXPECT_EQ(stage.linkAmount(), 0.0f);
    const float effective = stage.updateActivity(NAN);
    EXPECT_TRUE(std::isfinite(effective));
}

TEST(ConsoleLoad, CharacterSmootherIsA70msOnePole)
{
    ConsoleLoad stage;
    stage.prepare(48000.0, 0.0f);
    EXPECT_EQ(stage.character(), 0.0f);
    // One time constant (70 ms = 3360 samples) covers 1 - 1/e of the way.
    EXPECT_NEAR(stage.smoothCharacter(2.0f, 3360), 2.0f * (1.0f - std::exp(-1.0f)), 1e-5f);

    ConsoleLoad a, b;
    a.prepare(48000.0, 1.0f);
    b.prepare(48000.0, 1.0f);
    EXPECT_EQ(a.character(), 1.0f);
    for (int i = 0; i < 7; ++i)
        a.smoothCharacter(2.0f, 480);
    for (int i = 0; i < 3360; ++i)
        b.smoothCharacter(2.0f, 1);
    EXPECT_NEAR(a.character(), b.character(), 1e-4f) << "block size does not change the glide";
    EXPECT_NEAR(a.character(), 2.0f - std::exp(-1.0f), 1e-4f);
    EXPECT_EQ(a.smoothCharacter(NAN, 480), a.character()) << "a bad choice leaves it where it is";
}

TEST(MixLinkAmount, RawLinkFromTelemetrySum)
{
    struct Case
    {
        int live;
        double energy;
        float expected;
    };
    const Case cases[] = {
        { 0, 5.0, 0.0f },                                   // no live slot
        { 3, 1.5, (float) (1.0 - std::exp(-0.51)) },         // three slots of 0.5: 0.3995
        { 12, 16.0, (float) (1.0 - std::exp(-5.44)) },       // 0.99566
        { 12, 18.0, (float) (1.0 - std::exp(-5.44)) },       // capped at 16
        { 1, -1.0, 0.0f },                                  // a negative sum adds nothing
        { 1, std::nan(""), 0.0f },                          // nor a non-finite one
        { 1, INFINITY, 0.0f },
        { 1, 0.0, 0.0f },
    };
    for (const auto& c : cases)
    {
        rezazu::mixlink::TelemetrySum sum;
        sum.liveSlots = c.live;
        sum.energy = c.energy;
        EXPECT_NEAR(rezazu::bus::rawMixLink(sum), c.expected, 1e-6f) << c.live << " " << c.energy;
    }
    EXPECT_NEAR(1.0 - std::exp(-0.51), 0.3995, 1e-4);
    EXPECT_NEAR(1.0 - std::exp(-5.44), 0.99566, 1e-5);
}

namespace
{
std::uint32_t fixedClock() noexcept
{
    return 100000u;
}

/** Sends this process's regions to a fresh private folder and a fixed clock. */
class PrivateRegionFolder
{
public:
    PrivateRegionFolder()
    {
        char pattern[] = "/tmp/rezazu-busdsp-test-XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            root = made;
        rezazu::region::setFolderForTesting(root + "/shared");
        rezazu::setMillisecondClockForTesting(&fixedClock);
    }
    ~PrivateRegionFolder()
    {
        rezazu::setMillisecondClockForTesting(nullptr);
        rezazu::region::setFolderForTesting("");
        std::error_code ignored;
        if (! root.empty())
            std::filesystem::remove_all(root, ignored);
    }
    PrivateRegionFolder(const PrivateRegionFolder&) = delete;
    PrivateRegionFolder& operator=(const PrivateRegionFolder&) = delete;

    std::string root;
};
} // namespace

// PREs publish into a real telemetry region file; the BUS reads its link
// amount and the count of linked PREs from the same file.
TEST(MixLinkAmount, ReadsLiveSlotsOfARealRegionFile)
{
    using rezazu::bus::readMixLink;
    using rezazu::mixlink::SharedTelemetry;
    PrivateRegionFolder folder;
    ASSERT_FALSE(folder.root.empty());
    const std::uint64_t console = 0x5eedc0ffee12ull;

    std::vector<std::unique_ptr<SharedTelemetry>> pres;
    for (int i = 0; i < 3; ++i)
    {
        pres.push_back(std::make_unique<SharedTelemetry>(true, console));
        ASSERT_NE(pres.back()->region(), nullptr);
        ASSERT_GE(pres.back()->ownSlotIndex(), 0);
        pres.back()->write(0.5f, true);
    }
    SharedTelemetry bus(false, console);
    auto* region = bus.region();
    ASSERT_NE(region, nullptr);
    const std::uint32_t now = 100000u;

    auto r = readMixLink(true, true, region, now);
    EXPECT_EQ(r.preLinkCount, 3);
    EXPECT_NEAR(r.rawLink, 0.3995f, 1e-4f);

    // MIX LINK off, a second live BUS on the console, or no region: nothing is read.
    EXPECT_EQ(readMixLink(false, true, region, now).preLinkCount, 0);
    EXPECT_EQ(readMixLink(false, true, region, now).rawLink, 0.0f);
    EXPECT_EQ(readMixLink(true, false, region, now).preLinkCount, 0);
    EXPECT_EQ(readMixLink(true, false, region, now).rawLink, 0.0f);
    EXPECT_EQ(readMixLink(true, true, nullptr, now).preLinkCount, 0);

    // Heartbeats: 750 ms old is live, 751 ms is not.
    EXPECT_EQ(readMixLink(true, true, region, now + 750).preLinkCount, 3);
    EXPECT_EQ(readMixLink(true, true, region, now + 751).preLinkCount, 0);
    EXPECT_EQ(readMixLink(true, true, region, now + 751).rawLink, 0.0f);

    // A PRE whose mix link is off is not counted.
    pres[2]->write(0.5f, false);
    r = readMixLink(true, true, region, now);
    EXPECT_EQ(r.preLinkCount, 2);
    EXPECT_NEAR(r.rawLink, (float) (1.0 - std::exp(-0.34)), 1e-5f);

    // A live slot holding a negative or non-finite energy counts but adds nothing.
    region->slots[pres[0]->ownSlotIndex()].energy.store(-1.0f);
    region->slots[pres[1]->ownSlotIndex()].energy.store(NAN);
    r = readMixLink(true, true, region, now);
    EXPECT_EQ(r.preLinkCount, 2);
    EXPECT_EQ(r.rawLink, 0.0f);

    // Many strong PREs saturate at 1 - e^-5.44.
    for (auto& p : pres)
        p->write(1.5f, true);
    for (int i = 0; i < 9; ++i)
    {
        pres.push_back(std::make_unique<SharedTelemetry>(true, console));
        pres.back()->write(1.5f, true);
    }
    r = readMixLink(true, true, region, now);
    EXPECT_EQ(r.preLinkCount, 12);
    EXPECT_NEAR(r.rawLink, 0.99566f, 1e-5f);

    // A header of another version is foreign: nothing is read.
    const auto header = region->header.magicAndVersion.load();
    region->header.magicAndVersion.store(rezazu::SharedRegionHeader::pack(0x564D4C31, 2));
    EXPECT_EQ(readMixLink(true, true, region, now).preLinkCount, 0);
    region->header.magicAndVersion.store(header);
    EXPECT_EQ(readMixLink(true, true, region, now).preLinkCount, 12);

    {
        rezazu::test::ScopedRealtimeCheck check;
        r = readMixLink(true, true, region, now);
        EXPECT_TRUE(check.counts().clean());
    }

    // A PRE that goes away frees its slot.
    pres.clear();
    EXPECT_EQ(readMixLink(true, true, region, now).preLinkCount, 0);
}
