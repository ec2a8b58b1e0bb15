#pragma once

// The X server as the tests that need a real window see it, without Xlib's
// header (its macros clash with the framework's names): where the keyboard
// is, the window tree, whether a window manager runs, and real input (XTest)
// as a user's pointer and keys make it. On a connection of the tests' own,
// opened at first use. Message thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

/** Whether a window or one of its ancestors carries WM_STATE: a window
    manager manages the top-level window that holds it. */
bool isManagedOrInside(WindowId window);

/** Whether a window is viewable: it and every window above it are mapped. */
bool isViewable(WindowId window);

/** A window's place and size on the screen as the X server has them: the
    top-left corner in root coordinates and the size, in pixels. */
struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const Geometry& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const Geometry& other) const { return !(*this == other); }
    /** "x,y widthxheight", for a failure message. */
    std::string text() const
    {
        return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
    }
};

/** Where the X server has a window; false when it is gone. */
bool geometry(WindowId window, Geometry& out);

/** Every place and size the X server gives the windows made on the root
    window while they are its children (before a window manager frames
    them), as a client watching the root window sees them: from the watch's
    start on, on a connection of its own. */
class RootWatch
{
public:
    RootWatch();
    ~RootWatch();
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    /** The places and sizes a window had on the root window, in order: the
        one it was made with, then each one it was moved or resized to there,
        up to every request that reached the X server so far. */
    std::vector<Geometry> placesOf(WindowId window);

private:
    struct Seen;
    std::unique_ptr<Seen> seen;
};

/** Waits until the window manager (if one runs; at once without one) has
    handled every event the server sent it so far: it is asked for an answer
    it gives only after them (the frame extents of a window it does not
    manage, _NET_REQUEST_FRAME_EXTENTS). Every request of this connection and
    of the input so far reached the server first, so what the manager does
    about them (framing, placing, moving the focus) is done on return.
    meanwhile() runs between looks (a message loop's turn); false when the
    manager did not answer within 20 s. */
bool waitForWindowManager(const std::function<void()>& meanwhile = {});

/** Asks the window manager to close a window (_NET_CLOSE_WINDOW), as its
    close button does: it sends the window's owner the close request
    (WM_DELETE_WINDOW). */
void askWindowManagerToClose(WindowId window);

/** Whether a window manager runs on the display (it names its check
    window on the root window, as every current manager does); a run under
    one (REZAZU_WINDOW_MANAGER, set by the ctests that start one) fails
    without it instead of skipping. */
bool haveWindowManager();

/** The deepest window under the pointer, and where the pointer is. */
WindowId windowUnderPointer(int& x, int& y);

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
