// The hover help: when bubbles open and close (driven by the timer callback
// with a test clock), what they say, and where they go.
#include "HelpTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using rezazu::FlyingHelp;
using rezazu::test::HelpRig;
using rezazu::test::mouseOn;
namespace help = rezazu::help;

// Expected texts come from the same tables that the bubble reads, so rewording a help text does
// not break these tests; only picking the wrong text or language does.
juce::String text(const help::Texts& texts, int language = 0)
{
    return help::inLanguage(texts, language);
}

// Topic numbers count from 1 while the array counts from 0, so row(17) reads topics[16]. There is
// no range check: 0 would wrap to a huge index after the cast.
juce::String row(int number, int language = 0, bool isPre = true)
{
    return help::topicText(help::topics[(size_t) number - 1], language, isPre);
}

/** Counts the overlay's moves and visibility changes (a steady bubble must
    cause none). */
struct Changes : juce::ComponentListener
{
    // Moves and resizes share one counter, since the framework reports both through a single
    // callback.
    int moves = 0, visibility = 0;
    void componentMovedOrResized(juce::Component&, bool, bool) override { ++moves; }
    void componentVisibilityChanged(juce::Component&) override { ++visibility; }
};

TEST(FlyingHelp, ConstructionNamesTheOverlayAndLeavesItOffAndClickThrough)
{
    HelpRig rig(true);
    EXPECT_EQ(rig.help.getName(), "Flying Help");
    EXPECT_TRUE((bool) rig.help.getProperties()["rezazuServiceOverlay"]);
    EXPECT_FALSE(rig.help.isVisible());
    EXPECT_FALSE(rig.help.isActive());
    EXPECT_FALSE(rig.help.isTimerRunning());
    // Both flags start true, so the false results below can only have been written by the call.
    bool self = true, children = true;
    rig.help.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_EQ(rig.help.getNextButton().getButtonText(), "NEXT");
}

TEST(FlyingHelp, HoverOpensTheBubbleAfter400MsAndAPressAtOnce)
{
    HelpRig rig(true);
    rig.help.setActive(true, false);
    EXPECT_TRUE(rig.help.isTimerRunning());

    rig.hover(rig.editor.glue);
    // The three steps add up to 340, 399 and 400 ms, which pins the delay to the millisecond:
    // closed at 399, open at 400.
    rig.tick(340.0); // 340 ms after the pointer settled
    EXPECT_FALSE(rig.help.isVisible());
    rig.tick(59.0); // 399 ms
    EXPECT_FALSE(rig.help.isVisible());
    rig.tick(1.0); // 400 ms
    EXPECT_TRUE(rig.help.isVisible());
    EXPECT_EQ(rig.help.getShown(), &rig.editor.glue);

    // Moving on to another control starts the delay again; the first
    // bubble stays until then.
    rig.hover(rig.editor.output);
    // The two steps of 200 ms count from the move to the output control. At 200 ms the old bubble
    // still stands, and at 400 ms it is replaced without having been hidden in between.
    rig.tick(200.0);
    EXPECT_EQ(rig.help.getShown(), &rig.editor.glue);
    rig.tick(200.0);
    EXPECT_EQ(rig.help.getShown(), &rig.editor.output);

    // A press shows at once.
    rig.world.mouse = rig.editor.getLocalPoint(&rig.editor.input, juce::Point<int>(2, 2));
    // No tick follows the press, so the bubble has to open inside mouseDown itself and not in the
    // timer callback.
    rig.help.mouseDown(mouseOn(rig.editor.input));
    EXPECT_EQ(rig.help.getShown(), &rig.editor.input);
    EXPECT_TRUE(rig.help.isVisible());
}

TEST(FlyingHelp, ThePointerLeavingTheControlsHidesTheBubbleUnlessAButtonIsHeld)
{
    HelpRig rig(false);
    rig.help.setActive(true, false);
    rig.help.mouseDown(mouseOn(rig.editor.glue));
    ASSERT_TRUE(rig.help.isVisible());

    // The press above is not released yet, so this tick finds the pointer on no control but a
    // button still held.
    rig.hoverNothing();
    rig.tick();
    EXPECT_TRUE(rig.help.isVisible()) << "a held button never hides the bubble";
    // The release arrives on the editor and not on the pressed control, and still ends the hold.
    // The next tick is then free to hide the bubble.
    rig.help.mouseUp(mouseOn(rig.editor));
    rig.tick();
    EXPECT_FALSE(rig.help.isVisible());
}

TEST(FlyingHelp, TheSlidersTextBoxCountsAsTheSlider)
{
    HelpRig rig(true);
    rig.help.setActive(true, false);
    juce::Component* textBox = nullptr;
    for (auto* child : rig.editor.glue.getChildren())
        if (dynamic_cast<juce::Label*>(child) != nullptr)
            textBox = child;
    // An assertion that ends the test is needed here, because the pointer is dereferenced further
    // down.
    ASSERT_NE(textBox, nullptr);
    EXPECT_EQ(rig.help.controlFor(textBox), &rig.editor.glue);
    rig.help.mouseDown(mouseOn(*textBox));
    EXPECT_EQ(rig.help.getShown(), &rig.editor.glue);
}

TEST(FlyingHelp, ControlOfAComponent)
{
    HelpRig rig(true);
    // The nested control must be found as itself, not as the panel or editor around it. The
    // remaining cases all have to end in null, including a null argument.
    EXPECT_EQ(rig.help.controlFor(&rig.editor.nested), &rig.editor.nested);
    EXPECT_EQ(rig.help.controlFor(&rig.editor.panel), nullptr) << "a plain component is no control";
    EXPECT_EQ(rig.help.controlFor(&rig.editor), nullptr) << "the editor never counts";
    EXPECT_EQ(rig.help.controlFor(&rig.help), nullptr);
    EXPECT_EQ(rig.help.controlFor(&rig.help.getNextButton()), nullptr) << "nothing inside the overlay";
    EXPECT_EQ(rig.help.controlFor(nullptr), nullptr);
}

TEST(FlyingHelp, KeyboardFocusOnAControlShowsItsBubble)
{
    HelpRig rig(false);
    rig.help.setActive(true, false);
    // No mouse event is sent in this part: the timer callback picks the focused component up from
    // the test's world and opens the bubble by itself.
    rig.world.focused = &rig.editor.gainMatch;
    rig.tick();
    EXPECT_EQ(rig.help.getShown(), &rig.editor.gainMatch);
    EXPECT_TRUE(rig.help.isVisible()) << "a focused control inside the editor keeps its bubble";

    // Focus on the overlay itself shows nothing new.
    rig.world.focused = &rig.help;
    // Pressing and releasing moves the bubble from the focused button to the slider, so the tick
    // after it would reveal a change caused by the overlay having focus.
    rig.help.mouseDown(mouseOn(rig.editor.glue));
    rig.help.mouseUp(mouseOn(rig.editor.glue));
    rig.tick();
    EXPECT_EQ(rig.help.getShown(), &rig.editor.glue);
}

TEST(FlyingHelp, BubbleTexts)
{
    struct Case
    {
        const char* what;
        bool isPre;
        int language;
        // A function instead of a pointer, because each case builds its own editor later and no
        // control exists yet when the table is filled. The lambdas capture nothing, which lets
        // them convert to this type.
        juce::Component* (*control)(rezazu::test::HelpEditor&);
        juce::String expected;
    };
    using E = rezazu::test::HelpEditor;
    const Case cases[] = {
        {"PRE INPUT slider: topic, meter note, drag note", true, 0, [](E& e) -> juce::Component* { return &e.input; },
         row(17) + "\n" + text(help::meterNote) + "\n" + text(help::dragNote)},
        {"BUS INPUT slider: no meter note", false, 0, [](E& e) -> juce::Component* { return &e.input; },
         row(17) + "\n" + text(help::dragNote)},
        {"PRE OUTPUT slider in German", true, 1, [](E& e) -> juce::Component* { return &e.output; },
         row(18, 1) + "\n" + text(help::meterNote, 1) + "\n" + text(help::dragNote, 1)},
        {"Spanish INPUT", true, 3, [](E& e) -> juce::Component* { return &e.input; },
         juce::String::fromUTF8("Nivel hacia el circuito: más nivel aumenta color y saturación.") + "\n" +
             text(help::meterNote, 3) + "\n" + text(help::dragNote, 3)},
        {"circuit badge: its button text first", true, 0, [](E& e) -> juce::Component* { return &e.circuit; },
         "P1: " + row(21)},
        {"gain match button", true, 2, [](E& e) -> juce::Component* { return &e.gainMatch; }, row(4, 2)},
        {"no topic: the tooltip", true, 0, [](E& e) -> juce::Component* { return &e.tipButton; },
         "Does a gadget thing."},
        {"no topic, no tooltip: the control's name", true, 0, [](E& e) -> juce::Component* { return &e.plain; },
         "WIDGET"},
    };
    for (const auto& c : cases)
    {
        // A new rig for each case keeps language and shown control from leaking into the next.
        // Help must be switched on before show(), which does nothing while it is off.
        HelpRig rig(c.isPre);
        rig.help.setActive(true, false);
        rig.help.setLanguage(c.language, false);
        rig.help.show(c.control(rig.editor));
        EXPECT_EQ(rig.help.bubbleBody(), c.expected) << c.what;
    }
}

// A control's help key stands in for its name and title in the lookup (and
// only there: the bubble title still names the control).
TEST(FlyingHelp, AHelpKeyReplacesNameAndTitleInTheLookup)
{
    HelpRig rig(false);
    auto& close = rig.editor.plain;
    close.setName("Close connections");
    // Without a help key the lookup key is upper case and keeps a trailing space even when nothing
    // follows it. With a help key it is that key alone in upper case, without the space.
    EXPECT_EQ(FlyingHelp::topicKey(close), "CLOSE CONNECTIONS ");
    close.getProperties().set(FlyingHelp::helpKeyProperty, "close");
    EXPECT_EQ(FlyingHelp::topicKey(close), "CLOSE");
    rig.help.setActive(true, false);
    rig.help.show(&close);
    EXPECT_EQ(rig.help.bubbleBody(), row(38));
    EXPECT_EQ(rig.help.bubbleTitle(), "Close connections");

    // An empty key finds nothing: the tooltip, then the name.
    close.getProperties().set(FlyingHelp::helpKeyProperty, "");
    // show() is called again for the control already shown, and the body has to be worked out anew
    // from the changed property.
    rig.help.show(&close);
    EXPECT_EQ(rig.help.bubbleBody(), "Close connections");
}

TEST(FlyingHelp, TitleIsTheControlsTitleThenNameThenButtonText)
{
    // The constructor sets both the name and the button text to "NAME"; changing the text
    // afterwards makes the two differ, so the result shows which one was taken.
    juce::TextButton button("NAME");
    button.setButtonText("TEXT");
    EXPECT_EQ(FlyingHelp::controlName(button), "NAME");
    button.setTitle("Title");
    EXPECT_EQ(FlyingHelp::controlName(button), "Title");
    juce::TextButton unnamed;
    unnamed.setButtonText("TEXT");
    EXPECT_EQ(FlyingHelp::controlName(unnamed), "TEXT");
    // A plain component has no button text to fall back on, so the result is empty.
    juce::Component plain;
    EXPECT_EQ(FlyingHelp::controlName(plain), "");
}

TEST(FlyingHelp, NothingShowsWhileHelpAndTourAreOff)
{
    HelpRig rig(true);
    // Both ways in are tried, the mouse press and the direct call, and neither may leave a shown
    // control behind.
    rig.help.mouseDown(mouseOn(rig.editor.glue));
    rig.help.show(&rig.editor.glue);
    EXPECT_FALSE(rig.help.isVisible());
    EXPECT_EQ(rig.help.getShown(), nullptr);
}

TEST(FlyingHelp, BubblePlacement)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> control;
        // Width and height of the bubble, held as x and y.
        juce::Point<int> size;
        juce::Rectangle<int> editor;
        juce::Rectangle<int> expected;
    };
    const juce::Rectangle<int> small{0, 0, 1056, 510}, large{0, 0, 1760, 850};
    // The bubble keeps 8 px from the control and 6 px from the editor's edges. First case: x = 400
    // + 50 - 192 = 258, y = 300 - 8 - 100 = 192. With the control at y 114 the bubble starts at 6
    // and stays above; at 113 it would start at 5, so it goes below, to 113 + 40 + 8 = 161. At the
    // right edge x is held to 1056 - 384 - 6 = 666. If the bubble is larger than the editor, the
    // left and top margins win and it overhangs at the other side.
    const Case cases[] = {
        {"centred above", {400, 300, 100, 100}, {384, 100}, small, {258, 192, 384, 100}},
        {"odd widths truncate their halves", {401, 300, 101, 100}, {385, 100}, small, {259, 192, 385, 100}},
        {"exactly 14 above room: above", {400, 114, 100, 40}, {384, 100}, small, {258, 6, 384, 100}},
        {"13 above room: below", {400, 113, 100, 40}, {384, 100}, small, {258, 161, 384, 100}},
        {"below, crossing the bottom: pushed up", {400, 60, 100, 400}, {384, 100}, small, {258, 404, 384, 100}},
        {"left edge", {0, 300, 40, 40}, {384, 100}, small, {6, 192, 384, 100}},
        {"right edge", {1016, 300, 40, 40}, {384, 100}, small, {666, 192, 384, 100}},
        {"bubble wider than the editor", {10, 300, 40, 40}, {384, 100}, {0, 0, 300, 510}, {6, 192, 384, 100}},
        {"taller than the editor", {400, 10, 100, 40}, {384, 600}, small, {258, 6, 384, 600}},
        {"largest size, right edge", {1700, 600, 60, 60}, {640, 170}, large, {1114, 422, 640, 170}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlyingHelp::placeBubble(c.control, c.size, c.editor), c.expected) << c.what;
}

TEST(FlyingHelp, BubbleSizeFollowsTheEditorSize)
{
    struct Case
    {
        int width, height, bubbleWidth;
        float scale;
    };
    // Width is 384 times the scale, and the scale is the editor's width over 1056: 1408 gives 4/3
    // and 512. It does not drop below 1, so an editor 800 wide still gets 384.
    const Case cases[] = {{1056, 510, 384, 1.0f},
                          {1408, 680, 512, 1408.0f / 1056.0f},
                          {1760, 850, 640, 1760.0f / 1056.0f},
                          {800, 400, 384, 1.0f}};
    for (const auto& c : cases)
    {
        HelpRig rig(true, c.width, c.height);
        rig.help.setActive(true, false);
        rig.help.show(&rig.editor.glue);
        // The text is measured unscaled. The 44 is added before scaling and the sum is rounded
        // once, so a text 56 high gives 100 at 1056 and 133 at 1408.
        const float textHeight = FlyingHelp::layout(rig.help.bubbleBody()).getHeight();
        EXPECT_EQ(rig.help.getWidth(), c.bubbleWidth) << c.width;
        EXPECT_EQ(rig.help.getHeight(), juce::roundToInt(c.scale * (textHeight + 44.0f))) << c.width;
        EXPECT_FLOAT_EQ(FlyingHelp::bubbleScale(c.width), c.scale);
        // Control bounds are converted to the editor's coordinates first, as placeBubble works in
        // those. Its numbers are checked in the placement test; this one checks that show() passes
        // it the right values.
        const auto expected =
            FlyingHelp::placeBubble(rig.editor.getLocalArea(&rig.editor.glue, rig.editor.glue.getLocalBounds()),
                                    {rig.help.getWidth(), rig.help.getHeight()}, rig.editor.getLocalBounds());
        EXPECT_EQ(rig.help.getBounds(), expected) << c.width;
    }
}

TEST(FlyingHelp, ASteadyBubbleIsNotTouchedByTheTimer)
{
    HelpRig rig(true);
    rig.help.setActive(true, false);
    rig.hover(rig.editor.glue);
    rig.tick(400.0);
    ASSERT_TRUE(rig.help.isVisible());
    Changes changes;
    // The listener is attached only once the bubble is open, so that opening it is not counted.
    rig.help.addComponentListener(&changes);
    for (int i = 0; i < 20; ++i)
        rig.tick();
    EXPECT_EQ(changes.moves, 0);
    EXPECT_EQ(changes.visibility, 0);
    // The listener is destroyed before the rig, so it has to be detached or the overlay would keep
    // a pointer to a dead object.
    rig.help.removeComponentListener(&changes);
}

TEST(FlyingHelp, LanguageIsClampedReportedAndChangesTheShownBubbleAtOnce)
{
    HelpRig rig(true);
    // -1 is no language, so the 3 expected below can only come from the callback.
    int reported = -1, reports = 0;
    rig.help.onLanguageChanged = [&](int language)
    {
        reported = language;
        ++reports;
    };
    rig.help.setActive(true, false);
    rig.help.show(&rig.editor.gainMatch);
    ASSERT_EQ(rig.help.bubbleBody(), row(4));

    // 7 is clamped to 3, and the callback receives the clamped value, not the requested one. The
    // body and the buttons change without another show() or tick.
    rig.help.setLanguage(7, true);
    EXPECT_EQ(rig.help.getLanguage(), 3);
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(rig.help.bubbleBody(), row(4, 3));
    EXPECT_EQ(rig.help.getBackButton().getButtonText(), juce::String::fromUTF8("ATRÁS"));
    EXPECT_EQ(rig.help.getCloseButton().getButtonText(), "CERRAR");

    rig.help.setLanguage(-3, false);
    EXPECT_EQ(rig.help.getLanguage(), 0);
    EXPECT_EQ(reports, 1) << "no report without notify";
    EXPECT_EQ(rig.help.getNextButton().getButtonText(), "NEXT");
}

TEST(FlyingHelp, SwitchingOffHidesClearsAndStopsAndNotifiesOnlyWhenAsked)
{
    HelpRig rig(true);
    std::vector<bool> told;
    rig.help.onActiveChanged = [&](bool on) { told.push_back(on); };
    // This switch asks for a notice and the one below does not, so the list must end with a single
    // true.
    rig.help.setActive(true, true);
    rig.help.show(&rig.editor.glue);
    ASSERT_TRUE(rig.help.isVisible());
    rig.help.setActive(false, false);
    EXPECT_FALSE(rig.help.isVisible());
    EXPECT_EQ(rig.help.getShown(), nullptr);
    EXPECT_FALSE(rig.help.isTimerRunning());
    EXPECT_EQ(told, std::vector<bool>{true});
}

TEST(FlyingHelp, ADeletedControlLeavesNoDanglingBubble)
{
    HelpRig rig(true);
    rig.help.setActive(true, false);
    // Held on the heap so that the test can delete it while its bubble is open. The editor is
    // handed a reference and does not take ownership.
    auto extra = std::make_unique<juce::TextButton>("HEADER HELP");
    extra->setBounds(100, 100, 80, 40);
    rig.editor.addAndMakeVisible(*extra);
    rig.hover(*extra);
    rig.tick(400.0);
    ASSERT_EQ(rig.help.getShown(), extra.get());
    extra.reset();
    // Checked before any tick: the shown control must become null through the deletion itself, not
    // through the timer noticing it later.
    EXPECT_EQ(rig.help.getShown(), nullptr);
    rig.tick();
    // A language change rebuilds the shown bubble, so this call would reach the deleted control if
    // a pointer to it had been kept.
    rig.help.setLanguage(2, false); // nothing to show again
    EXPECT_EQ(rig.help.getShown(), nullptr);
}

TEST(FlyingHelp, HiddenControlsLoseTheirBubble)
{
    HelpRig rig(true);
    rig.help.setActive(true, false);
    rig.world.focused = &rig.editor.glue;
    rig.tick();
    ASSERT_TRUE(rig.help.isVisible());
    // The test's focus still points at the slider after it is hidden, so the tick must check
    // visibility and not rely on focus alone.
    rig.editor.glue.setVisible(false);
    rig.tick();
    EXPECT_FALSE(rig.help.isVisible());
}
} // namespace
