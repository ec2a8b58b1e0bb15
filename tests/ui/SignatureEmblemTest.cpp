/*
 * Drives an emblem with a hand-moved clock and checks when it breathes, how strong its light is
 * and what it paints. The timing tests set signalLevel, move the clock to the due time the emblem
 * reports and call tick(), which starts or ends a breath. The drawing tests paint the emblem into
 * a small black image and compare sums over its pixels, not stored pictures. The motion variables
 * belong to the whole process, so each test pins them before it builds an emblem and puts them
 * back at its end.
 */
#include "UiTestSupport.h"

#include <ui/SignatureEmblem.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::hardware::SignatureEmblem;
using rezazu::test::ScopedEnvironment;

/** A clock the test moves by hand. */
struct FakeClock
{
    double now = 100000.0;
    // The returned function reads now through this, so the clock must stay at its address and
    // outlive the emblem that holds the function. Declared before the emblem, it is destroyed
    // after it.
    SignatureEmblem::Clock function()
    {
        return [this] { return now; };
    }
};

/** Both motion variables unset for the emblems of one test. */
struct MotionEnvironment
{
    // Unset explicitly, so a value in the shell that runs the tests cannot change a result. A test
    // that needs one of them set declares another ScopedEnvironment after this struct; destruction
    // in reverse order then brings the shell's value back last.
    ScopedEnvironment reduce{"REZAZU_REDUCE_MOTION", std::nullopt};
    ScopedEnvironment preview{"REZAZU_SIGNATURE_BREATH_PREVIEW", std::nullopt};
};

// The ellipse is black and frame() paints on black too, so brightness measured in a frame comes
// from how the emblem colours the shape, not from the logo's own pixels.
juce::Image logo()
{
    return rezazu::test::drawn(57, 63,
                               [](juce::Graphics& g)
                               {
                                   g.setColour(juce::Colours::black);
                                   g.fillEllipse(4.0f, 4.0f, 49.0f, 55.0f);
                               });
}

/** The emblem drawn on black, so light shows as brightness. */
juce::Image frame(const SignatureEmblem& emblem, float lit)
{
    juce::Image image(juce::Image::RGB, 120, 80, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    // The area is centred on x = 10 + 100 / 2 = 60, the middle of the 120-pixel image. The
    // centring test compares the two halves on that basis.
    emblem.draw(g, {10.0f, 5.0f, 100.0f, 70.0f}, lit);
    return image;
}

// Adds whole numbers up to at most 120 * 80 * 765 = 7344000 for a frame, which a double holds
// exactly, so identical frames give identical sums. Equal sums alone do not prove that two frames
// are identical.
double brightness(const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            sum += c.getRed() + c.getGreen() + c.getBlue();
        }
    return sum;
}

// The threshold leaves out nearly black edge pixels: a strongest channel of 12 out of 255 (0.047)
// does not count, 13 (0.051) does.
int litPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.05f)
                ++count;
    return count;
}

// Grey and white pixels add nothing, pure cyan adds 255 and reddish pixels subtract. A tint
// therefore shows here even where the total brightness would hardly tell.
double blueExcess(const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            sum += (double) c.getBlue() - c.getRed();
        }
    return sum;
}

TEST(SignatureEmblem, MotionPreferencesFromTheEnvironment)
{
    struct Case
    {
        // Both values are expected to be read as a leading whole number, with anything but zero
        // meaning on: "2abc" counts as 2 and " 7" as 7, while "abc" and "yes" have no digits and
        // count as 0.
        std::optional<std::string> reduce, preview;
        bool reduced, previewing;
    };
    // Linux has no system setting: unset or empty leaves motion on.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false}, {"", "", false, false},
        {"1", std::nullopt, true, false},           {"0", std::nullopt, false, false},
        {"2abc", std::nullopt, true, false},        {"abc", std::nullopt, false, false},
        {"-1", std::nullopt, true, false},          {" 7", std::nullopt, true, false},
        {std::nullopt, "1", false, true},           {std::nullopt, "0", false, false},
        {std::nullopt, "yes", false, false},        {"1", "1", true, true},
    };
    for (const auto& c : cases)
    {
        ScopedEnvironment reduce("REZAZU_REDUCE_MOTION", c.reduce);
        ScopedEnvironment preview("REZAZU_SIGNATURE_BREATH_PREVIEW", c.preview);
        FakeClock clock;
        SignatureEmblem emblem(clock.function());
        EXPECT_EQ(emblem.isReducedMotion(), c.reduced) << c.reduce.value_or("<unset>");
        EXPECT_EQ(emblem.isBreathPreview(), c.previewing) << c.preview.value_or("<unset>");
    }
}

TEST(SignatureEmblem, FirstBreathOnTheFirstTickAtOrAfterSixSecondsWithSignal)
{
    MotionEnvironment environment;
    FakeClock clock;
    const double start = clock.now;
    SignatureEmblem emblem(clock.function());
    EXPECT_DOUBLE_EQ(emblem.getNextBreathMs(), start + 6000.0);

    // Without a signal the tick at six seconds would only put the breath off, as the next test
    // shows.
    emblem.signalLevel = 0.5f;
    clock.now = start + 5999.0;
    emblem.tick();
    EXPECT_FALSE(emblem.isBreathing());

    clock.now = start + 6000.0;
    emblem.tick();
    EXPECT_TRUE(emblem.isBreathing());
    EXPECT_DOUBLE_EQ(emblem.getBreathStartMs(), start + 6000.0);
}

TEST(SignatureEmblem, SilentOwnerNeverBreathesAndRetriesEveryFourSeconds)
{
    MotionEnvironment environment;
    FakeClock clock;
    SignatureEmblem emblem(clock.function());
    // Small but not zero: a level this low must still count as silence.
    emblem.signalLevel = 0.0249f;

    double due = emblem.getNextBreathMs();
    for (int i = 0; i < 20; ++i)
    {
        // The retry is counted from the tick, not from the missed due time. With the start at
        // 100000, the first due time is 106000, the tick comes at 106010 and the next due time is
        // 110010.
        clock.now = due + 10.0; // the tick falls a little after the due time
        emblem.tick();
        EXPECT_FALSE(emblem.isBreathing());
        EXPECT_DOUBLE_EQ(emblem.getNextBreathMs(), clock.now + 4000.0);
        due = emblem.getNextBreathMs();
    }
}

TEST(SignatureEmblem, BreathEndsAfterItsLengthAndTheNextIsDueEighteenToThirtyFiveSecondsLater)
{
    MotionEnvironment environment;
    FakeClock clock;
    SignatureEmblem emblem(clock.function());
    emblem.signalLevel = 1.0f;

    // A second copy of the emblem's random state, advanced once per finished breath. It stays in
    // step only if the emblem draws exactly one number for each breath.
    std::uint32_t state = SignatureEmblem::initialRandomState;
    for (int breath = 0; breath < 12; ++breath)
    {
        clock.now = emblem.getNextBreathMs();
        emblem.tick();
        ASSERT_TRUE(emblem.isBreathing());
        const double began = clock.now;

        // The end is exclusive: at exactly 2400 ms the breath still runs, and the first later tick
        // ends it.
        clock.now = began + 2400.0; // not more than 2400 ms yet
        emblem.tick();
        EXPECT_TRUE(emblem.isBreathing());

        clock.now = began + 2433.0;
        emblem.tick();
        EXPECT_FALSE(emblem.isBreathing()) << "no breath starts on the tick that ends one";

        // The unsigned product wraps modulo 2^32. Dividing by 2^32 gives a fraction from 0 to just
        // below 1, so the pause runs from 18000 to just below 35000 ms; a state of 2^31 would give
        // 18000 + 8500 = 26500. The pause is added to the time of the ending tick.
        state = state * 1664525u + 1013904223u;
        const double expected = clock.now + 18000.0 + (double) state / 4294967296.0 * 17000.0;
        EXPECT_DOUBLE_EQ(emblem.getNextBreathMs(), expected);
        EXPECT_GE(emblem.getNextBreathMs() - clock.now, 18000.0);
        EXPECT_LT(emblem.getNextBreathMs() - clock.now, 35000.0);
    }
}

TEST(SignatureEmblem, EveryEmblemDrawsTheSameSequenceFromItsConstruction)
{
    MotionEnvironment environment;
    FakeClock clockA, clockB;
    // A different start time shows that the pauses do not depend on the clock. By the formula of
    // the test above they are multiples of 2^-29 ms, which doubles near five million still hold,
    // so the exact comparison below does not trip over rounding.
    clockB.now = 5.0e6;
    SignatureEmblem a(clockA.function()), b(clockB.function());
    a.signalLevel = b.signalLevel = 1.0f;
    std::vector<double> pausesA, pausesB;
    for (auto [emblem, clock, pauses] : {std::tuple{&a, &clockA, &pausesA}, std::tuple{&b, &clockB, &pausesB}})
        for (int i = 0; i < 4; ++i)
        {
            clock->now = emblem->getNextBreathMs();
            emblem->tick();
            // 3000 ms is past the 2400 ms length, so this second tick ends the breath and draws
            // the next pause.
            clock->now += 3000.0;
            emblem->tick();
            pauses->push_back(emblem->getNextBreathMs() - clock->now);
        }
    EXPECT_EQ(pausesA, pausesB);
}

TEST(SignatureEmblem, ReducedMotionOrPreviewNeverChangesTheSchedule)
{
    for (const char* variable : {"REZAZU_REDUCE_MOTION", "REZAZU_SIGNATURE_BREATH_PREVIEW"})
    {
        MotionEnvironment environment;
        // Must come after environment, which would otherwise unset the variable again.
        ScopedEnvironment forced(variable, "1");
        FakeClock clock;
        SignatureEmblem emblem(clock.function());
        emblem.signalLevel = 1.0f;
        const double due = emblem.getNextBreathMs();
        // The 200 seconds run far past the due time at six seconds, and the signal is full, so the
        // motion setting is the only thing that can hold the breath back.
        for (int i = 0; i < 200; ++i)
        {
            clock.now += 1000.0;
            emblem.tick();
        }
        EXPECT_FALSE(emblem.isBreathing()) << variable;
        EXPECT_DOUBLE_EQ(emblem.getNextBreathMs(), due) << variable;
    }
}

TEST(SignatureEmblem, GlowFollowsThePhaseAndPeaksAtHalfway)
{
    MotionEnvironment environment;
    FakeClock clock;
    SignatureEmblem emblem(clock.function());
    emblem.signalLevel = 0.25f;
    clock.now = emblem.getNextBreathMs();
    emblem.tick();
    const double began = clock.now;

    struct Case
    {
        double at;
        float strength, phase;
    };
    // The phase is the elapsed time over 2400, so 600 gives 0.25. The strength rises from 0 to 1
    // at half way and falls back evenly. The signal is not the raw level: 0.25 is expected to come
    // out as 0.5.
    for (const auto c : {Case{0.0, 0.0f, 0.0f}, Case{600.0, 0.5f, 0.25f}, Case{1200.0, 1.0f, 0.5f},
                         Case{1800.0, 0.5f, 0.75f}, Case{2400.0, 0.0f, 1.0f}})
    {
        const auto glow = emblem.glowAt(began + c.at);
        EXPECT_NEAR(glow.strength, c.strength, 1.0e-5) << c.at;
        EXPECT_NEAR(glow.phase, c.phase, 1.0e-6) << c.at;
        EXPECT_NEAR(glow.signal, 0.5f, 1.0e-6) << c.at;
    }
    // Just before and just after the breath there is no light, even though no tick has ended it
    // yet.
    EXPECT_EQ(emblem.glowAt(began - 1.0).strength, 0.0f);
    EXPECT_EQ(emblem.glowAt(began + 2401.0).strength, 0.0f);
}

TEST(SignatureEmblem, PreviewDrawsTheSameFrozenFrameEveryTime)
{
    MotionEnvironment environment;
    ScopedEnvironment preview("REZAZU_SIGNATURE_BREATH_PREVIEW", "1");
    FakeClock clock;
    SignatureEmblem emblem(clock.function());
    emblem.setLogo(logo());

    // No tick has run and no signal was set, so these values must come from the preview itself.
    const auto glow = emblem.glowAt(clock.now);
    EXPECT_FLOAT_EQ(glow.strength, 0.74f);
    EXPECT_FLOAT_EQ(glow.phase, 0.765f);
    EXPECT_FLOAT_EQ(glow.signal, 0.82f);

    const auto first = frame(emblem, 0.0f);
    // Long enough for a normal emblem to have reached its first breath.
    clock.now += 12345.0;
    emblem.tick();
    const auto later = frame(emblem, 0.0f);
    EXPECT_DOUBLE_EQ(brightness(first), brightness(later));
}

TEST(SignatureEmblem, BreathLightIsDrawnOnlyWhileBreathingAndNeverWithReducedMotion)
{
    struct Case
    {
        const char* reduce;
        bool lightExpected;
    };
    for (const auto c : {Case{"0", true}, Case{"1", false}})
    {
        MotionEnvironment environment;
        ScopedEnvironment reduce("REZAZU_REDUCE_MOTION", c.reduce);
        FakeClock clock;
        SignatureEmblem emblem(clock.function());
        emblem.setLogo(logo());
        emblem.signalLevel = 1.0f;

        // The resting logo has brightness of its own, so the breath is measured against this frame
        // and not against zero.
        const double idle = brightness(frame(emblem, 0.0f));
        clock.now = emblem.getNextBreathMs();
        emblem.tick();
        clock.now += 1200.0; // peak
        const double peak = brightness(frame(emblem, 0.0f));
        if (c.lightExpected)
            EXPECT_GT(peak, idle * 1.05) << c.reduce;
        else
            EXPECT_DOUBLE_EQ(peak, idle) << c.reduce;
    }
}

TEST(SignatureEmblem, LitOverlayIsClampedAndAbsentAtZero)
{
    MotionEnvironment environment;
    FakeClock clock;
    SignatureEmblem emblem(clock.function());
    emblem.setLogo(logo());

    const auto unlit = frame(emblem, 0.0f);
    const auto full = frame(emblem, 1.0f);
    const auto over = frame(emblem, 2.0f);
    const auto negative = frame(emblem, -3.0f);
    // Compared by tint, since this is what sets the overlay apart from the logo beneath it.
    EXPECT_GT(blueExcess(full), blueExcess(unlit) + 1000.0) << "the cyan overlay shows";
    EXPECT_DOUBLE_EQ(brightness(over), brightness(full));
    EXPECT_DOUBLE_EQ(brightness(negative), brightness(unlit));
}

TEST(SignatureEmblem, NullLogoDrawsNothingAndKeepsAnEarlierLogo)
{
    MotionEnvironment environment;
    FakeClock clock;
    SignatureEmblem emblem(clock.function());
    EXPECT_FALSE(emblem.hasLogo());
    EXPECT_DOUBLE_EQ(brightness(frame(emblem, 1.0f)), 0.0);

    emblem.setLogo(logo());
    const double drawn = brightness(frame(emblem, 0.0f));
    EXPECT_GT(drawn, 0.0);
    // A null image must be ignored, not taken as a request to clear the logo.
    emblem.setLogo(juce::Image());
    EXPECT_TRUE(emblem.hasLogo());
    EXPECT_DOUBLE_EQ(brightness(frame(emblem, 0.0f)), drawn);
}

TEST(SignatureEmblem, LogoIsFittedAndCentredInTheArea)
{
    MotionEnvironment environment;
    FakeClock clock;
    SignatureEmblem emblem(clock.function());
    emblem.setLogo(logo());
    const auto image = frame(emblem, 0.0f); // area 100 x 70 at (10, 5): logo 57 x 63 fits by height
    // The scale is 70 / 63 = 1.11, which makes the logo about 63 pixels wide, from x = 28 to 92.
    // That leaves the outer strips of 25 columns dark. The halves may differ by a twentieth of
    // their total, which allows for edge pixels.
    const int left = litPixels(image, {0, 0, 60, 80});
    const int right = litPixels(image, {60, 0, 60, 80});
    EXPECT_GT(left, 500);
    EXPECT_NEAR(left, right, (left + right) / 20);
    EXPECT_EQ(litPixels(image, {0, 0, 25, 80}), 0);
    EXPECT_EQ(litPixels(image, {95, 0, 25, 80}), 0);
}
} // namespace
