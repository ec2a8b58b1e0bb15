// The look-and-feel's construction: the artwork it loads (names, order, the
// embedded images behind them and their proportions), its colour table, the
// keyed knob ring and the seeded grain.
#include "LookTestSupport.h"

#include <ImageResources.h>
#include <pre/editor/PreColours.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::pre::RezazuLookAndFeel;
namespace colours = rezazu::pre::colours;

std::vector<juce::String> expectedArtwork()
{
    std::vector<juce::String> names{"RozuraZurKnobRingDesign4Chromav1_png",
                                    "mainKnobPointer_png",
                                    "outputKnobPointer_png",
                                    "headroomKnobPointer_png",
                                    "textureKnobPointer_png",
                                    "mainKnobFixed_png",
                                    "outputKnobFixed_png",
                                    "headroomKnobFixed_png",
                                    "textureKnobFixed_png",
                                    "lowCutSliderCap_png",
                                    "mixSliderCap_png",
                                    "lowCutTrack_png",
                                    "mixTrack_png",
                                    "valueHousing_png"};
    for (const auto* stem : {"lowCutPower", "detailsQuality", "detailsSizeCompact", "detailsSizeStudio",
                             "detailsSizeLarge", "lowCutSlope6", "lowCutSlope12", "lowCutSlopeBessel"})
        for (const auto* state : {"off", "on"})
            names.push_back(juce::String(stem) + state + "_png");
    for (const auto* state : {"off", "on"})
        for (const auto* code : {"12", "tr", "gr", "p1", "73", "25", "red", "4k"})
            names.push_back(juce::String("model") + code + state + "_png");
    return names;
}

TEST(PreLookArtwork, LoadsEveryImageOnceInItsOrder)
{
    rezazu::test::CodedArtwork artwork;
    const RezazuLookAndFeel look(artwork.source());
    EXPECT_EQ(artwork.requested, expectedArtwork());
}

TEST(PreLookArtwork, EveryImageItNamesIsEmbedded)
{
    auto names = expectedArtwork();
    names.push_back("serviceSwitch_png"); // looked up on each paint of GAIN MATCH
    for (const auto& name : names)
        EXPECT_TRUE(rezazu::resources::findImage(name.toStdString()).isValid()) << name;
}

TEST(PreLookArtwork, EmbeddedImagesHaveTheProportionsOfWhatTheyFill)
{
    // Stretched images must have the aspect of the area they are stretched
    // over, or they draw distorted.
    struct Case
    {
        const char* name;
        float width, height; // the area in reference units
    };
    const Case cases[] = {
        {"model12off_png", 74, 60},          {"model4kon_png", 74, 60},       // badge area of a 78 x 64 button
        {"lowCutPoweron_png", 33, 35},       {"lowCutSlope6off_png", 36, 35}, // low-cut power and slope switches
        {"lowCutSlopeBesselon_png", 36, 35}, {"mixTrack_png", 204.4465f, 24}, // tracks: drawn 24 units high
        {"lowCutTrack_png", 136.9116f, 24},  {"mainKnobFixed_png", 1, 1},     // knobs: square
        {"textureKnobPointer_png", 1, 1},
    };
    for (const auto& c : cases)
    {
        const auto image = rezazu::resources::findImage(c.name);
        ASSERT_TRUE(image.isValid()) << c.name;
        EXPECT_NEAR((float) image.getWidth() / (float) image.getHeight(), c.width / c.height,
                    0.012f * c.width / c.height)
            << c.name;
    }
    // The value housing holds the cut-out the look uses.
    const auto housing = rezazu::resources::findImage("valueHousing_png");
    EXPECT_TRUE(housing.getBounds().contains(juce::Rectangle<int>(18, 31, 289, 79)));
}

TEST(PreLookArtwork, ColoursSetAtConstruction)
{
    const RezazuLookAndFeel look;
    const std::pair<int, juce::Colour> table[] = {
        {juce::Slider::textBoxTextColourId, colours::ivory},
        {juce::Slider::textBoxBackgroundColourId, colours::obsidian.brighter(0.035f)},
        {juce::Slider::textBoxOutlineColourId, colours::steel.withAlpha((juce::uint8) 0x70)},
        {juce::ComboBox::backgroundColourId, colours::obsidian.brighter(0.045f)},
        {juce::ComboBox::textColourId, colours::obsidian},
        {juce::ComboBox::outlineColourId, colours::steel.withAlpha((juce::uint8) 0xa3)},
        {juce::ComboBox::arrowColourId, colours::cyan},
    };
    for (const auto& [id, colour] : table)
        EXPECT_EQ(look.findColour(id), colour) << std::hex << id;
}

TEST(PreLookArtwork, KnobRingGreenIsKeyedOutAndTheMetalLifted)
{
    struct Case
    {
        juce::Colour source;
        int alpha, red, green, blue;
    };
    // alpha from the green excess t = clamp((G - max(R, B) - 18) / 150, 0, 1)
    // through smoothstep; G limited to max(R, B) + 12; each channel lifted by
    // (c / 255)^0.88 * 270 + 6.
    const Case cases[] = {
        {juce::Colour(0, 255, 0), 0, 6, 24, 6},            // pure screen green: gone
        {juce::Colour(0, 0, 0), 255, 6, 6, 6},             // black metal stays, lifted
        {juce::Colour(128, 128, 128), 255, 153, 153, 153}, // grey metal
        {juce::Colour(255, 255, 255), 255, 255, 255, 255}, // white clamps
        {juce::Colour(50, 143, 50), 128, 70, 84, 70},      // half keyed (t = 0.5)
        {juce::Colour(60, 77, 60), 255, 82, 95, 82},       // green below the threshold: spill removed only
    };
    juce::Image source(juce::Image::RGB, (int) std::size(cases), 1, false);
    for (int i = 0; i < (int) std::size(cases); ++i)
        source.setPixelAt(i, 0, cases[i].source);
    const auto keyed = RezazuLookAndFeel::keyKnobRing(source);
    ASSERT_EQ(keyed.getFormat(), juce::Image::ARGB);
    for (int i = 0; i < (int) std::size(cases); ++i)
    {
        const auto c = keyed.getPixelAt(i, 0);
        const auto& e = cases[i];
        EXPECT_EQ(c.getAlpha(), e.alpha) << i;
        if (e.alpha == 0)
            continue;
        const int tolerance = e.alpha == 255 ? 0 : 1; // premultiplied storage rounds
        EXPECT_NEAR(c.getRed(), e.red, tolerance) << i;
        EXPECT_NEAR(c.getGreen(), e.green, tolerance) << i;
        EXPECT_NEAR(c.getBlue(), e.blue, tolerance) << i;
    }
}

TEST(PreLookArtwork, KeyingLeavesTheSharedSourceAlone)
{
    // The ring comes through the image cache: a second editor must key the
    // original, not the first editor's result.
    const RezazuLookAndFeel first, second;
    ASSERT_TRUE(first.getKnobRing().isValid());
    const auto source = rezazu::resources::findImage("RozuraZurKnobRingDesign4Chromav1_png");
    EXPECT_EQ(source.getPixelAt(2, 2).getGreen(), 255); // the screen is still green
    for (int y = 0; y < 320; y += 7)
        for (int x = 0; x < 320; x += 7)
            ASSERT_EQ(first.getKnobRing().getPixelAt(x, y), second.getKnobRing().getPixelAt(x, y)) << x << "," << y;
    EXPECT_EQ(first.getKnobRing().getPixelAt(2, 2).getAlpha(), 0);
    EXPECT_EQ(first.getKnobRing().getPixelAt(160, 10).getAlpha(), 255);
    EXPECT_FALSE(RezazuLookAndFeel::keyKnobRing({}).isValid());
}

TEST(PreLookArtwork, GrainIsSeededNoiseOfFaintWhiteAndBlack)
{
    const auto grain = RezazuLookAndFeel::makeGrainTexture();
    ASSERT_EQ(grain.getWidth(), 128);
    ASSERT_EQ(grain.getHeight(), 128);
    juce::Random random(5319795);
    int white = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const int v = random.nextBool() ? 255 : 0;
            const int a = 8 + random.nextInt(13);
            const auto c = grain.getPixelAt(x, y);
            ASSERT_EQ(c.getAlpha(), a) << x << "," << y;
            ASSERT_EQ(c.getRed(), v) << x << "," << y;
            ASSERT_EQ(c.getGreen(), c.getRed());
            ASSERT_EQ(c.getBlue(), c.getRed());
            white += v > 0 ? 1 : 0;
        }
    EXPECT_NEAR(white, 128 * 128 / 2, 400);
}

TEST(PreLookArtwork, ALookWithoutAnyArtworkStillDrawsItsVectorParts)
{
    const RezazuLookAndFeel look([](const juce::String&) { return juce::Image(); });
    EXPECT_FALSE(look.getKnobRing().isValid());
    EXPECT_TRUE(look.getGrainTexture().isValid());
}
} // namespace
