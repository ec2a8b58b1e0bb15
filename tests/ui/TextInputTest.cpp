/*
 * Checks that an editor's keyboard goes back to its host except while an allowed text field is in
 * use. Most tests build a small component tree, attach a VizeziTextInput to it and call the mouse
 * and focus callbacks directly, so no window or real input is needed. A Recorder stands in for the
 * real hand-back and counts the calls. Some hand-backs are posted as messages, and those tests
 * drain the queue before they count again.
 */
#include "UiTestSupport.h"

#include <ui/TextInput.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::VizeziTextInput;

/** An editor-like tree: a knob, a button, a plain text editor, an allowed
    text editor and a panel with a nested knob. */
struct Editor : juce::Component
{
    juce::Slider knob;
    juce::TextButton button{"PRESET"};
    juce::TextEditor plainText;
    juce::TextEditor nameField;
    juce::Component panel;
    juce::Slider nestedKnob;

    Editor()
    {
        // This is the one field marked as allowed; plainText is the same kind of component without
        // the mark, so a test can tell the mark from the type.
        VizeziTextInput::allow(nameField);
        for (auto* c : std::initializer_list<juce::Component*>{&knob, &button, &plainText, &nameField, &panel})
            addAndMakeVisible(*c);
        // One level deeper than the rest, to show that the policy reaches nested children.
        panel.addAndMakeVisible(nestedKnob);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        // The false means not read-only: both value boxes start out editable, so the policy has
        // something to switch off.
        knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 20);
        nestedKnob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 20);
        setSize(400, 300);
    }
};

// The callback holds a pointer to this recorder and is called once more by the input's destructor,
// so a recorder must be declared before the input that uses it.
struct Recorder
{
    int calls = 0;
    VizeziTextInput::HandBack function()
    {
        return [this](juce::Component&) { ++calls; };
    }
};

// Event and original component are the same, and the position is left at zero: the tests depend
// only on which component was clicked.
juce::MouseEvent click(juce::Component& on)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &on, &on, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
}

TEST(TextInput, ConfigureGivesFocusOnlyToAllowedTextFields)
{
    Editor editor;
    // Switched on by hand first, so that the false expected below is the work of configure() and
    // not a default.
    editor.knob.setWantsKeyboardFocus(true);
    editor.button.setWantsKeyboardFocus(true);
    VizeziTextInput::configure(editor);

    struct Case
    {
        const char* what;
        juce::Component* component;
        bool mayFocus;
    };
    const Case cases[] = {
        {"editor", &editor, false},
        {"knob", &editor.knob, false},
        {"button", &editor.button, false},
        {"plain text editor", &editor.plainText, false},
        {"name field", &editor.nameField, true},
        {"panel", &editor.panel, false},
        {"nested knob", &editor.nestedKnob, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.component->getWantsKeyboardFocus(), c.mayFocus) << c.what;
        EXPECT_EQ(c.component->getMouseClickGrabsKeyboardFocus(), c.mayFocus) << c.what;
    }
}

TEST(TextInput, SlidersNeverOpenTheirValueBoxForTyping)
{
    Editor editor;
    // Confirms the starting state; without it the checks after configure() could pass for no
    // reason.
    EXPECT_TRUE(editor.knob.isTextBoxEditable());
    VizeziTextInput::configure(editor);
    EXPECT_FALSE(editor.knob.isTextBoxEditable());
    EXPECT_FALSE(editor.nestedKnob.isTextBoxEditable());
}

TEST(TextInput, TextEntryMarkIsFoundFromTheFieldOrItsChildren)
{
    Editor editor;
    EXPECT_TRUE(VizeziTextInput::isTextEntry(&editor.nameField));
    EXPECT_FALSE(VizeziTextInput::isTextEntry(&editor.plainText));
    EXPECT_FALSE(VizeziTextInput::isTextEntry(&editor.knob));
    EXPECT_FALSE(VizeziTextInput::isTextEntry(&editor));
    EXPECT_FALSE(VizeziTextInput::isTextEntry(nullptr));
    // A text editor's inner viewport child answers for the field.
    ASSERT_GT(editor.nameField.getNumChildComponents(), 0);
    EXPECT_TRUE(VizeziTextInput::isTextEntry(editor.nameField.getChildComponent(0)));
}

TEST(TextInput, ClicksHandTheKeyboardBackExceptInAllowedTextFields)
{
    Editor editor;
    Recorder recorder;
    // No call to configure() here, and the listener methods are called by hand below. The count is
    // reset before each call, so every press and every release is judged alone.
    VizeziTextInput input(editor, recorder.function());

    struct Case
    {
        const char* what;
        juce::Component* target;
        bool handsBack;
    };
    const Case cases[] = {
        {"knob", &editor.knob, true},
        {"button", &editor.button, true},
        {"nested knob", &editor.nestedKnob, true},
        {"editor background", &editor, true},
        {"text editor without the mark", &editor.plainText, true},
        {"allowed name field", &editor.nameField, false},
        {"inside the allowed name field", editor.nameField.getChildComponent(0), false},
    };
    for (const auto& c : cases)
    {
        for (const bool down : {true, false})
        {
            recorder.calls = 0;
            if (down)
                input.mouseDown(click(*c.target));
            else
                input.mouseUp(click(*c.target));
            EXPECT_EQ(recorder.calls, c.handsBack ? 1 : 0) << c.what << (down ? " down" : " up");
        }
    }
}

TEST(TextInput, FocusChangesInsideTheEditorHandBackAndOthersAreLeftAlone)
{
    Editor editor;
    // Shares no parent with the editor. Focus there belongs to someone else, so handing the
    // keyboard back would take it from a window the editor has no part in.
    juce::Component otherWindow;
    juce::TextEditor otherField;
    otherWindow.addAndMakeVisible(otherField);
    Recorder recorder;
    VizeziTextInput input(editor, recorder.function());

    struct Case
    {
        const char* what;
        juce::Component* focused;
        int calls;
    };
    // Null means that nothing in this process has the focus, and it is expected to hand back just
    // as a focused knob does.
    const Case cases[] = {
        {"knob", &editor.knob, 1},
        {"editor itself", &editor, 1},
        {"no component has focus", nullptr, 1},
        {"allowed name field", &editor.nameField, 0},
        {"another window", &otherWindow, 0},
        {"a field of another window", &otherField, 0},
    };
    for (const auto& c : cases)
    {
        recorder.calls = 0;
        input.globalFocusChanged(c.focused);
        EXPECT_EQ(recorder.calls, c.calls) << c.what;
    }
}

TEST(TextInput, ReparentingHandsBackAtOnceAndOnceMoreLater)
{
    juce::Component hostWindow;
    // Set to true beforehand, because attaching the editor must also stop its new parent from
    // taking the focus.
    hostWindow.setWantsKeyboardFocus(true);
    hostWindow.setMouseClickGrabsKeyboardFocus(true);
    Editor editor;
    Recorder recorder;
    VizeziTextInput input(editor, recorder.function());

    hostWindow.addAndMakeVisible(editor);
    // The first call comes inside addAndMakeVisible, the second only when the posted message runs.
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_FALSE(hostWindow.getWantsKeyboardFocus());
    EXPECT_FALSE(hostWindow.getMouseClickGrabsKeyboardFocus());

    rezazu::test::drainMessages();
    EXPECT_EQ(recorder.calls, 2);
    // Detached while the input, the recorder and the editor are all still alive.
    hostWindow.removeChildComponent(&editor);
}

TEST(TextInput, PostedHandBackDoesNothingOnceTheEditorHasGone)
{
    juce::Component hostWindow;
    Recorder recorder;
    {
        auto editor = std::make_unique<Editor>();
        auto input = std::make_unique<VizeziTextInput>(*editor, recorder.function());
        hostWindow.addAndMakeVisible(*editor);
        // The input goes before the editor it refers to. The message posted by the attachment is
        // still in the queue when both are gone.
        input.reset();
        hostWindow.removeChildComponent(editor.get());
    }
    // Taken after the destructor's own hand-back, so the comparison sees only what the leftover
    // message does. The recorder lives outside the block so that a late call could still be
    // counted.
    const int before = recorder.calls;
    rezazu::test::drainMessages();
    EXPECT_EQ(recorder.calls, before);
}

TEST(TextInput, DestructorHandsBackOneLastTimeAndStopsListening)
{
    Editor editor;
    Recorder recorder;
    {
        VizeziTextInput input(editor, recorder.function());
        // Building the input around an editor without a parent hands nothing back, so the single
        // call counted below belongs to the destructor.
        EXPECT_EQ(recorder.calls, 0);
    }
    EXPECT_EQ(recorder.calls, 1);
    juce::Component host;
    host.addAndMakeVisible(editor); // no listener left to react
    rezazu::test::drainMessages();
    EXPECT_EQ(recorder.calls, 1);
    host.removeChildComponent(&editor);
}

TEST(TextInput, ReturningTheKeyboardOffTheDesktopDoesNothing)
{
    Editor editor;
    rezazu::returnVizeziKeyboardToHost(editor); // no peer: nothing to do, and no crash
    SUCCEED();
}
} // namespace
