#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace rezazu
{
/** Gives the keyboard back to the host for the window that shows component:
    the editor's own components give their focus away, then the window system
    is asked to make the host's view (the parent of the editor's native view)
    the keyboard target, but only when the editor's view holds it now. Does
    nothing when the component is not on the desktop. Message thread. */
void returnVizeziKeyboardToHost(juce::Component& component);

/** The editor's keyboard policy: nothing in the editor takes keyboard focus,
    every click, focus change or re-parenting inside the editor hands the
    keyboard back to the host, and only text fields marked with allow() keep
    focus while the user types. A component that holds the keyboard for a
    while on purpose (the help layer during its tour, so that Escape reaches
    it) carries the "rezazuKeyboardHold" property; while it or one of its
    children has the focus, nothing is handed back. Each editor owns one,
    built when all its children exist.

    Keys: with the keyboard kept off the editor, a key that the window
    system delivers to the window around the editor goes to that window's
    top-level component and never passes the editor, which sits inside a
    window it does not own (the Standalone application's window, a host's
    or a plug-in wrapper's component). The policy therefore listens to the
    keys of the editor's top-level component, whichever it is now, and gives
    each key that has not already passed through the editor to the editor's
    keyPressed (Escape closing its options page). A key the editor does not
    use goes on as before, to that window and the host; nothing takes the
    keyboard focus for it. Message thread only. */
class VizeziTextInput : private juce::MouseListener, private juce::FocusChangeListener, private juce::ComponentListener
{
public:
    /** What hands the keyboard back (returnVizeziKeyboardToHost unless a test
        watches the calls). */
    using HandBack = std::function<void(juce::Component&)>;

    explicit VizeziTextInput(juce::Component& owner, HandBack handBack = returnVizeziKeyboardToHost);
    ~VizeziTextInput() override;

    /** Applies the focus policy to a component and all its children: only
        allowed text editors want focus or take it on a click; sliders never
        open their value text box for typing. */
    static void configure(juce::Component& component);

    /** The "rezazuTextEntry" mark of the first text editor at or above the
        component; false when there is none or for null. */
    static bool isTextEntry(juce::Component* component);

    /** Marks a text editor as one that may take keyboard focus. */
    static void allow(juce::TextEditor& editor);

    /** Whether the component or one of its parents carries the
        "rezazuKeyboardHold" property set to true; false for null. */
    static bool holdsKeyboard(juce::Component* component);

    /** The component property that carries the mark. */
    static const juce::Identifier textEntryProperty;

    /** The component property of a keyboard holder. */
    static const juce::Identifier keyboardHoldProperty;

    // The listener callbacks (public so that tests can drive them).
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void globalFocusChanged(juce::Component* focusedComponent) override;
    void componentParentHierarchyChanged(juce::Component& component) override;

    /** The component whose keys are passed to the editor: the editor's
        top-level component when that is not the editor itself; null
        otherwise. */
    juce::Component* keyWindow() const noexcept { return window.getComponent(); }

private:
    /** Passes the window's keys on to the editor. */
    struct WindowKeys : juce::KeyListener
    {
        explicit WindowKeys(juce::Component& editorToServe)
            : editor(editorToServe)
        {
        }
        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
        juce::Component& editor;
    };

    /** Listens to the keys of the editor's top-level component now (and
        stops listening to an earlier one). */
    void followWindow();
    void handBackUnlessTextEntry(juce::Component* component);
    static bool keepsKeyboard(juce::Component* component);
    static void parentStep(juce::Component& editor, const HandBack& handBack);

    juce::Component& owner;
    HandBack handBack;
    WindowKeys windowKeys{owner};
    juce::Component::SafePointer<juce::Component> window;
};
} // namespace rezazu
