/*
 * Checks that the kit's text roles give the embedded typefaces, and that these really draw. Faces
 * are compared by name and by object identity, then string widths tell the roles apart. The
 * drawing tests render a string into an image through one shared helper and count its inked
 * pixels, which catches a face that loads but shows nothing. The last tests cover the
 * look-and-feel hook and the raw font data behind the roles.
 */
#include "UiTestSupport.h"

#include <FontResources.h>
#include <ui/Fonts.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::ui::TextRole;

// The text is centred in a fixed 240 x 48 image with ellipsis turned off, so pixel counts from
// different fonts compare the same characters.
juce::Image textSnapshot(const juce::Font& font, const juce::String& text)
{
    return rezazu::test::drawn(240, 48,
                               [&](juce::Graphics& g)
                               {
                                   g.setColour(juce::Colours::white);
                                   g.setFont(font);
                                   g.drawText(text, juce::Rectangle<int>(0, 0, 240, 48), juce::Justification::centred,
                                              false);
                               });
}

TEST(Fonts, EveryRoleAndWeightResolvesToAnEmbeddedTypeface)
{
    struct Case
    {
        TextRole role;
        const char* family;
    };
    for (const auto c : {Case{TextRole::legend, "Bebas Neue"}, Case{TextRole::body, "Roboto"},
                         Case{TextRole::numeric, "JetBrains Mono"}})
        for (const bool bold : {false, true})
        {
            const auto face = rezazu::ui::typeface(c.role, bold);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->getName(), c.family);
            EXPECT_EQ(rezazu::ui::familyName(c.role), c.family);

            const auto font = rezazu::ui::font(c.role, 14.0f, bold);
            // Identity is stricter than the name check: an installed font of the same family would
            // have the right name but be another object.
            EXPECT_EQ(font.getTypefacePtr().get(), face.get()) << "the font must keep the embedded face";
            EXPECT_EQ(font.isBold(), bold) << c.family;
            EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
        }
}

TEST(Fonts, HeightIsPassedThroughAndOtherRoleValuesGiveTheBodyFace)
{
    EXPECT_FLOAT_EQ(rezazu::ui::font(TextRole::legend, 17.0f * 1.6667f, true).getHeight(), 17.0f * 1.6667f);
    // Values outside the enum, above or below it, must fall back to the body face in the requested
    // weight. Equality here compares pointers, so repeated calls have to return the same cached
    // object.
    EXPECT_EQ(rezazu::ui::typeface(static_cast<TextRole>(7), false), rezazu::ui::typeface(TextRole::body, false));
    EXPECT_EQ(rezazu::ui::typeface(static_cast<TextRole>(-1), true), rezazu::ui::typeface(TextRole::body, true));
}

TEST(Fonts, NumericRoleIsMonospaced)
{
    const auto font = rezazu::ui::font(TextRole::numeric, 14.0f, false);
    // A narrow and a wide digit must take the same room, so that a changing value does not shift
    // its neighbours.
    EXPECT_NEAR(font.getStringWidthFloat("1111"), font.getStringWidthFloat("8888"), 0.01f);
    const auto body = rezazu::ui::font(TextRole::body, 14.0f, false);
    // The proportional body face acts as the control: its narrow and wide letters must differ by
    // more than 5 pixels, which shows that the measurement can tell them apart.
    EXPECT_GT(std::abs(body.getStringWidthFloat("iiii") - body.getStringWidthFloat("WWWW")), 5.0f);
}

TEST(Fonts, LegendRoleIsNarrowerThanBody)
{
    const auto legend = rezazu::ui::font(TextRole::legend, 17.0f, true);
    const auto body = rezazu::ui::font(TextRole::body, 17.0f, true);
    // The factor demands a clear gap: if the body text measured 100 pixels, the legend text would
    // have to stay below 95.
    EXPECT_LT(legend.getStringWidthFloat("CONSOLE LOAD"), body.getStringWidthFloat("CONSOLE LOAD") * 0.95f);
}

TEST(Fonts, EveryRoleDrawsVisibleGlyphsHeadless)
{
    for (const auto role : {TextRole::legend, TextRole::body, TextRole::numeric})
        for (const bool bold : {false, true})
        {
            const auto plain = textSnapshot(rezazu::ui::font(role, 20.0f, bold), "GAIN -12.5 dB");
            EXPECT_GT(rezazu::test::inkedPixels(plain), 150) << (int) role << (bold ? " bold" : " plain");
        }
}

TEST(Fonts, BoldDrawsHeavierStrokesThanPlain)
{
    for (const auto role : {TextRole::legend, TextRole::body, TextRole::numeric})
    {
        const auto plain = rezazu::test::inkedPixels(textSnapshot(rezazu::ui::font(role, 20.0f, false), "MIX LINK"));
        const auto bold = rezazu::test::inkedPixels(textSnapshot(rezazu::ui::font(role, 20.0f, true), "MIX LINK"));
        // Bold must ink over a tenth more pixels, in integer arithmetic: with 205 plain pixels the
        // limit is 2255 / 10 = 225, so 226 passes. Equal counts would mean that both weights draw
        // the same face.
        EXPECT_GT(bold, plain * 11 / 10) << (int) role;
    }
}

TEST(Fonts, KitLookAndFeelDrawsDefaultTextWithTheBodyFace)
{
    juce::LookAndFeel_V4 look;
    rezazu::ui::useKitTypefaces(look);
    // A font created without a family name asks for the default typeface, which is the case the
    // hook has to redirect.
    const auto face = look.getTypefaceForFont(juce::Font(15.0f));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getName(), "Roboto");
}

TEST(Fonts, EmbeddedFilesArePresent)
{
    for (const char* name : {"BebasNeue-Regular.otf", "BebasNeue-Bold.otf", "Roboto-Regular.ttf", "Roboto-Bold.ttf",
                             "JetBrainsMono-Regular.ttf", "JetBrainsMono-Bold.ttf"})
        EXPECT_GT(rezazu::resources::findFont(name).size(), 10000u) << name;
    // An unknown name gives an empty result, so callers can test for it before using the data.
    EXPECT_TRUE(rezazu::resources::findFont("Missing.ttf").empty());
}
} // namespace
