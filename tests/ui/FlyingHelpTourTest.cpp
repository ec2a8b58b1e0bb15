// The introduction tour and the help layer's keyboard: stops, BACK / NEXT /
// CLOSE, Escape (through the layer and through the editor's key listener)
// and the keyboard hold that lets Escape reach a hosted editor.
#include "HelpTestSupport.h"

#include <ui/TextInput.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::FlyingHelp;
using rezazu::VizeziTextInput;
using rezazu::test::click;
using rezazu::test::HelpRig;
using rezazu::test::mouseOn;
namespace help = rezazu::help;

/** The BUS's stops where its editor has them: "Connect PREs" and "Console
    A/B" inside the compare strip, which comes before the knobs ("GLUE" is
    the stand-in editor's). */
struct BusTourEditor
{
    juce::Component strip;
    juce::TextButton connect{"Connect PREs"}, compare{"Console A/B"};
    juce::Slider drive;

    // The editor must outlive this object, since the controls are added to it as children without
    // handing over ownership. Declare it after the rig, so that it is destroyed first and its
    // components leave the editor while that still exists.
    explicit BusTourEditor(juce::Component& editor)
    {
        // The slider is given its name here, while the two buttons take theirs from their
        // constructor text.
        drive.setName("BUS DRIVE");
        // Index 0 inserts the strip ahead of the children the editor already has; the default
        // would append it after them.
        editor.addAndMakeVisible(strip, 0);
        strip.setBounds(0, 0, 1056, 510);
        // Clicks on the strip's bare area fall through to what lies behind it, while its two
        // buttons still receive theirs.
        strip.setInterceptsMouseClicks(false, true);
        strip.addAndMakeVisible(connect);
        strip.addAndMakeVisible(compare);
        connect.setBounds(420, 460, 110, 40);
        compare.setBounds(540, 460, 110, 40);
        editor.addAndMakeVisible(drive);
        drive.setBounds(60, 190, 140, 140);
    }
};

/** The PRE editor's stops (INPUT, GAIN MATCH and HEADER MIX LINK come with
    the stand-in editor) and the circuit badge. */
TEST(FlyingHelpTour, PreStopsInOrderWithNumberedTitles)
{
    HelpRig rig(true);
    rig.help.startTour();
    ASSERT_TRUE(rig.help.isTourRunning());
    EXPECT_TRUE(rig.help.isVisible());

    const juce::Component* stops[] = {&rig.editor.input, &rig.editor.circuit, &rig.editor.mixLink,
                                      &rig.editor.gainMatch};
    const char* titles[] = {"1 / 4  INPUT", "2 / 4  CIRCUIT", "3 / 4  HEADER MIX LINK", "4 / 4  GAIN MATCH"};
    // Steps count from 0 and titles from 1, so step 2 must show "3 / 4  HEADER MIX LINK".
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ(rig.help.getTourStep(), step);
        EXPECT_EQ(rig.help.getShown(), stops[step]) << step;
        EXPECT_EQ(rig.help.bubbleTitle(), titles[step]) << step;
        // NEXT is left out on the last stop because it would end the tour, and the check after the
        // loop still reads that stop's bubble.
        if (step < 3)
            click(rig.help.getNextButton());
        rig.tick();
    }
    EXPECT_EQ(rig.help.bubbleBody(), help::topicText(help::topics[3], 0, true));
}

TEST(FlyingHelpTour, PreFirstStopShowsInputHelpMeterNoteAndDragNote)
{
    HelpRig rig(true);
    rig.help.startTour();
    const auto lines = juce::StringArray::fromLines(rig.help.bubbleBody());
    // The count is asserted first because the rest depends on exactly one help line followed by
    // two notes, in that order.
    ASSERT_EQ(lines.size(), 3);
    // Index 16 is the row that the BUS test below reaches as 17 - 1 for its drive. The last
    // argument selects the PRE wording here and the BUS wording there.
    EXPECT_EQ(lines[0], help::topicText(help::topics[16], 0, true));
    EXPECT_EQ(lines[1], help::inLanguage(help::meterNote, 0));
    EXPECT_EQ(lines[2], help::inLanguage(help::dragNote, 0));
}

TEST(FlyingHelpTour, BusStopsFollowTheChildOrder)
{
    HelpRig rig(false);
    BusTourEditor bus(rig.editor);
    rig.help.startTour();
    // The drive is the last child added yet the first stop, and GLUE comes between the strip's two
    // buttons, so the expected sequence is the tour's own.
    const juce::Component* stops[] = {&bus.drive, &bus.connect, &rig.editor.glue, &bus.compare};
    // These are row numbers counted from 1, so 12 reads topics[11].
    const int rows[] = {17, 12, 14, 5};
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ(rig.help.getShown(), stops[step]) << step;
        // Only the first line is compared, because notes may follow the help text. A body without
        // a line break is returned whole, so stops without notes pass through the same check.
        EXPECT_EQ(rig.help.bubbleBody().upToFirstOccurrenceOf("\n", false, false),
                  help::topicText(help::topics[(size_t) rows[step] - 1], 0, false))
            << step;
        // Three of the four advances move to the next stop; the fourth, made on the last stop,
        // ends the tour.
        rig.help.advanceTour(+1);
    }
    EXPECT_FALSE(rig.help.isTourRunning());
}

TEST(FlyingHelpTour, ButtonsStepBackStayAtTheFirstStopAndEndPastTheLast)
{
    // Moves are clicked in order, starting from stop 1, and the expected step counts from 0. "BACK
    // twice from stop 2" runs 0, 1, 0, 0: the second BACK has nowhere to go and neither wraps nor
    // ends the tour.
    struct Case
    {
        const char* what;
        std::vector<int> moves; // +1 NEXT, -1 BACK, 0 CLOSE
        int step;               // -1: ended
    };
    const Case cases[] = {
        {"BACK on stop 1 keeps stop 1", {-1}, 0}, {"NEXT, BACK", {+1, -1}, 0},
        {"NEXT to stop 4", {+1, +1, +1}, 3},      {"NEXT on stop 4 ends", {+1, +1, +1, +1}, -1},
        {"CLOSE ends at once", {+1, 0}, -1},      {"BACK twice from stop 2", {+1, -1, -1}, 0},
    };
    for (const auto& c : cases)
    {
        // A new rig for each case keeps one tour's end state from reaching the next.
        HelpRig rig(true);
        rig.help.startTour();
        for (const int move : c.moves)
        {
            auto& button =
                move > 0 ? rig.help.getNextButton() : (move < 0 ? rig.help.getBackButton() : rig.help.getCloseButton());
            click(button);
        }
        EXPECT_EQ(rig.help.getTourStep(), c.step) << c.what;
        EXPECT_EQ(rig.help.isVisible(), c.step >= 0) << c.what;
    }
}

TEST(FlyingHelpTour, TheTourLeavesTheHelpStateAsItWas)
{
    for (const bool helpOn : {false, true})
    {
        HelpRig rig(true);
        int reports = 0;
        // The callback is set before setActive, so the count of 0 at the end also proves that
        // passing false as its second argument keeps the change silent.
        rig.help.onActiveChanged = [&](bool) { ++reports; };
        rig.help.setActive(helpOn, false);
        rig.help.startTour();
        // The tour needs the timer even when help is off. After CLOSE it may keep running only if
        // help itself was on.
        EXPECT_TRUE(rig.help.isTimerRunning());
        click(rig.help.getCloseButton());
        EXPECT_EQ(rig.help.isActive(), helpOn);
        EXPECT_EQ(rig.help.isTimerRunning(), helpOn);
        EXPECT_FALSE(rig.help.isVisible());
        EXPECT_EQ(rig.help.getShown(), nullptr);
        EXPECT_EQ(reports, 0);
    }
}

TEST(FlyingHelpTour, TourBubbleHasRoomForItsButtonsAndTakesClicksOnlyThere)
{
    HelpRig rig(true, 1408, 680);
    rig.help.startTour();
    // The editor is 4/3 of the reference width, so the 384 unit bubble becomes 512 pixels wide.
    const float s = 1408.0f / 1056.0f;
    const float textHeight = FlyingHelp::layout(rig.help.bubbleBody()).getHeight();
    // Rounding happens once, on the scaled sum. Rounding the text height and the margins
    // separately could differ by a pixel.
    EXPECT_EQ(rig.help.getHeight(), juce::roundToInt(s * (textHeight + 44.0f + 42.0f)));
    EXPECT_EQ(rig.help.getWidth(), 512);

    const int y = rig.help.getHeight() - juce::roundToInt(37.0f * s);
    // In reference units the buttons start at 12, 134 and 256 and measure 116 x 28. Times 4/3 and
    // rounded this gives x = 16, 179 and 341, with 155 x 37 pixels, which is why the gaps differ
    // by one pixel.
    EXPECT_EQ(rig.help.getBackButton().getBounds(), juce::Rectangle<int>(16, y, 155, 37));
    EXPECT_EQ(rig.help.getNextButton().getBounds(), juce::Rectangle<int>(179, y, 155, 37));
    EXPECT_EQ(rig.help.getCloseButton().getBounds(), juce::Rectangle<int>(341, y, 155, 37));
    for (auto* b : {&rig.help.getBackButton(), &rig.help.getNextButton(), &rig.help.getCloseButton()})
        EXPECT_TRUE(b->isVisible());

    // Both flags start opposite to the expected result, so a call that failed to write them would
    // be noticed.
    bool self = true, children = false;
    rig.help.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);

    rig.help.endTour();
    // Once the tour is over the hidden buttons must stop taking clicks too, so that the whole
    // bubble lets the mouse through to the controls below.
    rig.help.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(children);
    EXPECT_FALSE(rig.help.getNextButton().isVisible());
}

TEST(FlyingHelpTour, HoverClicksAndFocusDoNotMoveTheTourBubble)
{
    HelpRig rig(true);
    // Help is on as well, so hover, click, focus and the long tick all arrive while both modes are
    // active, and the tour's stop has to win.
    rig.help.setActive(true, false);
    rig.help.startTour();
    rig.hover(rig.editor.glue);
    rig.help.mouseDown(mouseOn(rig.editor.glue));
    rig.help.mouseUp(mouseOn(rig.editor.glue));
    rig.world.focused = &rig.editor.output;
    rig.tick(1000.0);
    EXPECT_EQ(rig.help.getShown(), &rig.editor.input);
}

TEST(FlyingHelpTour, TheBubbleFollowsItsStopWhenTheLayoutChanges)
{
    HelpRig rig(true);
    rig.help.startTour();
    const auto before = rig.help.getBounds();
    rig.editor.input.setTopLeftPosition(400, rig.editor.input.getY());
    rig.tick();
    // The bubble is centred on the stop's middle: half the stop's width to the right of 400, then
    // half of the bubble's 384 pixels back. Only x may change, as the stop moved sideways.
    EXPECT_EQ(rig.help.getX(), 400 + rig.editor.input.getWidth() / 2 - 384 / 2);
    EXPECT_EQ(rig.help.getY(), before.getY());
}

TEST(FlyingHelpTour, AMissingStopEndsTheTourSilently)
{
    HelpRig rig(true);
    rig.editor.circuit.setName("BADGE"); // the second stop is gone
    // Starting needs just the first stop; a later one that cannot be found by name is noticed when
    // the tour steps onto it.
    rig.help.startTour();
    EXPECT_TRUE(rig.help.isTourRunning());
    rig.help.advanceTour(+1);
    EXPECT_FALSE(rig.help.isTourRunning());
    EXPECT_FALSE(rig.help.isVisible());

    HelpRig bus(false); // the stand-in has no "BUS DRIVE": nothing starts
    bus.help.startTour();
    EXPECT_FALSE(bus.help.isTourRunning());
    EXPECT_FALSE(bus.help.isTimerRunning());
    // A start that fails must not leave the keyboard hold behind, or the editor would keep keys
    // with no tour to use them.
    EXPECT_FALSE(bus.help.getProperties().contains(VizeziTextInput::keyboardHoldProperty));
}

TEST(FlyingHelpTour, EscapeKeyHandler)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;
    struct Case
    {
        const char* what;
        K key;
        bool consumed;
    };
    // Only the bare key counts, so each modifier is tried separately. Ctrl and Command are the
    // same flag outside macOS, where those two rows test the same press.
    const Case cases[] = {
        {"Escape", K(K::escapeKey), true},
        {"Shift+Escape", K(K::escapeKey, M::shiftModifier, 0), false},
        {"Ctrl+Escape", K(K::escapeKey, M::ctrlModifier, 0), false},
        {"Alt+Escape", K(K::escapeKey, M::altModifier, 0), false},
        {"Command+Escape", K(K::escapeKey, M::commandModifier, 0), false},
        {"Return", K(K::returnKey), false},
        {"a letter", K('x'), false},
    };
    for (const auto& c : cases)
    {
        HelpRig rig(true);
        std::vector<bool> told;
        rig.help.onActiveChanged = [&](bool on) { told.push_back(on); };
        rig.help.setActive(true, false);
        rig.help.startTour();
        EXPECT_EQ(rig.help.keyPressed(c.key), c.consumed) << c.what;
        EXPECT_EQ(rig.help.isTourRunning(), !c.consumed) << c.what;
        EXPECT_EQ(rig.help.isActive(), !c.consumed) << c.what;
        // Escape ends the tour and also switches help off, reporting that exactly once. CLOSE, by
        // contrast, leaves help as it was and reports nothing. A refused key must change neither
        // state.
        EXPECT_EQ(told, c.consumed ? std::vector<bool>{false} : std::vector<bool>{}) << c.what;
    }
}

TEST(FlyingHelpTour, EscapeThroughTheEditorReachesOnlyARunningTour)
{
    HelpRig rig(true);
    auto& listener = rig.help.editorKeyListener();
    rig.help.setActive(true, false);

    // Outside the tour the editor keeps Escape (it closes its options page).
    EXPECT_FALSE(listener.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &rig.editor.glue));
    EXPECT_TRUE(rig.help.isActive());

    rig.help.startTour();
    // During the tour the listener still passes on keys other than Escape, so typing elsewhere
    // keeps working.
    EXPECT_FALSE(listener.keyPressed(juce::KeyPress('q'), &rig.editor.glue));
    EXPECT_TRUE(rig.help.isTourRunning());
    EXPECT_TRUE(listener.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &rig.editor.glue));
    EXPECT_FALSE(rig.help.isTourRunning());
    EXPECT_FALSE(rig.help.isActive());
}

TEST(FlyingHelpTour, TheTourHoldsTheKeyboardAndHandsItBackAfterwards)
{
    HelpRig rig(true);
    rig.help.startTour();
    EXPECT_TRUE(rig.help.getWantsKeyboardFocus());
    EXPECT_TRUE(VizeziTextInput::holdsKeyboard(&rig.help));
    // The hold is found from a child too, which matters because a clicked button may be the
    // component that is asked about.
    EXPECT_TRUE(VizeziTextInput::holdsKeyboard(&rig.help.getNextButton())) << "its buttons hold it too";
    EXPECT_FALSE(VizeziTextInput::holdsKeyboard(&rig.editor.glue));

    // The overlay had the focus (as it has in a window): handed back once.
    rig.world.focused = &rig.help;
    rig.help.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // The keyboard is handed back only if the overlay has the focus when the tour ends.
    EXPECT_EQ(rig.world.handBacks, 1);
    EXPECT_FALSE(rig.help.getWantsKeyboardFocus());
    EXPECT_FALSE(VizeziTextInput::holdsKeyboard(&rig.help));

    // Focus already elsewhere (the user clicked into the host): left alone.
    rig.world.focused = nullptr;
    rig.help.startTour();
    click(rig.help.getCloseButton());
    // The counter covers both tours, so it staying at 1 means that the second end handed nothing
    // back.
    EXPECT_EQ(rig.world.handBacks, 1);
}
} // namespace
