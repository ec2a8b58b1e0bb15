#include "UiTestSupport.h"

#include <ui/Palette.h>
#include <ui/ServiceButton.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::VizeziServiceButton;
using rezazu::hardware::drawHeaderSwitchStateLamp;

juce::Image lamp(juce::Rectangle<float> rect, bool on, bool hover, juce::Point<float> offset = {})
{
    return rezazu::test::drawn(220, 120,
                               [&](juce::Graphics& g) { drawHeaderSwitchStateLamp(g, rect, on, hover, offset); });
}

juce::Image paint(VizeziServiceButton& button, bool highlighted, bool down)
{
    return rezazu::test::drawn(button.getWidth(), button.getHeight(),
                               [&](juce::Graphics& g) { button.paintButton(g, highlighted, down); });
}

TEST(ServiceButton, SwitchBoxKeepsTheArtworkAspectAndIsCentred)
{
    struct Case
    {
        float w, h;
        juce::Rectangle<float> box;
    };
    const Case cases[] = {
        {99.0f, 51.0f, {0.0f, 0.0f, 99.0f, 51.0f}},
        {300.0f, 51.0f, {100.5f, 0.0f, 99.0f, 51.0f}}, // wide: full height, centred across
        {99.0f, 200.0f, {0.0f, 74.5f, 99.0f, 51.0f}},  // tall: full width, centred down
        {198.0f, 102.0f, {0.0f, 0.0f, 198.0f, 102.0f}},
        {0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        const auto box = VizeziServiceButton::switchBox(c.w, c.h);
        EXPECT_NEAR(box.getX(), c.box.getX(), 1.0e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(box.getY(), c.box.getY(), 1.0e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(box.getWidth(), c.box.getWidth(), 1.0e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(box.getHeight(), c.box.getHeight(), 1.0e-3) << c.w << "x" << c.h;
    }
}

TEST(ServiceButton, LegendAreaSitsRightOfTheLampAndIsNeverNegative)
{
    struct Case
    {
        juce::Rectangle<float> box;
        juce::Rectangle<int> area;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 99.0f, 51.0f}, {30, 9, 55, 33}},    // 0.3 w left, 0.14 w right, 0.18 h top and bottom
        {{100.5f, 0.0f, 99.0f, 51.0f}, {130, 9, 56, 33}}, // edges 130.2 and 185.6 rounded
        {{0.0f, 0.0f, 198.0f, 102.0f}, {59, 18, 111, 66}},
        {{10.0f, 10.0f, 0.0f, 0.0f}, {10, 10, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const auto area = VizeziServiceButton::legendArea(c.box);
        EXPECT_EQ(area, c.area) << c.box.toString();
        EXPECT_GE(area.getWidth(), 0);
        EXPECT_GE(area.getHeight(), 0);
    }
}

TEST(ServiceButton, LampDrawsNothingWhenNeitherOnNorHovered)
{
    EXPECT_EQ(rezazu::test::inkedPixels(lamp({10.0f, 10.0f, 198.0f, 102.0f}, false, false), {}, 0), 0);
}

TEST(ServiceButton, LampCoreGlowAndHighlightWhenOn)
{
    const juce::Rectangle<float> rect{10.0f, 10.0f, 198.0f, 102.0f};
    const auto image = lamp(rect, true, false);
    // Core: x + 0.2 w = 49.6, y + 0.444 h = 55.3, size 11.4 x 11.4.
    // The core colour is cyan brightened by 0.52, painted at alpha 0xf5 over the glow.
    EXPECT_EQ(rezazu::hardware::cyan.brighter(0.52f).getARGB() & 0xffffffu, 0x87e9e5u);
    const auto core = image.getPixelAt(55, 61);
    EXPECT_NEAR(core.getRed(), 0x87, 3);
    EXPECT_NEAR(core.getGreen(), 0xe9, 3);
    EXPECT_NEAR(core.getBlue(), 0xe5, 3);
    EXPECT_EQ(core.getAlpha(), 0xf5 + (0x33 * (255 - 0xf5) + 127) / 255);
    // Glow ring 2.4 units around the core: cyan at alpha 0x33.
    const auto glow = image.getPixelAt(48, 61);
    EXPECT_NEAR(glow.getAlpha(), 0x33, 2);
    EXPECT_NEAR(glow.getRed(), rezazu::hardware::cyan.getRed(), 3);
    // Nothing beyond the glow.
    EXPECT_EQ(image.getPixelAt(44, 61).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(100, 61).getAlpha(), 0);
    // The hover ring is not drawn.
    EXPECT_EQ(image.getPixelAt(100, 14).getAlpha(), 0);
}

TEST(ServiceButton, LampOffsetMovesOnlyTheLamp)
{
    const juce::Rectangle<float> rect{10.0f, 10.0f, 198.0f, 102.0f};
    const auto moved = lamp(rect, true, false, {20.0f, 10.0f});
    EXPECT_EQ(moved.getPixelAt(55, 61).getAlpha(), 0);
    EXPECT_GE(moved.getPixelAt(75, 71).getAlpha(), 0xf5);
}

TEST(ServiceButton, HoverRingFollowsTheRectangleInsetByFour)
{
    const juce::Rectangle<float> rect{10.0f, 10.0f, 198.0f, 102.0f};
    const auto image = lamp(rect, false, true);
    EXPECT_GT(image.getPixelAt(100, 14).getAlpha(), 0x10); // top edge of the ring at y + 4
    EXPECT_GT(image.getPixelAt(14, 60).getAlpha(), 0x10);  // left edge at x + 4
    EXPECT_EQ(image.getPixelAt(100, 60).getAlpha(), 0);    // inside stays clear
    EXPECT_EQ(image.getPixelAt(100, 8).getAlpha(), 0);     // outside stays clear
}

TEST(ServiceButton, ZeroSizedRectangleDrawsNoNegativeShapes)
{
    const auto image = lamp({50.0f, 50.0f, 0.0f, 0.0f}, true, true);
    // Only the lamp's fixed glow margin may show, near the origin of the box.
    EXPECT_EQ(rezazu::test::inkedPixels(image, {0, 0, 45, 120}, 0), 0);
    EXPECT_EQ(rezazu::test::inkedPixels(image, {60, 0, 160, 120}, 0), 0);
}

TEST(ServiceButton, ToggledOffButtonHeldDownShowsTheLamp)
{
    VizeziServiceButton button;
    button.setButtonText("MODEL LINK");
    button.setSize(198, 102);
    // The lamp core: box (0, 0, 198, 102) plus the button's nudge (3.2, 0.4).
    const int lampX = 48, lampY = 51;
    EXPECT_EQ(paint(button, false, false).getPixelAt(lampX, lampY).getAlpha(), 0);
    EXPECT_GE(paint(button, false, true).getPixelAt(lampX, lampY).getAlpha(), 0xf5);
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_GE(paint(button, false, false).getPixelAt(lampX, lampY).getAlpha(), 0xf5);
}

TEST(ServiceButton, WideButtonKeepsLampAndLegendOnTheCentredBox)
{
    VizeziServiceButton button;
    button.setButtonText("APPLY");
    button.setSize(400, 51);
    const auto image = paint(button, true, true);
    const auto box = VizeziServiceButton::switchBox(400.0f, 51.0f);
    const auto boxInt = box.toNearestInt();
    // Everything drawn lies inside the box (lamp glow, legend, hover ring).
    EXPECT_EQ(rezazu::test::inkedPixels(image, {0, 0, boxInt.getX() - 1, 51}, 0), 0);
    EXPECT_EQ(rezazu::test::inkedPixels(image, {boxInt.getRight() + 1, 0, 400 - boxInt.getRight() - 1, 51}, 0), 0);
    EXPECT_GT(rezazu::test::inkedPixels(image, VizeziServiceButton::legendArea(box)), 20);
}

TEST(ServiceButton, SwitchImageIsStretchedToTheBox)
{
    VizeziServiceButton button;
    button.setSize(300, 102);
    button.switchImage = juce::Image(juce::Image::ARGB, 396, 204, true);
    button.switchImage.clear(button.switchImage.getBounds(), juce::Colour(0xff303030u));
    // A translucent colour left on the context does not fade the artwork.
    const auto image = rezazu::test::drawn(300, 102,
                                           [&](juce::Graphics& g)
                                           {
                                               g.setColour(juce::Colours::white.withAlpha(0.25f));
                                               button.paintButton(g, false, false);
                                           });
    const auto box = VizeziServiceButton::switchBox(300.0f, 102.0f).toNearestInt(); // 198 x 102 at x 51
    EXPECT_EQ(image.getPixelAt(box.getX() + 2, 50), juce::Colour(0xff303030u));
    EXPECT_EQ(image.getPixelAt(box.getRight() - 2, 100), juce::Colour(0xff303030u));
    EXPECT_EQ(image.getPixelAt(box.getX() - 2, 50).getAlpha(), 0);
}

TEST(ServiceButton, LongLegendIsSqueezedBeforeItIsShortened)
{
    // The legend font at 17 x scale: measure how wide the texts would be.
    const auto area = VizeziServiceButton::legendArea({0.0f, 0.0f, 198.0f, 102.0f});
    auto inkWidth = [&](const juce::String& text)
    {
        VizeziServiceButton button;
        button.setButtonText(text);
        button.setSize(198, 102);
        const auto image = paint(button, false, false);
        int left = image.getWidth(), right = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > 40)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair{left, right};
    };

    // Fits as it is: centred in the legend area.
    const auto [shortLeft, shortRight] = inkWidth("ON");
    EXPECT_NEAR((shortLeft + shortRight) / 2.0, area.getCentreX(), 3.0);

    // A little too long: squeezed, still inside the area, nothing cut.
    const auto [squeezedLeft, squeezedRight] = inkWidth("CONNECT PRE");
    EXPECT_GE(squeezedLeft, area.getX() - 1);
    EXPECT_LE(squeezedRight, area.getRight() + 1);
    EXPECT_GT(squeezedRight - squeezedLeft, area.getWidth() * 8 / 10);

    // Far too long: shortened, still inside the area.
    const auto [longLeft, longRight] = inkWidth("DISCONNECT EVERY PRE OF THIS CONSOLE NOW");
    EXPECT_GE(longLeft, area.getX() - 1);
    EXPECT_LE(longRight, area.getRight() + 1);
}

TEST(ServiceButton, DisabledButtonIsDrawnTheSame)
{
    VizeziServiceButton button;
    button.setButtonText("RESET");
    button.setSize(198, 102);
    button.setToggleState(true, juce::dontSendNotification);
    const auto enabled = paint(button, false, false);
    button.setEnabled(false);
    const auto disabled = paint(button, false, false);
    for (int y = 0; y < 102; y += 3)
        for (int x = 0; x < 198; x += 3)
            ASSERT_EQ(enabled.getPixelAt(x, y), disabled.getPixelAt(x, y));
}
} // namespace
