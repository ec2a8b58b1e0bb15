// Escape reaching the tour in a real window, with the editor's keyboard
// policy in place: keys travel from the window's peer to the focused
// component and up through its parents, as in a host. Needs a display (for
// instance xvfb-run); skipped without one.
#include "DisplayTestSupport.h"
#include "HelpTestSupport.h"

#include <ui/TextInput.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::FlyingHelp;
using rezazu::VizeziTextInput;
using rezazu::test::haveDisplay;
using rezazu::test::HelpEditor;
using rezazu::test::mouseOn;

/** A host window holding an editor with its help layer. */
struct Window
{
    juce::Component host;
    HelpEditor editor;
    FlyingHelp help{editor, true};
    std::vector<bool> told;

    Window()
    {
        editor.addChildComponent(help);
        help.onActiveChanged = [this](bool on) { told.push_back(on); };
        host.setSize(1100, 560);
        host.addAndMakeVisible(editor);
        host.addToDesktop(0);
        host.setVisible(true);
        rezazu::test::drainMessages();
    }
    ~Window() { host.removeFromDesktop(); }

    bool escape() { return host.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)); }
};

TEST(HelpKeyboardOnDisplay, EscapeEndsTheTourDespiteTheKeyboardPolicy)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Window w;
    ASSERT_NE(w.host.getPeer(), nullptr);
    int handBacks = 0;
    VizeziTextInput policy(w.editor,
                           [&](juce::Component& c)
                           {
                               ++handBacks;
                               rezazu::returnVizeziKeyboardToHost(c);
                           });
    w.help.setActive(true, false);

    // Without the tour nothing in the editor holds the keyboard: Escape goes
    // past the help layer (the editor's own Escape is for its options page).
    EXPECT_FALSE(w.escape());
    EXPECT_TRUE(w.help.isActive());

    w.help.startTour();
    rezazu::test::drainMessages();
    ASSERT_TRUE(w.help.hasKeyboardFocus(true)) << "the tour takes the keyboard focus";

    // Clicks inside the editor and the focus notifications that follow do
    // not hand the keyboard back while the tour holds it.
    const int before = handBacks;
    policy.mouseDown(mouseOn(w.editor.glue));
    policy.mouseUp(mouseOn(w.editor.glue));
    policy.globalFocusChanged(&w.help);
    rezazu::test::drainMessages();
    EXPECT_EQ(handBacks, before);
    EXPECT_TRUE(w.help.hasKeyboardFocus(true));

    EXPECT_TRUE(w.escape());
    EXPECT_FALSE(w.help.isTourRunning());
    EXPECT_FALSE(w.help.isActive());
    EXPECT_EQ(w.told, std::vector<bool>{false});
    EXPECT_FALSE(w.help.hasKeyboardFocus(true)) << "the keyboard goes back after the tour";
    EXPECT_FALSE(w.help.getWantsKeyboardFocus());

    // Back to normal: a click hands the keyboard back again.
    policy.mouseDown(mouseOn(w.editor.glue));
    EXPECT_GT(handBacks, before);
}

TEST(HelpKeyboardOnDisplay, EscapeFromAnotherFocusedChildReachesTheTourThroughTheEditor)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Window w;
    w.help.startTour();
    w.editor.glue.setWantsKeyboardFocus(true);
    w.editor.glue.grabKeyboardFocus();
    ASSERT_TRUE(w.editor.glue.hasKeyboardFocus(false));

    EXPECT_FALSE(w.host.getPeer()->handleKeyPress(juce::KeyPress('z')));
    EXPECT_TRUE(w.help.isTourRunning());
    EXPECT_TRUE(w.escape());
    EXPECT_FALSE(w.help.isTourRunning());
    EXPECT_TRUE(w.editor.glue.hasKeyboardFocus(false)) << "focus the tour did not take is left alone";
}
} // namespace
