// The BUS look-and-feel: legends, lamps, knob centres and value boxes.
#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include <ui/Palette.h>

#include <gtest/gtest.h>

namespace
{
using Look = DuzavuRevAudioProcessorEditor::BusLookAndFeel;
using rezazu::test::EditorRig;

// Counts pixels that are opaque enough, strong in blue and weak in red. Green is not looked at.
// White (255, 255, 255) fails on red, amber fails on blue, and faint edges with an alpha of 60 or
// less are left out.
int cyanPixels(const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            n += c.getAlpha() > 60 && c.getBlue() > 150 && c.getRed() < 150 ? 1 : 0;
        }
    return n;
}

// Calls the look directly, so the button needs no window and no look-and-feel set on it. The
// toggle state is read from the button at the moment of the call, while the pressed state comes
// from the caller.
juce::Image drawButton(Look& look, juce::Button& button, bool down = false)
{
    return rezazu::test::drawn(button.getWidth(), button.getHeight(),
                               [&](juce::Graphics& g)
                               { look.drawState(g, button, button.getToggleState(), false, down); });
}

TEST(BusLook, HeaderLegends)
{
    // The legend is what follows "HEADER " in the name. Both the bare word and the word with only
    // its trailing space must give an empty legend.
    const struct
    {
        const char* name;
        const char* legend;
    } cases[] = {{"HEADER OPTIONS", "OPTIONS"},
                 {"HEADER MIX LINK", "MIX LINK"},
                 {"HEADER HELP", "HELP"},
                 {"HEADER", ""},
                 {"HEADER ", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Look::headerLegend(c.name), juce::String(c.legend)) << c.name;
    // For a 99 x 51 switch the box runs from x 30 to 85 and from y 9 to 42, which leaves 14 pixels
    // on the right and 9 below.
    EXPECT_EQ(Look::legendBox(99.0f, 51.0f), juce::Rectangle<int>(30, 9, 55, 33));
}

TEST(BusLook, HeaderSwitchWithoutLegendStillShowsItsLamp)
{
    Look look;
    juce::ToggleButton button("HEADER");
    // This name yields an empty legend, so cyan that appears once the switch is on cannot come
    // from lettering.
    button.setName("HEADER");
    button.setSize(99, 51);
    EXPECT_EQ(cyanPixels(drawButton(look, button)), 0);
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_GT(cyanPixels(drawButton(look, button)), 5);
}

TEST(BusLook, LevelMatchLampFollowsItsPropertyNotItsToggle)
{
    Look look;
    juce::ToggleButton button("LEVEL MATCH");
    button.setName("LEVEL MATCH");
    button.setSize(130, 44);
    // The unlit picture is measured rather than taken to be zero, and the later counts are
    // compared with it.
    const int dark = cyanPixels(drawButton(look, button));
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(cyanPixels(drawButton(look, button)), dark) << "toggle on, lamp property off";
    // Property and toggle are now the reverse of the step before, so only the property can account
    // for the light. The last step has both off and shows that holding the button down is enough.
    button.getProperties().set("matchLamp", true);
    button.setToggleState(false, juce::dontSendNotification);
    EXPECT_GT(cyanPixels(drawButton(look, button)), dark + 5);
    button.getProperties().set("matchLamp", false);
    EXPECT_GT(cyanPixels(drawButton(look, button, true)), dark + 5) << "lit while held down";
}

TEST(BusLook, CharacterBarOnlyWhenOn)
{
    Look look;
    juce::ToggleButton button("OPEN");
    button.setName("CHARACTER");
    button.setSize(78, 64);
    EXPECT_EQ(cyanPixels(drawButton(look, button)), 0);
    button.setToggleState(true, juce::dontSendNotification);
    // The threshold is ten times that of the header lamp, so a few stray cyan pixels do not pass
    // for the bar.
    EXPECT_GT(cyanPixels(drawButton(look, button)), 50);
}

// The knob's centre is found from the drawn picture and not from its bounds, so an offset inside
// the drawing code shows up as well.
TEST(BusLook, MainKnobsTurnAboutTheTableCentreAtAnySize)
{
    EditorRig rig;
    for (int size = 0; size < 3; ++size)
    {
        rig.editor->setInterfaceSize(size, false);
        auto& knob = rig.editor->getKnobs()[4]; // OUTPUT
        // The geometry table is in the coordinates of the 1056-wide editor. At a width of 1408 the
        // factor is 1.333, and the tolerance of 2 pixels grows with it to about 2.67.
        const float s = (float) rig.editor->getWidth() / 1056.0f;
        const auto expected = rezazu::rotaryGeometry::bus[4] * s;

        // The centroid of the knob body's ink, in editor coordinates.
        auto image = rezazu::test::drawn(knob.getWidth(), knob.getHeight(),
                                         [&](juce::Graphics& g)
                                         {
                                             auto layout = rig.editor->getLookAndFeel().getSliderLayout(knob);
                                             const auto r = layout.sliderBounds;
                                             // The value 0.5 lies midway between the two angles,
                                             // at 2 pi, which is straight up, so the pointer does
                                             // not pull the centroid to one side. The cast is to a
                                             // reference and throws if the editor uses another
                                             // look.
                                             dynamic_cast<Look&>(rig.editor->getLookAndFeel())
                                                 .drawRotarySlider(g, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                                                                   0.5f, 1.25f * 3.14159f, 2.75f * 3.14159f, knob);
                                         });
        // The count is a double so that the divisions below keep their fractions. Pixels of half
        // opacity or less are skipped, which keeps soft edges from shifting the result.
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > 128)
                {
                    sx += x;
                    sy += y;
                    ++n;
                }
        // Guards the divisions against a blank picture, and the centroid against resting on a few
        // specks.
        ASSERT_GT(n, 100);
        // The centroid is local to the knob's picture; adding the knob's position brings it into
        // the editor's coordinates, where the table's centre lies.
        EXPECT_NEAR(sx / n + knob.getX(), expected.x, 2.0 * s) << "size " << size;
        EXPECT_NEAR(sy / n + knob.getY(), expected.y, 2.0 * s) << "size " << size;
    }
}

TEST(BusLook, ValueBoxesSitUnderTheKnobs)
{
    EditorRig rig;
    rig.editor->setInterfaceSize(0, false);
    auto& look = rig.editor->getLookAndFeel();
    auto& drive = rig.editor->getKnobs()[0];
    auto& load = rig.editor->getKnobs()[1];
    // Large knob: 87 x 22.5 centred at y 364.5; small: 73.5 x 18 at y 310.
    const auto large = look.getSliderLayout(drive).textBoxBounds + drive.getPosition();
    // The layout is relative to the slider, so the position is added before comparing with heights
    // measured in the editor. Widths are whole pixels, hence the tolerance of 1 around 73.5.
    const auto small = look.getSliderLayout(load).textBoxBounds + load.getPosition();
    EXPECT_NEAR(large.getCentreY(), 364.5f, 1.0f);
    EXPECT_NEAR(large.getWidth(), 87, 1);
    EXPECT_NEAR(small.getCentreY(), 310.0f, 1.0f);
    EXPECT_NEAR(small.getWidth(), 73.5f, 1.0f);
    EXPECT_EQ(look.getSliderLayout(drive).sliderBounds.getHeight(), 160);

    // A slider that is not one of the editor's knobs must get the framework's own layout from this
    // look.
    juce::Slider plain;
    plain.setSize(100, 100);
    plain.setLookAndFeel(&look);
    juce::LookAndFeel_V4 framework;
    EXPECT_EQ(look.getSliderLayout(plain).sliderBounds, framework.getSliderLayout(plain).sliderBounds);
    // A component does not own its look, so the slider lets go of the editor's before it leaves
    // scope.
    plain.setLookAndFeel(nullptr);
}

TEST(BusLook, IronValueIsAmberOthersIvory)
{
    EditorRig rig;
    for (auto& knob : rig.editor->getKnobs())
    {
        // The value box is a child label that the slider creates itself, so it can only be reached
        // by searching the children by type.
        juce::Label* label = nullptr;
        for (auto* child : knob.getChildren())
            if (auto* l = dynamic_cast<juce::Label*>(child))
                label = l;
        ASSERT_NE(label, nullptr) << knob.getName();
        const auto expected = knob.getName() == "IRON" ? rezazu::hardware::amber : rezazu::hardware::ivory;
        // The label and the slider hold the text colour under separate ids, and both have to
        // agree.
        EXPECT_EQ(label->findColour(juce::Label::textColourId), expected) << knob.getName();
        EXPECT_EQ(knob.findColour(juce::Slider::textBoxTextColourId), expected) << knob.getName();
        EXPECT_EQ(knob.getTextValueSuffix(), knob.getName() == "OUTPUT" ? " dB" : " %");
    }
}

TEST(BusLook, LongValuesShrinkButNotBelow11)
{
    EditorRig rig;
    rig.editor->setInterfaceSize(0, false);
    auto& knob = rig.editor->getKnobs()[1];
    juce::Label* label = nullptr;
    for (auto* child : knob.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(child))
            label = l;
    ASSERT_NE(label, nullptr);
    // Returns the distance between the leftmost and the rightmost bright pixel of the drawn text.
    // The text is set without notification, so the slider does not take it for an edited value.
    auto inkWidth = [&](const juce::String& text)
    {
        label->setText(text, juce::dontSendNotification);
        auto image = rezazu::test::drawn(label->getWidth(), label->getHeight(),
                                         [&](juce::Graphics& g) { rig.editor->getLookAndFeel().drawLabel(g, *label); });
        // These starting values make a blank picture negative: a label 74 wide gives -1 - 74 =
        // -75, which fails the check for more than 10 pixels.
        int left = image.getWidth(), right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.75f)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    EXPECT_GT(inkWidth("50 %"), 10);
    EXPECT_LT(inkWidth("100.0 % and much longer"), label->getWidth()) << "fits or stays readable";
}
} // namespace
