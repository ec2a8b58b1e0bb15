#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace rezazu
{
/** The kit's alert window: the framework's alert window, whose window is
    made only once the box is complete.

    The framework's alert window puts its window on the desktop in its
    constructor, before anything is added to it, and each addition would
    resize it: a request a window manager carries out in its own time. On
    X11 the framework reads its window's place and size from the X server
    at every notice, stale ones too, and at its first paint sends what it
    holds back to the server, so a box could stay at a size not its own.
    This one is taken off the desktop at once; putCompleteOnDesktop() makes
    its window from the complete box. Once shown, the framework reads its
    place again (platform::rereadWindowPlace): a window manager can tell a
    window where it is half-way through framing it, and nothing after.
    Message thread only. */
class VizeziAlertWindow : public juce::AlertWindow
{
public:
    VizeziAlertWindow(const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                      juce::Component* associatedComponent = nullptr);

    /** Puts the complete box on the desktop without showing it: its window
        is made at the component's size, place and scale, and its contents
        are drawn into it before it is first shown, so the framework's first
        paint never places it again. */
    void putCompleteOnDesktop();

    /** Shown (or raised) by the window system: the framework reads where
        the window is again. */
    void broughtToFront() override;
};

/** Shows the framework's asynchronous alert box for options, as
    juce::AlertWindow::showAsync does: the same window with the default
    look's buttons and keys (one button: Return and Escape; two: Return for
    the first, Escape for the second), modal, deleted when it ends; done
    (may be empty) receives the ended button's result (one button: 0; two:
    1 for the first, 0 for the second; three: 1, 2, 0). The box is a
    VizeziAlertWindow, put on the desktop once complete. Message thread
    only. */
void showVizeziAlertBox(const juce::MessageBoxOptions& options, std::function<void(int)> done = nullptr);

/** A message with the single button "OK", as
    juce::AlertWindow::showMessageBoxAsync shows it (showVizeziAlertBox). */
void showVizeziMessageBox(juce::MessageBoxIconType iconType, const juce::String& title, const juce::String& message);
} // namespace rezazu
