#pragma once

// The X server as the tests that need a real window see it, without Xlib's
// header (its macros clash with the framework's names): where the keyboard
// is, the window tree, whether a window manager runs, and real input (XTest)
// as a user's pointer and keys make it. On a connection of the tests' own,
// opened at first use. Message thread.
namespace rezazu::test::x11
{
using WindowId = unsigned long;

/** Whether the connection is open (there is a display). */
bool connected();

/** The window that has the X input focus after every request so far was
    carried out; 0 for none, 1 for PointerRoot. */
WindowId inputFocus();

/** Gives the X input focus to a window (as a host does when it hands its
    keyboard to a plug-in's window); false when the server refused. */
bool setInputFocus(WindowId window);

/** Whether window is ancestor or inside it. */
bool isSameOrInside(WindowId window, WindowId ancestor);

/** A window's parent; 0 when it has none or is gone. */
WindowId parentOf(WindowId window);

/** Whether a window manager manages the window: it carries WM_STATE. */
bool isManaged(WindowId window);

/** Whether a window manager runs on the display (it names its check
    window on the root window, as every current manager does); a run under
    one (REZAZU_WINDOW_MANAGER, set by the ctests that start one) fails
    without it instead of skipping. */
bool haveWindowManager();

/** A real click of the first button at a point of the screen: the pointer
    moves there, presses and releases. */
void click(int x, int y);

/** A real key press and release (an X keysym, for instance 0xff1b for
    Escape). */
void pressKey(unsigned long keysym);

/** Makes Xlib's own error handler the process's again: it prints an X
    error and ends the process, as in a host that keeps it. */
void useXlibDefaultErrorHandler();
} // namespace rezazu::test::x11
