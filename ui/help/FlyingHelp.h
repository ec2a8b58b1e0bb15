#pragma once

#include "HelpTopics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace rezazu
{
/** "Flying Help": a small hint bubble that floats next to the control the
    user points at, clicks or focuses, and the four-stop introduction tour.

    The overlay is the bubble itself, a child of the component it serves (the
    editor, or the connect panel). It is click-through except for its tour
    buttons, listens to the mouse events of the editor and all its children,
    and polls hover and focus on a 60 ms timer: a bubble opens 400 ms after
    the pointer settles on a control, at once on a press or a keyboard focus.
    Texts come from the help topics (HelpTopics.h) in the help language.

    Keyboard: the editors hand the keyboard back to the host (TextInput.h),
    so a layer that never holds focus would never see Escape. While the tour
    runs, the overlay therefore takes the keyboard focus (marked with the
    "rezazuKeyboardHold" property, which the keyboard policy respects) and a
    key listener on the editor catches Escape from any of its children; when
    the tour ends, focus is given away and the keyboard handed back.

    The owner adds the overlay to the editor as a hidden child and sets the
    two callbacks. Message thread only. */
class FlyingHelp : public juce::Component, public juce::Timer
{
public:
    /** What the help reads from the outside world. Tests replace it to drive
        the timer with their own clock, pointer and focus. */
    struct Environment
    {
        std::function<double()> now;                            ///< milliseconds
        std::function<juce::Point<int>()> mousePosition;        ///< in the editor's coordinates
        std::function<juce::Component*()> focusedComponent;     ///< keyboard focus, or null
        std::function<bool(juce::Component&)> isShowing;        ///< on screen
        std::function<void(juce::Component&)> handKeyboardBack; ///< to the host, for the editor's window
    };

    static constexpr int timerPeriodMs = 60;
    static constexpr double hoverDelayMs = 400.0;
    static constexpr float referenceWidth = 1056.0f;
    static constexpr float bubbleWidth = 384.0f;
    static constexpr float bodyWidth = 360.0f;
    static constexpr float textMargin = 44.0f; ///< title and padding around the body
    static constexpr float tourButtonRoom = 42.0f;
    static constexpr int controlGap = 8;
    static constexpr int roomAbove = 14;
    static constexpr int edgeMargin = 6;
    static constexpr int tourStopCount = 4;

    /** Component names of the tour stops: the PRE's four, then the BUS's. */
    static const std::array<const char*, 8> tourStops;

    /** The help topics, in match order. */
    static const std::array<help::Topic, help::topicCount>& helpTopics;

    /** The component property that marks service overlays. */
    static const juce::Identifier serviceOverlayProperty;

    /** A control's help key: the words its topic is looked up by, in place of
        its name and title. Set on a control whose name holds words of a
        topic meant for another control: a track name a user chose in a
        connect panel row ("Alive Pad model protection" would find ALIVE),
        or "Close connections", whose CONNECT comes before CLOSE. */
    static const juce::Identifier helpKeyProperty;

    /** The words a control's topic is looked up by, upper-cased: its help
        key when it has one, else its name, a blank and its title. */
    static juce::String topicKey(juce::Component& control);

    FlyingHelp(juce::Component& editor, bool isPre);
    ~FlyingHelp() override;

    /** Told the new help state when Escape switches the help off, or when a
        caller asks for notification. */
    std::function<void(bool)> onActiveChanged;
    /** Told the clamped language when setLanguage is called with notify. */
    std::function<void(int)> onLanguageChanged;

    void setLanguage(int language, bool notify);
    void setActive(bool on, bool notify);
    void startTour();
    void endTour();
    void advanceTour(int delta);

    /** Opens (or moves) the bubble next to a control; nothing for null, for
        the overlay, or while neither help nor tour is on. */
    void show(juce::Component* control);

    int getLanguage() const noexcept { return language; }
    bool isActive() const noexcept { return active; }
    bool isTourRunning() const noexcept { return tourStep >= 0; }
    int getTourStep() const noexcept { return tourStep; }
    juce::Component* getShown() const noexcept { return shown.get(); }
    const juce::String& bubbleTitle() const noexcept { return title; }
    const juce::String& bubbleBody() const noexcept { return body; }
    juce::TextButton& getBackButton() noexcept { return backButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    /** Replaces the clock, pointer, focus and keyboard hand-back. */
    void setEnvironment(Environment environment);
    /** The real ones, for this editor. */
    static Environment systemEnvironment(juce::Component& editor);

    /** The control a component belongs to: the first slider, button or combo
        box from it up to (not including) the editor; null inside the overlay. */
    juce::Component* controlFor(juce::Component* component) const;

    /** Sliders, buttons and combo boxes under parent, depth first, parents
        before children, skipping the overlay. */
    void collect(juce::Component& parent, std::vector<juce::Component*>& out) const;

    /** The first non-empty of title, name and (buttons) button text. */
    static juce::String controlName(juce::Component& component);

    /** The bubble text laid out 360 reference units wide, body font. */
    static juce::TextLayout layout(const juce::String& text);

    /** The bubble scale for an editor width: width / 1056, never below 1. */
    static float bubbleScale(int editorWidth) noexcept;

    /** Where the bubble of this size goes next to a control (both in the
        editor's coordinates) inside an editor of this size. */
    static juce::Rectangle<int> placeBubble(juce::Rectangle<int> control, juce::Point<int> bubbleSize,
                                            juce::Rectangle<int> editorBounds) noexcept;

    // Component, timer and mouse callbacks (public so tests can drive them).
    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void timerCallback() override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

    /** The key listener installed on the editor: passes Escape to keyPressed
        while the tour runs, whichever child of the editor holds the focus. */
    juce::KeyListener& editorKeyListener() noexcept { return escapeWatcher; }

private:
    struct EscapeWatcher : juce::KeyListener
    {
        explicit EscapeWatcher(FlyingHelp& helpToServe)
            : help(helpToServe)
        {
        }
        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
        FlyingHelp& help;
    };

    void showTour();
    void track(const juce::MouseEvent& event, bool press);
    juce::String bodyFor(juce::Component& control) const;
    void holdKeyboardForTour();
    void releaseKeyboardAfterTour();
    bool ownsFocus() const;

    juce::Component& editor;
    const bool isPre;
    bool active = false;
    bool mouseIsDown = false;
    int language = 0;
    int tourStep = -1;
    juce::WeakReference<juce::Component> shown;
    juce::WeakReference<juce::Component> hoverCandidate;
    juce::WeakReference<juce::Component> lastFocus;
    double hoverStartMs = 0.0;
    juce::String title;
    juce::String body;
    juce::LookAndFeel_V4 buttonLook;
    juce::TextButton backButton, nextButton, closeButton;
    Environment environment;
    EscapeWatcher escapeWatcher{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlyingHelp)
};
} // namespace rezazu
