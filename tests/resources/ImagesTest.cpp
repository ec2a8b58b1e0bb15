// The embedded artwork: every image the editors name exists, decodes at the
// size the editors rely on, and has the properties their drawing assumes
// (transparency where they composite, the keyed green, the tintable metal).
#include "ImageResources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
struct Expected
{
    const char* name;
    int width, height;
    bool alpha;
};

// Sizes fixed by the editors' drawing (aspect 99:51 for the service switch,
// 569 x 626 for the logo, 42 x 36 LEDs, PRE surfaces and header rails twice
// each editor size) or chosen for the artwork (BUS surfaces at the editor
// size; knobs, badges and switches at two to four times their largest shown
// size, in the aspect of the control they fill).
const Expected expected[] = {
    {"serviceSwitch_png", 396, 204, true},
    {"Vurazedazez_LogoEPSRender_png", 569, 626, true},
    {"meterledoff_png", 42, 36, true},
    {"meterledgreen_png", 42, 36, true},
    {"meterledamber_png", 42, 36, true},
    {"meterledred_png", 42, 36, true},
    {"valueHousing_png", 325, 141, true},
    {"mainKnobFixed_png", 384, 384, true},
    {"mainKnobPointer_png", 384, 384, true},
    {"outputKnobFixed_png", 384, 384, true},
    {"outputKnobPointer_png", 384, 384, true},
    {"headroomKnobFixed_png", 384, 384, true},
    {"headroomKnobPointer_png", 384, 384, true},
    {"textureKnobFixed_png", 384, 384, true},
    {"textureKnobPointer_png", 384, 384, true},
    {"RozuraZurKnobRingDesign4Chromav1_png", 320, 320, false},
    {"lowCutSliderCap_png", 160, 112, true},
    {"mixSliderCap_png", 160, 112, true},
    {"lowCutTrack_png", 456, 80, true},
    {"mixTrack_png", 682, 80, true},
    {"lowCutPoweroff_png", 132, 140, true},
    {"lowCutPoweron_png", 132, 140, true},
    {"detailsQualityoff_png", 440, 204, true},
    {"detailsQualityon_png", 440, 204, true},
    {"detailsSizeCompactoff_png", 440, 176, true},
    {"detailsSizeCompacton_png", 440, 176, true},
    {"detailsSizeStudiooff_png", 440, 176, true},
    {"detailsSizeStudioon_png", 440, 176, true},
    {"detailsSizeLargeoff_png", 440, 176, true},
    {"detailsSizeLargeon_png", 440, 176, true},
    {"lowCutSlope6off_png", 144, 140, true},
    {"lowCutSlope6on_png", 144, 140, true},
    {"lowCutSlope12off_png", 144, 140, true},
    {"lowCutSlope12on_png", 144, 140, true},
    {"lowCutSlopeBesseloff_png", 144, 140, true},
    {"lowCutSlopeBesselon_png", 144, 140, true},
    {"model12off_png", 296, 240, true},
    {"modeltroff_png", 296, 240, true},
    {"modelgroff_png", 296, 240, true},
    {"modelp1off_png", 296, 240, true},
    {"model73off_png", 296, 240, true},
    {"model25off_png", 296, 240, true},
    {"modelredoff_png", 296, 240, true},
    {"model4koff_png", 296, 240, true},
    {"model12on_png", 296, 240, true},
    {"modeltron_png", 296, 240, true},
    {"modelgron_png", 296, 240, true},
    {"modelp1on_png", 296, 240, true},
    {"model73on_png", 296, 240, true},
    {"model25on_png", 296, 240, true},
    {"modelredon_png", 296, 240, true},
    {"model4kon_png", 296, 240, true},
    {"optionsHeadercompact_png", 2112, 1020, true},
    {"optionsHeaderstudio_png", 2816, 1360, true},
    {"optionsHeaderlarge_png", 3520, 1700, true},
    {"surfacecompact_png", 1056, 510, true},
    {"surfacestudio_png", 1408, 680, true},
    {"surfacelarge_png", 1760, 850, true},
    {"optionsBaylarge_png", 1760, 850, true},
    {"surfacemaincompact_png", 2112, 1020, true},
    {"surfacemainstudio_png", 2816, 1360, true},
    {"surfacemainlarge_png", 3520, 1700, true},
    {"surfacedetailscompact_png", 2112, 1020, true},
    {"surfacedetailsstudio_png", 2816, 1360, true},
    {"surfacedetailslarge_png", 3520, 1700, true},
};

juce::Image image(const char* name)
{
    return rezazu::resources::findImage(name);
}

/** Whether a pixel lies in the band the colour sets recolour fully: dark-to-mid grey. */
bool tintableMetal(juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    const float lum = (r + g + b) / 3.0f, chroma = std::max({r, g, b}) - std::min({r, g, b});
    return lum >= 0.1f && lum <= 0.5f && chroma <= 0.07f;
}
} // namespace

TEST(EmbeddedImages, EveryNamedImageDecodesAtItsSize)
{
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        const auto img = image(e.name);
        ASSERT_TRUE(img.isValid());
        EXPECT_EQ(img.getWidth(), e.width);
        EXPECT_EQ(img.getHeight(), e.height);
        EXPECT_EQ(img.hasAlphaChannel(), e.alpha);
    }
}

TEST(EmbeddedImages, NothingEmbeddedBeyondTheNamedImages)
{
    std::set<std::string> named;
    for (const auto& e : expected)
        named.insert(e.name);
    const auto names = rezazu::resources::imageNames();
    EXPECT_EQ(names.size(), named.size());
    for (auto n : names)
        EXPECT_TRUE(named.count(std::string(n)) == 1) << n;
}

TEST(EmbeddedImages, LookupByFileNameAndUnknownNames)
{
    const auto byName = image("serviceSwitch_png");
    const auto byFile = image("serviceSwitch.png");
    ASSERT_TRUE(byFile.isValid());
    EXPECT_EQ(byFile.getPixelData(), byName.getPixelData()); // one cached image
    EXPECT_TRUE(image("missing_png").isNull());
    EXPECT_TRUE(image("").isNull());
    EXPECT_TRUE(image("serviceSwitch").isNull());
}

TEST(EmbeddedImages, SurfacesAreOpaqueAndHeaderRailsTransparentBelowTheRail)
{
    for (const char* name : {"surfacecompact_png", "surfacestudio_png", "surfacelarge_png", "optionsBaylarge_png",
                             "surfacemaincompact_png", "surfacemainlarge_png", "surfacedetailsstudio_png"})
    {
        SCOPED_TRACE(name);
        const auto img = image(name);
        for (float fx : {0.0f, 0.5f, 0.999f})
            for (float fy : {0.0f, 0.5f, 0.999f})
                EXPECT_EQ(img.getPixelAt((int) (fx * img.getWidth()), (int) (fy * img.getHeight())).getAlpha(), 255);
    }
    for (const char* name : {"optionsHeadercompact_png", "optionsHeaderstudio_png", "optionsHeaderlarge_png"})
    {
        SCOPED_TRACE(name);
        const auto img = image(name);
        const float unit = (float) img.getWidth() / 1056.0f; // image pixels per reference unit
        // The rail covers the top (emblem, title and switches lie within y < 76).
        EXPECT_EQ(img.getPixelAt(img.getWidth() / 2, (int) (40 * unit)).getAlpha(), 255);
        EXPECT_EQ(img.getPixelAt(img.getWidth() / 3, (int) (80 * unit)).getAlpha(), 255);
        // Everything the editors draw beneath it stays visible.
        for (float y : {110.0f, 260.0f, 500.0f})
            EXPECT_EQ(img.getPixelAt(img.getWidth() / 2, (int) (y * unit)).getAlpha(), 0);
    }
}

TEST(EmbeddedImages, MetalOfTheSurfacesIsInTheColourSetBand)
{
    // Faceplate points away from controls, in reference units.
    const juce::Point<float> metal[] = {{40, 400}, {520, 160}, {1020, 400}, {600, 495}};
    for (const char* name : {"surfacecompact_png", "surfacelarge_png", "surfacemainstudio_png"})
    {
        SCOPED_TRACE(name);
        const auto img = image(name);
        const float unit = (float) img.getWidth() / 1056.0f;
        for (auto p : metal)
            EXPECT_TRUE(tintableMetal(img.getPixelAt((int) (p.x * unit), (int) (p.y * unit)))) << p.toString();
    }
    const auto rail = image("optionsHeaderlarge_png");
    EXPECT_TRUE(tintableMetal(rail.getPixelAt(rail.getWidth() / 2, rail.getWidth() * 15 / 1056)));
}

TEST(EmbeddedImages, ArtworkHasTheShapesTheDrawingCodeReliesOn)
{
    // The knob ring stands on full green, which the look keys out.
    const auto ring = image("RozuraZurKnobRingDesign4Chromav1_png");
    EXPECT_EQ(ring.getPixelAt(0, 0), juce::Colour(0xff00ff00));
    const auto centre = ring.getPixelAt(ring.getWidth() / 2, ring.getHeight() / 12);
    EXPECT_LE(centre.getGreen(), std::max(centre.getRed(), centre.getBlue()) + 18);

    // The logo: a shape on transparency (only its alpha is used).
    const auto logo = image("Vurazedazez_LogoEPSRender_png");
    EXPECT_EQ(logo.getPixelAt(2, 2).getAlpha(), 0);
    EXPECT_EQ(logo.getPixelAt(logo.getWidth() * 9 / 100, logo.getHeight() * 50 / 110).getAlpha(), 255);

    // The housing's window is opaque where the editors cut it out.
    const auto housing = image("valueHousing_png");
    for (auto p :
         {juce::Point<int>(20, 70), juce::Point<int>(162, 33), juce::Point<int>(305, 70), juce::Point<int>(162, 108)})
        EXPECT_EQ(housing.getPixelAt(p.x, p.y).getAlpha(), 255) << p.toString();

    // Knob pointers are transparent apart from the pointer, which points up.
    const auto pointer = image("mainKnobPointer_png");
    EXPECT_EQ(pointer.getPixelAt(pointer.getWidth() / 2, pointer.getHeight() * 3 / 4).getAlpha(), 0);
    EXPECT_GT(pointer.getPixelAt(pointer.getWidth() / 2, pointer.getHeight() * 30 / 100).getAlpha(), 200);

    // A lit badge differs from its unlit one; an off LED is darker than a lit one.
    const auto off = image("model73off_png"), on = image("model73on_png");
    EXPECT_NE(off.getPixelAt(off.getWidth() / 2, 12), on.getPixelAt(on.getWidth() / 2, 12));
    EXPECT_LT(image("meterledoff_png").getPixelAt(21, 18).getBrightness(),
              image("meterledgreen_png").getPixelAt(21, 18).getBrightness());
}
