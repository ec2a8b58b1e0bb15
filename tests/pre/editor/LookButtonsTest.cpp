// The look draws a button by its key (component name, else its text): which
// artwork or vector switch a name gets, the lamp rules of the header switches
// and GAIN MATCH, the text buttons, fonts and tiny sizes.
#include "LookTestSupport.h"

#include <pre/editor/PreColours.h>
#include <ui/Palette.h>
#include <ui/ServiceButton.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::pre::RezazuLookAndFeel;
using rezazu::test::CodedArtwork;
namespace colours = rezazu::pre::colours;

// Calls the look directly, without a window or mouse: hover and press are passed in as flags,
// while name, text, toggle state and properties come from the button itself. The image is exactly
// the button's size, so pixel positions in the tests are button coordinates.
juce::Image paintToggle(RezazuLookAndFeel& look, juce::ToggleButton& button, bool highlighted = false,
                        bool down = false)
{
    return rezazu::test::drawn(button.getWidth(), button.getHeight(),
                               [&](juce::Graphics& g) { look.drawToggleButton(g, button, highlighted, down); });
}

// Paints background and then text on the same image, so a look that splits its work over the two
// calls is judged by the combined picture.
juce::Image paintTextButton(RezazuLookAndFeel& look, juce::TextButton& button, bool highlighted = false,
                            bool down = false)
{
    return rezazu::test::drawn(button.getWidth(), button.getHeight(),
                               [&](juce::Graphics& g)
                               {
                                   // Red is a decoy background colour: tests that expect only
                                   // artwork, or a bare header, would fail if the look filled the
                                   // button with it.
                                   look.drawButtonBackground(g, button, juce::Colours::red, highlighted, down);
                                   look.drawButtonText(g, button, highlighted, down);
                               });
}

std::unique_ptr<juce::ToggleButton> toggle(const juce::String& name, const juce::String& text, bool on, int w = 120,
                                           int h = 48)
{
    auto b = std::make_unique<juce::ToggleButton>(text);
    // The constructor also uses the text as the component name, so the name is set afterwards,
    // even when it is empty. Otherwise the row with an empty name would already be called "LOW
    // CUT" and the fallback to the text would go untested.
    b->setName(name);
    b->setToggleState(on, juce::dontSendNotification);
    b->setSize(w, h);
    return b;
}

// The kinds of drawing a toggle can get. Each has its own pixel check in the switch of
// ToggleIsDrawnByItsName, so a new kind needs a case there as well.
enum class Look
{
    artwork,      // the named image stretched over the button
    badgeArtwork, // the named image over the badge area (inset 2)
    header,       // lamp and legend only, no body
    ivoryCap,     // generic switch, off, ivory cap
    darkCap,      // generic switch, off, dark cap
    litAmber,     // generic switch, on, amber
    litCyan,      // generic switch, on, cyan
    vectorBadge,  // enamel badge drawn in vector form
};

// One row of the table below. Rows that expect no artwork leave the image null, and only the two
// artwork kinds read it. With artworkPresent false, the row is painted by a look whose image
// source returns nothing but null images.
struct NameCase
{
    const char* name;
    const char* text;
    bool on;
    Look look;
    const char* image = nullptr; // the artwork expected (Look::artwork, badgeArtwork)
    bool artworkPresent = true;
};

// The name picks the family, the text the variant and the toggle state the suffix: "SLOPE" with
// text "6" and state on gives lowCutSlope6on_png. Rows are independent, as each one builds its own
// button.
const NameCase nameCases[] = {
    {"LOW CUT", "OFF", false, Look::artwork, "lowCutPoweroff_png"},
    {"LOW CUT", "ON", true, Look::artwork, "lowCutPoweron_png"},
    {"", "LOW CUT", true, Look::artwork, "lowCutPoweron_png"}, // no name: keyed by its text
    {"ECO QUALITY", "ECO", true, Look::artwork, "detailsQualityon_png"},
    {"SIZE SELECTOR", "COMPACT", false, Look::artwork, "detailsSizeCompactoff_png"},
    {"SIZE SELECTOR", "STUDIO", true, Look::artwork, "detailsSizeStudioon_png"},
    {"SIZE SELECTOR", "XL", true, Look::artwork, "detailsSizeLargeon_png"}, // anything else: large
    {"SLOPE", "6", true, Look::artwork, "lowCutSlope6on_png"},
    {"SLOPE", "12", false, Look::artwork, "lowCutSlope12off_png"},
    {"SLOPE", "BES", true, Look::artwork, "lowCutSlopeBesselon_png"},
    {"SLOPE", "24", true, Look::artwork, "lowCutSlopeBesselon_png"}, // any other text: Bessel
    {"GAIN MATCH", "GAIN MATCH", false, Look::artwork, "serviceSwitch_png"},
    {"CIRCUIT", "RED", true, Look::badgeArtwork, "modelredon_png"},
    {"CIRCUIT", "4K", false, Look::badgeArtwork, "model4koff_png"},
    {"CIRCUIT", "XY", true, Look::vectorBadge},
    {"HEADER ALIVE", "ALIVE", true, Look::header},
    {"HEADER MIX LINK", "MIX LINK", false, Look::header},
    {"MIX LINK", "X", false, Look::darkCap},
    {"MIX LINK", "X", true, Look::litCyan},
    {"LOW CUT OFF", "X", false, Look::darkCap},
    {"BYPASS", "X", false, Look::ivoryCap},
    {"BYPASS", "X", true, Look::litAmber},
    {"header alive", "X", true, Look::litAmber}, // names are exact: not a header switch
    // Without their artwork the switches fall back to the generic switch.
    {"SLOPE", "6", false, Look::darkCap, nullptr, false},
    {"ECO QUALITY", "ECO", false, Look::darkCap, nullptr, false},
    {"LOW CUT", "OFF", false, Look::ivoryCap, nullptr, false},
    {"LOW CUT", "ON", true, Look::litAmber, nullptr, false},
    {"SIZE SELECTOR", "STUDIO", false, Look::ivoryCap, nullptr, false},
    {"CIRCUIT", "GR", true, Look::vectorBadge, nullptr, false},
};

// Recognises what was drawn from a few sampled pixels: the coded artwork is told apart by the
// colour belonging to each image name, the vector switches by the brightness or tint of their cap.
TEST(PreLookButtons, ToggleIsDrawnByItsName)
{
    CodedArtwork present;
    RezazuLookAndFeel withArt(present.source());
    RezazuLookAndFeel withoutArt([](const juce::String&) { return juce::Image(); });

    for (const auto& c : nameCases)
    {
        // Badges are tested at 78 x 64 and everything else at 120 x 48. The fixed sample points
        // below depend on these sizes.
        const bool badge = c.look == Look::badgeArtwork || c.look == Look::vectorBadge;
        auto button = toggle(c.name, c.text, c.on, badge ? 78 : 120, badge ? 64 : 48);
        const auto image = paintToggle(c.artworkPresent ? withArt : withoutArt, *button);
        const int W = button->getWidth(), H = button->getHeight();
        // On a badge this is pixel (74, 4), still within the artwork area, which is inset by 2 and
        // ends at x = 76. The same point therefore serves full-size artwork and badges.
        const auto corner = image.getPixelAt(W - 4, 4); // clear of lamps, legends and text
        const auto cap = image.getPixelAt(12, H / 2);   // the cap's left part, clear of its text
        const auto label = juce::String(c.name) + " / " + c.text;
        switch (c.look)
        {
            case Look::artwork:
            case Look::badgeArtwork:
                EXPECT_TRUE(rezazu::test::near(corner, present.colourOf(c.image))) << label;
                break;
            // Two points away from lamp and legend must be fully transparent; a body or a
            // background fill would cover them.
            case Look::header:
                EXPECT_EQ(corner.getAlpha(), 0) << label;
                EXPECT_EQ(image.getPixelAt(W / 2, 2).getAlpha(), 0) << label;
                break;
            // Something must be painted, but not an image: the sample near the top centre, (39,
            // 10), is compared with the colour of every name the look has requested from the
            // artwork source.
            case Look::vectorBadge:
                EXPECT_GT(corner.getAlpha(), 0) << label;
                for (const auto& name : present.requested)
                    EXPECT_FALSE(rezazu::test::near(image.getPixelAt(W / 2, 10), present.colourOf(name))) << label;
                break;
            // The limits for ivory (above 140) and dark (below 90) leave a gap, so shading on the
            // cap cannot make one pass for the other.
            case Look::ivoryCap:
                EXPECT_GT(rezazu::test::luma(cap), 140.0f) << label;
                break;
            case Look::darkCap:
                EXPECT_LT(rezazu::test::luma(cap), 90.0f) << label;
                break;
            // Lit caps are told apart by channel differences instead of exact colours, which
            // tolerates gradients. The 8-bit channels are promoted to int, so adding 40 cannot
            // wrap.
            case Look::litAmber:
                EXPECT_GT(cap.getRed(), cap.getBlue() + 40) << label;
                break;
            case Look::litCyan:
                EXPECT_GT(cap.getBlue(), cap.getRed() + 40) << label;
                EXPECT_GT(cap.getGreen(), cap.getRed() + 40) << label;
                break;
        }
    }
}

TEST(PreLookButtons, SizeSelectorTextButtonShowsItsArtworkAndNoText)
{
    CodedArtwork artwork;
    RezazuLookAndFeel look(artwork.source());
    juce::TextButton button("STUDIO");
    button.setName("SIZE SELECTOR");
    button.setSize(110, 44);
    const auto image = paintTextButton(look, button);
    // All 4840 pixels must have the artwork's colour, so neither the red background passed in nor
    // any text may show. The button was never toggled, hence the "off" image.
    EXPECT_EQ(rezazu::test::pixelsNear(image, artwork.colourOf("detailsSizeStudiooff_png")), 110 * 44);
}

/** Whether the lamp core of a switch filling w x h is lit in an image. */
bool lampLit(const juce::Image& image, int w, int h)
{
    // Core at (0.2 w + 0.0163 w, 0.444 h + 0.0035 h), 0.0575 w x 0.112 h.
    const auto c = image.getPixelAt(juce::roundToInt(0.245f * (float) w), juce::roundToInt(0.504f * (float) h));
    // The sample is the centre of the core: 0.2163 + 0.0575 / 2 is about 0.245 across and 0.4475 +
    // 0.112 / 2 about 0.504 down, which is pixel (32, 23) at 130 x 45. Red is not tested, so both
    // a cyan and a white core count as lit.
    return c.getAlpha() > 200 && c.getGreen() > 180 && c.getBlue() > 180;
}

/** Whether the hover ring (inset 4) shows at the middle of the top edge. */
bool ringShown(const juce::Image& image, int w)
{
    // Works only for switches without a body, where nothing else covers this point. GAIN MATCH has
    // artwork there, so its test compares against the artwork colour instead.
    return image.getPixelAt(w / 2, 4).getAlpha() > 0x10;
}

// The lamp has two sources, the "matchLamp" property and the press; the toggle state is not one of
// them. The ring depends on hover alone.
TEST(PreLookButtons, GainMatchLampFollowsTheMatchLampPropertyOrThePress)
{
    CodedArtwork artwork;
    RezazuLookAndFeel look(artwork.source());
    struct Case
    {
        bool toggled;
        // Three states, because an absent property must behave like false; for -1 the test below
        // leaves it unset instead of storing a value.
        int property; // -1 absent, 0 false, 1 true
        bool down, hover;
        bool lit, ring;
    };
    const Case cases[] = {
        {false, -1, false, false, false, false}, {true, -1, false, false, false, false}, // toggle alone: dark
        {true, 0, false, false, false, false},   {false, 1, false, false, true, false},  // property lights it
        {true, 1, false, false, true, false},    {false, 0, true, true, true, true},     // pressed lights it
        {false, -1, false, true, false, true},   {false, 1, false, true, true, true},
    };
    for (const auto& c : cases)
    {
        auto button = toggle("GAIN MATCH", "GAIN MATCH", c.toggled, 130, 45);
        if (c.property >= 0)
            button->getProperties().set("matchLamp", c.property == 1);
        const auto image = paintToggle(look, *button, c.hover, c.down);
        EXPECT_EQ(lampLit(image, 130, 45), c.lit) << c.toggled << c.property << c.down << c.hover;
        // The ring sits over the switch artwork: compare with the plain artwork colour.
        const bool ring = !rezazu::test::near(image.getPixelAt(65, 4), artwork.colourOf("serviceSwitch_png"));
        EXPECT_EQ(ring, c.ring) << c.toggled << c.property << c.down << c.hover;
    }
}

TEST(PreLookButtons, HeaderLampFollowsStateOrPressAndHoverDrawsTheRing)
{
    RezazuLookAndFeel look;
    struct Case
    {
        bool on, down, hover;
        bool lit, ring;
    };
    // The third row shows that a press lights the lamp without drawing the ring, the fourth that
    // hovering draws the ring without lighting the lamp.
    const Case cases[] = {
        {false, false, false, false, false}, {true, false, false, true, false}, {false, true, false, true, false},
        {false, false, true, false, true},   {true, false, true, true, true},
    };
    for (const auto& c : cases)
    {
        // Toggles (ALIVE, MIX LINK, OPTIONS) and text buttons (PRESET, HELP) alike.
        auto header = toggle("HEADER ALIVE", "ALIVE", c.on, 99, 51);
        const auto fromToggle = paintToggle(look, *header, c.hover, c.down);
        juce::TextButton preset("PRESET");
        // The name makes this text button a header switch. If it were treated as an ordinary
        // button, its filled background would read as a ring in the rows without hover.
        preset.setName("HEADER PRESET");
        preset.setToggleState(c.on, juce::dontSendNotification);
        preset.setSize(99, 51);
        const auto fromText = paintTextButton(look, preset, c.hover, c.down);
        for (const auto* image : {&fromToggle, &fromText})
        {
            EXPECT_EQ(lampLit(*image, 99, 51), c.lit) << c.on << c.down << c.hover;
            EXPECT_EQ(ringShown(*image, 99), c.ring) << c.on << c.down << c.hover;
        }
    }
}

TEST(PreLookButtons, HeaderSwitchHasNoBodyOnlyLampAndLegend)
{
    RezazuLookAndFeel look;
    auto button = toggle("HEADER MIX LINK", "MIX LINK", false, 132, 68);
    const auto image = paintToggle(look, *button);
    const auto legend = rezazu::VizeziServiceButton::legendArea({0.0f, 0.0f, 132.0f, 68.0f});
    EXPECT_GT(rezazu::test::inkedPixels(image, legend), 50);
    // Ink in the whole image minus ink in the legend area must be zero, so with the switch off
    // nothing at all may show outside the legend. The area is widened by one pixel to allow for
    // antialiased edges.
    EXPECT_EQ(rezazu::test::inkedPixels(image, {}, 0) - rezazu::test::inkedPixels(image, legend.expanded(1), 0), 0);
    EXPECT_GT(rezazu::test::pixelsNear(image, rezazu::hardware::ivory, legend, 3), 20); // ivory legend
}

// Calls drawButtonText alone, so any ink in the image is text and cannot come from a background.
TEST(PreLookButtons, DrawButtonTextSkipsHeadersAndTheSizeSelectorOnly)
{
    RezazuLookAndFeel look;
    const std::pair<const char*, bool> cases[] = {
        {"HEADER MIX LINK", false}, {"HEADER PRESET", false}, {"SIZE SELECTOR", false}, {"RESET", true},
        {"HEADER", true}, // "HEADER " needs its blank
    };
    for (const auto& [name, drawsText] : cases)
    {
        juce::TextButton button("TEXT");
        button.setName(name);
        button.setSize(120, 40);
        // White text shows up on the transparent image whatever default text colour the look would
        // supply.
        button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        const auto image =
            rezazu::test::drawn(120, 40, [&](juce::Graphics& g) { look.drawButtonText(g, button, false, false); });
        EXPECT_EQ(rezazu::test::inkedPixels(image) > 0, drawsText) << name;
    }
}

// Three different colours compete: red passed as the argument, orange as the button's "on" colour
// and dark blue as its plain colour. The result must equal the framework's drawing with dark blue,
// though the button is toggled on.
TEST(PreLookButtons, OtherTextButtonsUseTheFrameworkLookWithTheirOwnColour)
{
    RezazuLookAndFeel look;
    juce::LookAndFeel_V4 plain;
    juce::TextButton button("RESET");
    button.setName("RESET");
    button.setSize(120, 40);
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::darkblue);
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colours::orange);
    button.setToggleState(true, juce::dontSendNotification); // still the plain button colour
    for (const bool highlighted : {false, true})
    {
        const auto ours = rezazu::test::drawn(
            120, 40,
            [&](juce::Graphics& g) { look.drawButtonBackground(g, button, juce::Colours::red, highlighted, false); });
        const auto framework =
            rezazu::test::drawn(120, 40,
                                [&](juce::Graphics& g) {
                                    plain.drawButtonBackground(g, button, juce::Colours::darkblue, highlighted, false);
                                });
        // Every second pixel in both directions is compared. ASSERT ends the test at the first
        // difference, which avoids hundreds of failures for one wrong fill.
        for (int y = 0; y < 40; y += 2)
            for (int x = 0; x < 120; x += 2)
                ASSERT_EQ(ours.getPixelAt(x, y), framework.getPixelAt(x, y)) << x << "," << y;
    }
}

TEST(PreLookButtons, TextButtonFontGrowsWithTheButtonBetweenLimits)
{
    RezazuLookAndFeel look;
    juce::TextButton button;
    // The values fit 0.52 x height, held between 15.5 and 19: height 20 would give 10.4 and is
    // raised to 15.5, 34 gives 17.68, and 37 would give 19.24 and is cut to 19. Heights 30 and 37
    // lie just past the two limits.
    const std::pair<int, float> cases[] = {{0, 15.5f},   {20, 15.5f}, {30, 15.6f},
                                           {34, 17.68f}, {37, 19.0f}, {80, 19.0f}};
    for (const auto& [height, expected] : cases)
    {
        const auto font = look.getTextButtonFont(button, height);
        EXPECT_NEAR(font.getHeight(), expected, 1.0e-3) << height;
        EXPECT_TRUE(font.getTypefacePtr() != nullptr);
    }
}

TEST(PreLookButtons, GenericSwitchLegendsReadOnEveryCap)
{
    // Ivory caps carry dark legends (ivory on ivory would not read); dark
    // caps ivory legends; lit caps dark legends.
    RezazuLookAndFeel look([](const juce::String&) { return juce::Image(); });
    struct Case
    {
        const char* name;
        bool on;
        bool darkLegend;
    };
    const Case cases[] = {
        {"BYPASS", false, true}, {"BYPASS", true, true}, {"SLOPE", false, false}, {"MIX LINK", true, true}};
    for (const auto& c : cases)
    {
        auto button = toggle(c.name, "MMMM", c.on, 140, 44);
        const auto image = paintToggle(look, *button);
        // A 40 x 16 window in the middle of the 140 x 44 button, where the wide "MMMM" supplies
        // plenty of legend pixels.
        const juce::Rectangle<int> text(50, 14, 40, 16);
        const int dark = rezazu::test::pixelsNear(image, colours::obsidian, text, 40);
        const int light = rezazu::test::pixelsNear(image, colours::ivory, text, 30);
        // Only the expected legend colour is counted. The other one cannot be required to be
        // absent, because an ivory cap is itself made of ivory pixels.
        if (c.darkLegend)
            EXPECT_GT(dark, 15) << c.name << c.on;
        else
            EXPECT_GT(light, 15) << c.name << c.on;
    }
}

TEST(PreLookButtons, GenericSwitchCapSinksWhilePressed)
{
    RezazuLookAndFeel look([](const juce::String&) { return juce::Image(); });
    // The text is empty so that no legend can cross the sampled column at x = 60.
    auto button = toggle("BYPASS", "", false, 120, 48);
    const auto up = paintToggle(look, *button, false, false);
    const auto pressed = paintToggle(look, *button, false, true);
    // The cap's top edge: y 6.3 released, 7.1 pressed; above it the black well.
    const auto brightness = [](const juce::Image& image, int y) { return rezazu::test::luma(image.getPixelAt(60, y)); };
    // Pixel row 6 spans y 6 to 7. Released, the cap starts at 6.3 and covers about 70% of it;
    // pressed, it starts at 7.1 and leaves the row to the well, so the brightness must drop
    // clearly.
    EXPECT_GT(brightness(up, 6), brightness(pressed, 6) + 50.0f);
}

// Uses sizes down to 0 x 0, where insets exceed the button, with state, hover and press all on so
// that lamps, halos and rings are included.
TEST(PreLookButtons, TinyButtonsDrawNothingOutsideTheirReach)
{
    RezazuLookAndFeel look;
    RezazuLookAndFeel bare([](const juce::String&) { return juce::Image(); });
    for (auto* lf : {&look, &bare})
        for (const auto& [w, h] : {std::pair{0, 0}, {1, 1}, {4, 4}, {9, 7}, {14, 12}})
            for (const auto* name : {"BYPASS", "MIX LINK", "HEADER ALIVE", "GAIN MATCH", "CIRCUIT", "SLOPE"})
            {
                // The text "12" names existing artwork for both "CIRCUIT" and "SLOPE", so the
                // first look takes the image path for them and the bare look the vector path.
                auto button = toggle(name, "12", true, w, h);
                const auto image = rezazu::test::drawn(80, 80,
                                                       [&](juce::Graphics& g)
                                                       {
                                                           // Moving the origin into the 80 x 80 image makes
                                                           // overflow to the left and above visible too; at the
                                                           // image's edge it would be clipped and go unnoticed.
                                                           // Even the 14 x 12 button's widened area, from 15 to
                                                           // 59 across, fits inside.
                                                           g.setOrigin(30, 30);
                                                           lf->drawToggleButton(g, *button, true, true);
                                                       });
                // Shadows and halos reach up to 10 units beyond the switch, plus a 4 unit offset.
                const auto reach = juce::Rectangle<int>(30, 30, w, h).expanded(15);
                // Total ink minus ink within reach counts the stray pixels, and one is enough to
                // fail.
                EXPECT_EQ(rezazu::test::inkedPixels(image, {}, 0) - rezazu::test::inkedPixels(image, reach, 0), 0)
                    << name << " " << w << "x" << h;
                // At zero size the other four names must leave the image completely empty; the
                // header switch and GAIN MATCH are held only to the reach checked above.
                if (w == 0 && juce::String(name) != "HEADER ALIVE" && juce::String(name) != "GAIN MATCH")
                {
                    EXPECT_EQ(rezazu::test::inkedPixels(image, {}, 0), 0) << name;
                }
            }
}
} // namespace
