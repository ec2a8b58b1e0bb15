#include "DesktopX11.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace rezazu::test::x11
{
namespace
{
// Windows come and go under a window manager while the tests look at them
// (a frame goes when its window closes), so the questions are asked on an
// XCB connection, where a request about a vanished window answers with an
// error of its own instead of going to the process's Xlib error handler
// (which some tests leave at Xlib's default: it ends the process). Xlib's
// connection only makes the input (XTest), which names no window.
xcb_connection_t* questions()
{
    static xcb_connection_t* const opened = []
    {
        auto* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) != 0)
        {
            xcb_disconnect(c);
            return (xcb_connection_t*) nullptr;
        }
        return c;
    }();
    return opened;
}

::Display* input()
{
    static ::Display* const opened = XOpenDisplay(nullptr);
    return opened;
}

template <typename Reply>
using Answer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply, typename Cookie>
Answer<Reply> ask(Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    Answer<Reply> answer{read(questions(), cookie, &error), &std::free};
    std::free(error);
    return answer;
}

xcb_atom_t atom(const char* name)
{
    const auto reply = ask(xcb_intern_atom_reply, xcb_intern_atom(questions(), 1, (uint16_t) std::strlen(name), name));
    return reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
}

bool hasProperty(WindowId window, const char* name)
{
    const auto property = atom(name);
    if (property == XCB_ATOM_NONE)
        return false;
    const auto reply = ask(xcb_get_property_reply, xcb_get_property(questions(), 0, (xcb_window_t) window, property,
                                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1));
    return reply != nullptr && reply->type != XCB_ATOM_NONE;
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(questions())).data->root;
}
} // namespace

bool connected()
{
    return questions() != nullptr && input() != nullptr;
}

WindowId inputFocus()
{
    if (!connected())
        return 0;
    XSync(input(), False); // the input made so far has arrived
    const auto reply = ask(xcb_get_input_focus_reply, xcb_get_input_focus(questions()));
    return reply == nullptr ? 0 : reply->focus;
}

bool setInputFocus(WindowId window)
{
    if (!connected())
        return false;
    std::free(xcb_request_check(questions(), xcb_set_input_focus_checked(questions(), XCB_INPUT_FOCUS_PARENT,
                                                                         (xcb_window_t) window, XCB_CURRENT_TIME)));
    return inputFocus() == window;
}

WindowId parentOf(WindowId window)
{
    if (!connected() || window == 0)
        return 0;
    const auto reply = ask(xcb_query_tree_reply, xcb_query_tree(questions(), (xcb_window_t) window));
    return reply == nullptr ? 0 : reply->parent;
}

bool isSameOrInside(WindowId window, WindowId ancestor)
{
    for (int depth = 0; window != 0 && depth < 64; ++depth, window = parentOf(window))
        if (window == ancestor)
            return true;
    return false;
}

bool isManaged(WindowId window)
{
    return connected() && hasProperty(window, "WM_STATE");
}

bool haveWindowManager()
{
    const bool running = connected() && hasProperty(root(), "_NET_SUPPORTING_WM_CHECK");
    const char* required = std::getenv("REZAZU_WINDOW_MANAGER");
    EXPECT_FALSE(required != nullptr && *required != '\0' && !running) << "no window manager";
    return running;
}

void click(int x, int y)
{
    if (!connected())
        return;
    XTestFakeMotionEvent(input(), DefaultScreen(input()), x, y, CurrentTime);
    XTestFakeButtonEvent(input(), 1, True, CurrentTime);
    XTestFakeButtonEvent(input(), 1, False, CurrentTime);
    XSync(input(), False);
}

void pressKey(unsigned long keysym)
{
    if (!connected())
        return;
    const auto code = XKeysymToKeycode(input(), keysym);
    XTestFakeKeyEvent(input(), code, True, CurrentTime);
    XTestFakeKeyEvent(input(), code, False, CurrentTime);
    XSync(input(), False);
}

void useXlibDefaultErrorHandler()
{
    XSetErrorHandler(nullptr);
}
} // namespace rezazu::test::x11
