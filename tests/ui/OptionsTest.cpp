// The options page: its controls and geometry at the three sizes, lamps that
// follow sync only, callbacks, and the BUS tone controls attached to a
// parameter tree with the BUS's own parameters.
#include "HelpTestSupport.h"
#include "StandInProcessor.h"

#include <bus/processor/BusParameters.h>
#include <ui/Palette.h>
#include <ui/options/Options.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::VizeziOptions;
using rezazu::test::click;

/** A parameter tree with the BUS's parameters. */
struct BusTree
{
    // Must stay declared before state, which keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    rezazu::pictures::StandInProcessor processor;
    juce::AudioProcessorValueTreeState state{processor, nullptr, "DUZAVUREV", rezazu::bus::createParameterLayout()};

    // Gives the value in the parameter's own units, not normalised. The id must exist in the tree,
    // since an unknown one yields a null pointer that is dereferenced here.
    float value(const char* id) const { return state.getRawParameterValue(id)->load(); }
};

/** A selector stand-in: a combo box that counts its syncs. */
struct CountingSelector : juce::ComboBox
{
    int syncs = 0;
    // An ordinary method, not an override, because juce::ComboBox has no sync of its own.
    void sync() { ++syncs; }
};

std::vector<juce::Component*> children(juce::Component& c)
{
    std::vector<juce::Component*> all;
    for (auto* child : c.getChildren())
        all.push_back(child);
    return all;
}

// Looks at the direct parent only and says nothing about visibility, which tests check separately.
bool isChild(juce::Component& parent, juce::Component& c)
{
    return c.getParentComponent() == &parent;
}

TEST(Options, ControlsCarryTheirNamesTitlesTextsAndTooltips)
{
    // The first argument is true for the PRE page and false for the BUS page.
    VizeziOptions page(false, {});
    EXPECT_EQ(page.colourSetBox.getName(), "Colour set");
    EXPECT_EQ(page.colourSetBox.getTitle(), "Colour set");
    EXPECT_EQ(page.colourSetBox.getNumItems(), 5);
    // Item indices start at 0 but item ids at 1, so this is the fifth colour set, and the selected
    // id 1 below is the first item.
    EXPECT_EQ(page.colourSetBox.getItemText(4), "Silver");
    EXPECT_EQ(page.helpLanguageBox.getTitle(), "Help language");
    EXPECT_EQ(page.helpLanguageBox.getItemText(3), "ES");
    EXPECT_EQ(page.colourSetBox.getSelectedId(), 1);
    EXPECT_EQ(page.helpLanguageBox.getSelectedId(), 1);
    EXPECT_EQ(page.introButton.getTitle(), "Short introduction");
    EXPECT_EQ(page.introButton.getButtonText(), "INTRO");

    struct Case
    {
        juce::Button* button;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {&page.sizeButtons[0], "Window size S: 1056 x 510", "S"},
        {&page.sizeButtons[1], "Window size X: 1408 x 680", "X"},
        {&page.sizeButtons[2], "Window size XL: 1760 x 850", "XL"},
        {&page.resetButton, "Reset peak and loudness meters", "RESET"},
        {&page.closeButton, "CLOSE", "CLOSE"},
        {&page.realtimeButtons[0], "Realtime ECO", "ECO"},
        {&page.realtimeButtons[2], "Realtime HIGH", "HIGH"},
        {&page.bounceButtons[1], "Bounce NORMAL", "NORMAL"},
        {&page.breatheButtons[0], "Breathe OFF", "OFF"},
        {&page.breatheButtons[2], "Breathe DEEP", "DEEP"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.button->getTitle(), c.title);
        EXPECT_EQ(c.button->getButtonText(), c.text);
        // A button that toggled itself on a click would light its lamp before the owner had
        // accepted the change.
        EXPECT_FALSE(c.button->getClickingTogglesState()) << c.title;
    }
    EXPECT_EQ(page.sizeButtons[1].getTooltip(), "X: 1408 x 680. Audio quality stays unchanged.");
    EXPECT_EQ(page.bounceButtons[0].getTooltip(), "Quality when the host reports offline rendering.");
}

TEST(Options, PrePageHasNoResetBreatheOrToneControlsAndTakesNoClicksItself)
{
    VizeziOptions page(true, {});
    // On the PRE page the reset button is a child but hidden, unlike the breathe buttons and tone
    // sliders, which are not added at all.
    EXPECT_TRUE(isChild(page, page.resetButton));
    EXPECT_FALSE(page.resetButton.isVisible());
    for (auto& b : page.breatheButtons)
        EXPECT_FALSE(isChild(page, b));
    for (auto* s : {&page.preDriveSlider, &page.preAliveSlider, &page.busAliveSlider, &page.sweetAmountSlider})
        EXPECT_FALSE(isChild(page, *s));
    // Laying the page out again must not bring the reset button back.
    page.setSize(1760, 850);
    EXPECT_FALSE(page.resetButton.isVisible());

    // Both flags start opposite to the expected values, so the checks pass only if the page really
    // reports them.
    bool self = true, kids = false;
    page.getInterceptsMouseClicks(self, kids);
    EXPECT_FALSE(self);
    EXPECT_TRUE(kids);

    VizeziOptions bus(false, {});
    EXPECT_TRUE(bus.resetButton.isVisible());
    for (auto& b : bus.breatheButtons)
        EXPECT_TRUE(isChild(bus, b) && b.isVisible());
    EXPECT_FALSE(isChild(bus, bus.preDriveSlider)) << "tone sliders come with setToneControls";
}

TEST(Options, GeometryAtTheThreeSizes)
{
    // control is a plain function pointer, filled by lambdas without captures. A pointer to a
    // control would not do, because each case builds its own page.
    struct Case
    {
        bool isPre;
        int width;
        juce::Component* (*control)(VizeziOptions&);
        juce::Rectangle<int> expected;
    };
    using P = VizeziOptions;
    // Positions and sizes grow with width / 1056 and are rounded to whole pixels. The PRE quality
    // buttons show it: 110 by 51 at width 1056 becomes 183 by 85 at 1760, as the scale is 5/3 and
    // 110 * 5/3 = 183.33.
    const Case cases[] = {
        {false, 1408, [](P& p) -> juce::Component* { return &p.introButton; }, {83, 629, 147, 40}},
        {true, 1408, [](P& p) -> juce::Component* { return &p.introButton; }, {83, 629, 147, 40}},
        {false, 1056, [](P& p) -> juce::Component* { return &p.helpLanguageBox; }, {510, 476, 70, 24}},
        {false, 1056, [](P& p) -> juce::Component* { return &p.colourSetBox; }, {270, 476, 140, 24}},
        {false, 1760, [](P& p) -> juce::Component* { return &p.closeButton; }, {1430, 165, 183, 73}},
        {true, 1056, [](P& p) -> juce::Component* { return &p.sizeButtons[2]; }, {599, 414, 110, 44}},
        {true, 1056, [](P& p) -> juce::Component* { return &p.realtimeButtons[1]; }, {473, 205, 110, 51}},
        {true, 1760, [](P& p) -> juce::Component* { return &p.bounceButtons[2]; }, {983, 470, 183, 85}},
        {false, 1056, [](P& p) -> juce::Component* { return &p.sizeButtons[0]; }, {642, 411, 108, 44}},
        {false, 1408, [](P& p) -> juce::Component* { return &p.realtimeButtons[2]; }, {1171, 273, 144, 59}},
        {false, 1056, [](P& p) -> juce::Component* { return &p.bounceButtons[1]; }, {760, 282, 108, 44}},
        {false, 1760, [](P& p) -> juce::Component* { return &p.breatheButtons[1]; }, {720, 585, 133, 73}},
        {false, 1056, [](P& p) -> juce::Component* { return &p.resetButton; }, {194, 420, 110, 44}},
    };
    for (const auto& c : cases)
    {
        VizeziOptions page(c.isPre, {});
        // The integer division is exact at all three widths: 1056, 1408 and 1760 give heights of
        // 510, 680 and 850.
        page.setSize(c.width, c.width * 510 / 1056);
        EXPECT_EQ(c.control(page)->getBounds(), c.expected)
            << (c.isPre ? "PRE " : "BUS ") << c.width << " " << c.control(page)->getTitle();
    }
}

TEST(Options, ToneKnobsStandPreAliveFirstAndTheirTextBoxesScale)
{
    BusTree tree;
    for (const int width : {1056, 1408, 1760})
    {
        VizeziOptions page(false, {});
        // The sliders become children here, before the size is set, so the layout that setSize
        // triggers already includes them.
        page.setToneControls(tree.state);
        page.setSize(width, width * 510 / 1056);
        const float s = (float) width / 1056.0f;
        // Each of the four numbers is scaled and rounded on its own. At width 1408 the scale is
        // 4/3, so scaled(62, 210) gives x 82.67 -> 83, y 280, width 154.67 -> 155 and height 140.
        auto scaled = [s](int x, int y)
        {
            return juce::Rectangle<int>(juce::roundToInt((float) x * s), juce::roundToInt((float) y * s),
                                        juce::roundToInt(116.0f * s), juce::roundToInt(105.0f * s));
        };
        EXPECT_EQ(page.preAliveSlider.getBounds(), scaled(62, 210)) << width;
        EXPECT_EQ(page.preDriveSlider.getBounds(), scaled(194, 210)) << width;
        EXPECT_EQ(page.busAliveSlider.getBounds(), scaled(348, 210)) << width;
        EXPECT_EQ(page.sweetAmountSlider.getBounds(), scaled(480, 210)) << width;
        // The text box scales from 100 by 22, so at width 1760 it is 167 by 37 (166.67 and 36.67
        // rounded).
        EXPECT_EQ(page.sweetAmountSlider.getTextBoxWidth(), juce::roundToInt(100.0f * s));
        EXPECT_EQ(page.sweetAmountSlider.getTextBoxHeight(), juce::roundToInt(22.0f * s));
        EXPECT_FALSE(page.sweetAmountSlider.isTextBoxEditable());
    }
}

TEST(Options, LampsFollowSyncOnlyNeverAClick)
{
    VizeziOptions page(false, {});
    std::vector<int> realtime;
    page.onRealtimeQuality = [&](int q) { realtime.push_back(q); };
    // The arguments are size, realtime, bounce and breathe, each a 0-based position in its row of
    // three.
    page.sync(1, 1, 2, 0);

    auto lamps = [](const std::array<rezazu::VizeziServiceButton, 3>& row)
    {
        // Reads a row from left to right, so "010" means the middle lamp is lit. The juce::String
        // at the front makes each + a concatenation, as two plain literals could not be added.
        return juce::String(row[0].getToggleState() ? "1" : "0") + (row[1].getToggleState() ? "1" : "0") +
               (row[2].getToggleState() ? "1" : "0");
    };
    EXPECT_EQ(lamps(page.sizeButtons), "010");
    EXPECT_EQ(lamps(page.realtimeButtons), "010");
    EXPECT_EQ(lamps(page.bounceButtons), "001");
    EXPECT_EQ(lamps(page.breatheButtons), "100");

    // The click only reports the wish through the callback. The lamp moves at the next sync, when
    // the owner passes the new state back.
    click(page.realtimeButtons[2]);
    EXPECT_EQ(realtime, std::vector<int>{2});
    EXPECT_EQ(lamps(page.realtimeButtons), "010") << "a click changes no lamp by itself";
    page.sync(1, 2, 2, 0);
    EXPECT_EQ(lamps(page.realtimeButtons), "001");

    // Valid positions are 0 to 2, so each of these four values misses its row, and the twelve
    // lamps read as twelve zeros.
    page.sync(7, -1, 3, 5); // out of range: nothing lit
    EXPECT_EQ(lamps(page.sizeButtons) + lamps(page.realtimeButtons) + lamps(page.bounceButtons) +
                  lamps(page.breatheButtons),
              "000000000000");
}

TEST(Options, EveryControlReportsThroughItsCallback)
{
    VizeziOptions page(false, {});
    // All callbacks write to one list, so the comparison at the end checks the order and number of
    // calls as well as their values. A control that reported twice would fail it.
    juce::StringArray calls;
    page.onLanguage = [&](int v) { calls.add("language " + juce::String(v)); };
    page.onIntroduction = [&] { calls.add("intro"); };
    page.onColourSet = [&](int v) { calls.add("colour " + juce::String(v)); };
    page.onSize = [&](int v) { calls.add("size " + juce::String(v)); };
    page.onResetMeters = [&] { calls.add("reset"); };
    page.onClose = [&] { calls.add("close"); };
    page.onRealtimeQuality = [&](int v) { calls.add("realtime " + juce::String(v)); };
    page.onBounceQuality = [&](int v) { calls.add("bounce " + juce::String(v)); };
    page.onBreathe = [&](int v) { calls.add("breathe " + juce::String(v)); };

    // Callbacks get the 0-based index, not the item id: id 5 reports "colour 4" and id 4 reports
    // "language 3". Both ids differ from the initial 1, as selecting the current item again would
    // notify nobody. The synchronous notification makes the call arrive before the next line.
    page.colourSetBox.setSelectedId(5, juce::sendNotificationSync);    // "Silver"
    page.helpLanguageBox.setSelectedId(4, juce::sendNotificationSync); // "ES"
    click(page.introButton);
    click(page.sizeButtons[2]);
    click(page.resetButton);
    click(page.closeButton);
    click(page.realtimeButtons[0]);
    click(page.bounceButtons[1]);
    click(page.breatheButtons[2]);
    EXPECT_EQ(calls.joinIntoString(", "),
              "colour 4, language 3, intro, size 2, reset, close, realtime 0, bounce 1, breathe 2");

    // Without callbacks nothing happens (and nothing crashes).
    VizeziOptions bare(true, {});
    bare.colourSetBox.setSelectedId(2, juce::sendNotificationSync);
    click(bare.introButton);
    click(bare.sizeButtons[0]);
    click(bare.closeButton);
}

TEST(Options, ToneSlidersAreSetUpAndAttachedToTheBusParameters)
{
    BusTree tree;
    VizeziOptions page(false, {});
    page.setToneControls(tree.state);

    // minimum, maximum and initial are in the units the user sees, and text is the initial value
    // as the slider prints it: one decimal for dB, none for percent.
    struct Case
    {
        juce::Slider* slider;
        const char* id;
        const char* title;
        double minimum, maximum, initial;
        const char* text;
    };
    const Case cases[] = {
        {&page.preDriveSlider, "predrive", "PRE DRIVE", 0.0, 24.0, 0.0, "0.0 dB"},
        {&page.preAliveSlider, "aliveamount", "PRE ALIVE", 0.0, 400.0, 150.0, "150 %"},
        {&page.busAliveSlider, "busaliveamount", "BUS ALIVE", 0.0, 400.0, 100.0, "100 %"},
        {&page.sweetAmountSlider, "sweetamount", "SWEET AMOUNT", 0.0, 200.0, 100.0, "100 %"},
    };
    for (const auto& c : cases)
    {
        auto& s = *c.slider;
        EXPECT_TRUE(isChild(page, s) && s.isVisible()) << c.title;
        EXPECT_EQ(s.getName(), c.title);
        EXPECT_EQ(s.getTitle(), c.title);
        EXPECT_EQ(s.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        // JUCE measures rotary angles clockwise from the top, so the travel runs from 225 to 495
        // degrees: a 270 degree sweep with the gap at the bottom.
        EXPECT_FLOAT_EQ(s.getRotaryParameters().startAngleRadians, juce::MathConstants<float>::pi * 1.25f);
        EXPECT_FLOAT_EQ(s.getRotaryParameters().endAngleRadians, juce::MathConstants<float>::pi * 2.75f);
        EXPECT_TRUE(s.getRotaryParameters().stopAtEnd);
        EXPECT_EQ(s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_FALSE(s.isTextBoxEditable());
        // These four values are one setting, the slider's velocity mode parameters. Swappable
        // means a modifier key can switch the mode during a drag.
        EXPECT_DOUBLE_EQ(s.getVelocitySensitivity(), 0.25);
        EXPECT_EQ(s.getVelocityThreshold(), 1);
        EXPECT_DOUBLE_EQ(s.getVelocityOffset(), 0.0);
        EXPECT_TRUE(s.getVelocityModeIsSwappable());
        // The number of pixels a plain drag needs to cover the full range.
        EXPECT_EQ(s.getMouseDragSensitivity(), 220);
        EXPECT_EQ(s.findColour(juce::Slider::textBoxTextColourId), rezazu::hardware::ivory);
        EXPECT_EQ(s.findColour(juce::Slider::textBoxBackgroundColourId), juce::Colour(0xff09151eu));
        EXPECT_EQ(s.findColour(juce::Slider::textBoxOutlineColourId), juce::Colour(0xff36505cu));
        EXPECT_TRUE(s.getTooltip().isNotEmpty());
        EXPECT_DOUBLE_EQ(s.getMinimum(), c.minimum) << c.title;
        EXPECT_DOUBLE_EQ(s.getMaximum(), c.maximum) << c.title;
        // No test code has set a value yet, so this is the parameter's default, brought over by
        // the attachment.
        EXPECT_DOUBLE_EQ(s.getValue(), c.initial) << c.title;
        EXPECT_EQ(s.getTextFromValue(s.getValue()), c.text) << c.title;
    }

    // The knob moves the parameter, and the parameter the knob.
    page.preDriveSlider.setValue(12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(tree.value("predrive"), 12.0f);
    // This call takes a normalised value: 0.25 of the range 0 to 200 puts the knob at 50. The
    // change is made on the message thread, where the attachment updates the slider at once, so no
    // messages need draining.
    tree.state.getParameter("sweetamount")->setValueNotifyingHost(0.25f);
    EXPECT_DOUBLE_EQ(page.sweetAmountSlider.getValue(), 50.0);
}

TEST(Options, DoubleClickReturnsEachKnobToItsParameterDefault)
{
    // Declared before the page so that it is destroyed after it, because the page's attachments
    // refer to the tree's parameters.
    BusTree tree;
    VizeziOptions page(false, {});
    page.setToneControls(tree.state);
    page.setSize(1056, 510);

    struct Case
    {
        juce::Slider* slider;
        const char* id;
        // moved has to differ from initial, or the return to the default would prove nothing.
        double moved, initial;
    };
    const Case cases[] = {
        {&page.preAliveSlider, "aliveamount", 300.0, 150.0},
        {&page.busAliveSlider, "busaliveamount", 20.0, 100.0},
        {&page.sweetAmountSlider, "sweetamount", 180.0, 100.0},
        {&page.preDriveSlider, "predrive", 18.5, 0.0},
    };
    for (const auto& c : cases)
    {
        c.slider->setValue(c.moved, juce::sendNotificationSync);
        // Stops the test if the knob does not reach its parameter, since the parameter would then
        // still hold its default and the last check below would pass without a reset.
        ASSERT_FLOAT_EQ(tree.value(c.id), (float) c.moved);
        EXPECT_TRUE(c.slider->isDoubleClickReturnEnabled());
        // Calls the handler directly, so no window or real pointer is needed. The event carries no
        // modifier keys, and the parameter has to follow the slider through its attachment.
        c.slider->mouseDoubleClick(rezazu::test::mouseOn(*c.slider, {50.0f, 40.0f}));
        EXPECT_DOUBLE_EQ(c.slider->getValue(), c.initial) << c.id;
        EXPECT_FLOAT_EQ(tree.value(c.id), (float) c.initial) << c.id;
    }
}

TEST(Options, SettingToneControlsAgainReplacesTheAttachments)
{
    BusTree first, second;
    VizeziOptions page(false, {});
    page.setToneControls(first.state);
    // The second call has to drop the attachments to the first tree. If they stayed, one knob
    // would drive both trees and the first would not keep its default of 150.
    page.setToneControls(second.state);
    page.preAliveSlider.setValue(222.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(second.value("aliveamount"), 222.0f);
    EXPECT_FLOAT_EQ(first.value("aliveamount"), 150.0f) << "the old tree is no longer attached";
    const auto kids = children(page);
    // The slider is added by both calls but must appear among the children once.
    EXPECT_EQ(std::count(kids.begin(), kids.end(), &page.preAliveSlider), 1);
}

TEST(Options, ATreeWithoutTheToneParametersLeavesTheKnobsUnattached)
{
    // As in BusTree, the processor has to outlive the state that refers to it.
    rezazu::pictures::StandInProcessor processor;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The tree's only parameter has an id that none of the four tone knobs uses, so each lookup
    // comes back without a parameter.
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"drive", 1}, "Drive",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
    juce::AudioProcessorValueTreeState state(processor, nullptr, "OTHER", std::move(layout));
    VizeziOptions page(false, {});
    page.setToneControls(state);
    // A missing parameter leaves its slot null instead of failing, while the knobs are still added
    // to the page.
    for (const auto& attachment : page.toneAttachments)
        EXPECT_EQ(attachment, nullptr);
    EXPECT_TRUE(isChild(page, page.sweetAmountSlider));
}

TEST(Options, TheSelectorIsPlacedShownAndSyncedFirst)
{
    for (const bool isPre : {true, false})
    {
        VizeziOptions page(isPre, {});
        // The size is set before the selector arrives, so installSelector has to place it itself:
        // no later resize would do so.
        page.setSize(1408, 680);
        auto selector = std::make_unique<CountingSelector>();
        // Ownership moves into the page below, so the address is kept here for the checks. It
        // stays valid as long as the page holds the selector.
        auto* raw = selector.get();
        page.installSelector(std::move(selector));
        EXPECT_EQ(page.getSelector(), raw);
        EXPECT_TRUE(isChild(page, *raw) && raw->isVisible());
        const float s = 1408.0f / 1056.0f;
        // Both rectangles are for width 1056. At scale 4/3 the PRE one becomes 464, 455, 481, 48
        // and the BUS one 83, 473, 328, 48.
        const auto expected = isPre ? juce::Rectangle<int>(348, 341, 361, 36) : juce::Rectangle<int>(62, 355, 246, 36);
        EXPECT_EQ(raw->getBounds(), (expected.toFloat() * s).toNearestInt()) << isPre;
        // Each sync of the page must reach the selector exactly once, even when the values have
        // not changed.
        page.sync(0, 1, 1, 0);
        page.sync(0, 1, 1, 0);
        EXPECT_EQ(raw->syncs, 2);
    }
}

TEST(Options, HoverHelpOfTheOptionsControls)
{
    juce::Component editor;
    editor.setSize(1056, 510);
    BusTree tree;
    VizeziOptions page(false, {});
    editor.addAndMakeVisible(page);
    page.setBounds(editor.getLocalBounds());
    page.setToneControls(tree.state);
    // Declared after the editor and the page, so it goes first and never outlives the editor it
    // refers to.
    rezazu::FlyingHelp help(editor, false);
    editor.addChildComponent(help);
    help.setActive(true, false);

    // Takes the 1-based row number and returns the English text in the BUS wording, so row(2)
    // reads help::topics[1].
    auto row = [](int number) { return rezazu::help::topicText(rezazu::help::topics[(size_t) number - 1], 0, false); };
    // For sliders the bubble adds the drag note on a new line. Buttons and combo boxes are
    // expected to show the topic text alone.
    const auto drag = "\n" + rezazu::help::inLanguage(rezazu::help::dragNote, 0);
    struct Case
    {
        juce::Component* control;
        juce::String title, body;
    };
    const Case cases[] = {
        {&page.sizeButtons[0], "Window size S: 1056 x 510", row(31)},
        {&page.introButton, "Short introduction", row(36)},
        {&page.realtimeButtons[1], "Realtime NORMAL", row(27)},
        {&page.bounceButtons[2], "Bounce HIGH", row(27)},
        {&page.breatheButtons[0], "Breathe OFF", row(28)},
        {&page.resetButton, "Reset peak and loudness meters", row(33)},
        {&page.closeButton, "CLOSE", row(38)},
        {&page.colourSetBox, "Colour set", row(29)},
        {&page.helpLanguageBox, "Help language", row(30)},
        {&page.preDriveSlider, "PRE DRIVE", row(16) + drag},
        {&page.preAliveSlider, "PRE ALIVE", row(1) + drag},
        {&page.busAliveSlider, "BUS ALIVE", row(2) + drag},
        {&page.sweetAmountSlider, "SWEET AMOUNT", row(24) + drag},
    };
    for (const auto& c : cases)
    {
        help.show(c.control);
        EXPECT_EQ(help.bubbleTitle(), c.title);
        EXPECT_EQ(help.bubbleBody(), c.body) << c.title;
    }
}
} // namespace
