// Keys reaching an editor that sits inside a window it does not own, with the
// keyboard policy in place: the key is delivered to the outer window's peer,
// as the window system delivers it (the Standalone application's document
// window, or a plain desktop component as a host or a plug-in wrapper puts
// around the editor). Needs a display (for instance xvfb-run); skipped
// without one.
#include "DisplayTestSupport.h"
#include "HelpTestSupport.h"

#include <ui/TextInput.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::VizeziTextInput;
using rezazu::test::drainMessages;
using rezazu::test::haveDisplay;

/** An editor that uses Escape (as the editors close their pages with it)
    and counts the keys it was offered. */
struct KeyEditor : juce::Component
{
    juce::TextButton knob{"GLUE"};
    std::vector<int> offered;
    bool pageOpen = true;

    KeyEditor()
    {
        addAndMakeVisible(knob);
        knob.setBounds(10, 10, 80, 40);
        setSize(400, 200);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        offered.push_back(key.getKeyCode());
        if (key.getKeyCode() == juce::KeyPress::escapeKey && pageOpen)
        {
            pageOpen = false;
            return true;
        }
        return false;
    }
};

/** The keys that reached the outer window itself (the host's side). */
struct Seen
{
    std::vector<int> keys;
};

/** The Standalone application's layout: a document window whose content
    component holds the editor. */
struct AppWindow : juce::DocumentWindow
{
    Seen& seen;
    juce::Component content;

    AppWindow(Seen& s, juce::Component& editor)
        : juce::DocumentWindow("app", juce::Colours::black, juce::DocumentWindow::closeButton, false)
        , seen(s)
    {
        content.setSize(editor.getWidth(), editor.getHeight() + 30);
        content.addAndMakeVisible(editor);
        editor.setTopLeftPosition(0, 30);
        setContentNonOwned(&content, true);
        setTopLeftPosition(60, 60);
        addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        setVisible(true);
    }
    ~AppWindow() override
    {
        clearContentComponent();
        removeFromDesktop();
    }
    bool keyPressed(const juce::KeyPress& key) override
    {
        seen.keys.push_back(key.getKeyCode());
        return false;
    }
};

/** A host's (or a plug-in wrapper's) component on the desktop, holding the
    editor as a child. */
struct HostComponent : juce::Component
{
    Seen& seen;

    HostComponent(Seen& s, juce::Component& editor)
        : seen(s)
    {
        setSize(editor.getWidth(), editor.getHeight());
        addAndMakeVisible(editor);
        setTopLeftPosition(60, 60);
        addToDesktop(0);
        setVisible(true);
    }
    ~HostComponent() override { removeFromDesktop(); }
    bool keyPressed(const juce::KeyPress& key) override
    {
        seen.keys.push_back(key.getKeyCode());
        return false;
    }
};

std::unique_ptr<juce::Component> makeWindow(bool application, Seen& seen, juce::Component& editor)
{
    if (application)
        return std::make_unique<AppWindow>(seen, editor);
    return std::make_unique<HostComponent>(seen, editor);
}

bool press(juce::Component& window, int keyCode)
{
    auto* peer = window.getPeer();
    EXPECT_NE(peer, nullptr);
    return peer != nullptr && peer->handleKeyPress(juce::KeyPress(keyCode));
}

TEST(KeyboardPolicyOnDisplay, KeysForTheOuterWindowReachTheEditorAndTheRestGoOn)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    for (const bool application : {true, false})
    {
        SCOPED_TRACE(application ? "application window" : "host component");
        KeyEditor editor;
        VizeziTextInput policy(editor); // built before the editor is put into a window, as in the Standalone
        Seen seen;
        auto window = makeWindow(application, seen, editor);
        drainMessages();
        ASSERT_EQ(policy.keyWindow(), window.get());

        // A click on the editor hands the keyboard back: nothing of it holds the focus.
        policy.mouseDown(rezazu::test::mouseOn(editor.knob));
        drainMessages();
        EXPECT_FALSE(editor.hasKeyboardFocus(true));

        EXPECT_TRUE(press(*window, juce::KeyPress::escapeKey)) << "Escape is the editor's";
        EXPECT_FALSE(editor.pageOpen);
        EXPECT_TRUE(seen.keys.empty()) << "a key the editor used goes no further";
        EXPECT_FALSE(editor.hasKeyboardFocus(true)) << "the keyboard was not taken for it";

        // Keys the editor does not use go on to the window, as before.
        EXPECT_FALSE(press(*window, 'z'));
        EXPECT_FALSE(press(*window, juce::KeyPress::escapeKey)) << "the page is closed: Escape is not used";
        EXPECT_EQ(seen.keys, (std::vector<int>{'z', juce::KeyPress::escapeKey}));
        EXPECT_EQ(editor.offered, (std::vector<int>{juce::KeyPress::escapeKey, 'z', juce::KeyPress::escapeKey}));
    }
}

TEST(KeyboardPolicyOnDisplay, AKeyThatPassedThroughTheEditorIsNotOfferedTwice)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    KeyEditor editor;
    Seen seen;
    AppWindow window(seen, editor);
    VizeziTextInput policy(editor); // built after the editor is in its window
    ASSERT_EQ(policy.keyWindow(), &window);
    drainMessages();

    // A child of the editor that holds the focus (as the tour's layer does).
    editor.knob.setWantsKeyboardFocus(true);
    editor.knob.grabKeyboardFocus();
    ASSERT_TRUE(editor.knob.hasKeyboardFocus(false));
    editor.pageOpen = false;
    EXPECT_FALSE(window.getPeer()->handleKeyPress(juce::KeyPress('q')));
    EXPECT_EQ(editor.offered, std::vector<int>{'q'});
    EXPECT_EQ(seen.keys, std::vector<int>{'q'});
}

TEST(KeyboardPolicyOnDisplay, TheEditorFollowsItsWindowAndLetsGoOfIt)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Seen seenFirst, seenSecond;
    KeyEditor editor;
    auto policy = std::make_unique<VizeziTextInput>(editor);
    auto first = std::make_unique<HostComponent>(seenFirst, editor);
    drainMessages();
    EXPECT_TRUE(press(*first, juce::KeyPress::escapeKey));

    // Moved into another window: that window's keys are the editor's now,
    // the first window's no longer.
    editor.pageOpen = true;
    HostComponent second(seenSecond, editor);
    drainMessages();
    EXPECT_EQ(policy->keyWindow(), &second);
    EXPECT_FALSE(press(*first, juce::KeyPress::escapeKey));
    EXPECT_TRUE(editor.pageOpen);
    EXPECT_TRUE(press(second, juce::KeyPress::escapeKey));
    EXPECT_FALSE(editor.pageOpen);

    // A hidden editor takes no keys.
    editor.pageOpen = true;
    editor.setVisible(false);
    EXPECT_FALSE(press(second, juce::KeyPress::escapeKey));
    EXPECT_TRUE(editor.pageOpen);
    editor.setVisible(true);

    // The policy gone (the editor closing): the window's keys stay the window's.
    const auto offered = editor.offered.size();
    policy = nullptr;
    EXPECT_FALSE(press(second, juce::KeyPress::escapeKey));
    EXPECT_EQ(editor.offered.size(), offered);

    // A window deleted before the editor's policy: nothing is left behind.
    policy = std::make_unique<VizeziTextInput>(editor);
    EXPECT_EQ(policy->keyWindow(), &second);
    first = std::make_unique<HostComponent>(seenFirst, editor);
    EXPECT_EQ(policy->keyWindow(), first.get());
    first = nullptr;
    EXPECT_EQ(policy->keyWindow(), nullptr);
    EXPECT_EQ(editor.getParentComponent(), nullptr);
    policy = nullptr;
}
} // namespace
