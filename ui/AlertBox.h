#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace rezazu
{
/** Puts a complete alert window on the desktop without showing it: its
    window is made at the component's size, place and scale, and its
    contents are drawn into it before it is first shown.

    The framework's alert window puts its window on the desktop in its
    constructor, before anything is added to it; take it off there
    (removeFromDesktop) until it is complete, then call this. On X11 the
    framework reads its window's place from the X server at every notice,
    including those a window manager sends half-way through framing a
    newly shown window (the frame still in the corner), and at its first
    paint it sends the place it holds back to the server. Drawn before it is
    shown, the window is never placed again from such a reading. Message
    thread only. */
void putCompleteOnDesktop(juce::AlertWindow& window);

/** Shows the framework's asynchronous alert box for options, as
    juce::AlertWindow::showAsync does: the same window with the default
    look's buttons and keys (one button: Return and Escape; two: Return for
    the first, Escape for the second), modal, deleted when it ends; done
    (may be empty) receives the ended button's result (one button: 0; two:
    1 for the first, 0 for the second; three: 1, 2, 0). The box goes on the
    desktop only once it is complete (putCompleteOnDesktop). Message thread
    only. */
void showVizeziAlertBox(const juce::MessageBoxOptions& options, std::function<void(int)> done = nullptr);
} // namespace rezazu
