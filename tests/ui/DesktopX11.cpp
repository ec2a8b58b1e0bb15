/*
 * Answers the tests' questions about X windows and makes pointer and key input for them, over
 * connections opened once and kept for the process. The public functions check connected() before
 * they use a connection, because the helpers in the unnamed namespace assume one. Questions and
 * input travel on different connections, which the server does not order against each other, so
 * functions whose answer depends on earlier input call XSync on the input connection before
 * asking. RootWatch stands apart: it has a connection of its own and collects root-window events
 * there until placesOf() reads them.
 */
#include "DesktopX11.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <thread>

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
    // Runs once, so a failed attempt is remembered as null and not retried. xcb_connect returns an
    // object even on failure, which is why the error is checked and the object still disconnected.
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

// Blocks until the server answers. The cookie must come from a request on questions(). A failed
// request, for instance about a vanished window, gives a null answer, so callers test for null
// before reading a field.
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
    // The 1 means "only if it exists": asking creates no atom, and a name nobody has interned yet
    // gives XCB_ATOM_NONE.
    const auto reply = ask(xcb_intern_atom_reply, xcb_intern_atom(questions(), 1, (uint16_t) std::strlen(name), name));
    return reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
}

bool hasProperty(WindowId window, const char* name)
{
    const auto property = atom(name);
    if (property == XCB_ATOM_NONE)
        return false;
    // Existence shows in the reply's type, not its length, so a property with an empty value
    // counts as present. At most one 32-bit unit of the value is fetched.
    const auto reply = ask(xcb_get_property_reply, xcb_get_property(questions(), 0, (xcb_window_t) window, property,
                                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1));
    return reply != nullptr && reply->type != XCB_ATOM_NONE;
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(questions())).data->root;
}

/** A client message to the root window, as window managers take requests. */
void tellWindowManager(xcb_window_t window, const char* message, std::initializer_list<uint32_t> data)
{
    // Zeroed first, so data words the caller does not give are sent as 0. The event holds five
    // 32-bit words, so data must have no more than five values.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(message);
    int i = 0;
    for (const auto value : data)
        event.data.data32[i++] = value;
    // This mask delivers the event to clients that selected substructure events on the root
    // window, as a window manager does.
    xcb_send_event(questions(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // XCB buffers requests; without the flush, a caller that asks nothing afterwards could leave
    // the message unsent.
    xcb_flush(questions());
}

/** A window of the tests' own that is never mapped: the window manager
    tells its frame extents when asked. */
xcb_window_t askingWindow()
{
    static const xcb_window_t window = []
    {
        const auto id = xcb_generate_id(questions());
        xcb_create_window(questions(), XCB_COPY_FROM_PARENT, id, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        return id;
    }();
    return window;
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
    // The checked request waits for the server's verdict. The error itself is only freed, since
    // success is judged by reading the focus back.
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
    // Climbs by parentOf(), which gives 0 above the root window or for a vanished one, for at most
    // 64 windows. Window 0 is inside nothing, not even ancestor 0, and focus value 1 (PointerRoot)
    // ends after one step because it has no parent to query.
    for (int depth = 0; window != 0 && depth < 64; ++depth, window = parentOf(window))
        if (window == ancestor)
            return true;
    return false;
}

bool isManaged(WindowId window)
{
    return connected() && hasProperty(window, "WM_STATE");
}

bool isManagedOrInside(WindowId window)
{
    for (int depth = 0; window != 0 && depth < 64; ++depth, window = parentOf(window))
        if (isManaged(window))
            return true;
    return false;
}

bool isViewable(WindowId window)
{
    if (!connected() || window == 0)
        return false;
    const auto reply =
        ask(xcb_get_window_attributes_reply, xcb_get_window_attributes(questions(), (xcb_window_t) window));
    return reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool geometry(WindowId window, Geometry& out)
{
    if (!connected() || window == 0)
        return false;
    // The geometry reply's position is relative to the parent, which may be a manager's frame, so
    // only its size is used; the place comes from translating the window's corner (0, 0) to root
    // coordinates. Both must succeed, otherwise out is left as it was.
    const auto size = ask(xcb_get_geometry_reply, xcb_get_geometry(questions(), (xcb_window_t) window));
    const auto place = ask(xcb_translate_coordinates_reply,
                           xcb_translate_coordinates(questions(), (xcb_window_t) window, root(), 0, 0));
    if (size == nullptr || place == nullptr)
        return false;
    out = {place->dst_x, place->dst_y, size->width, size->height};
    return true;
}

struct RootWatch::Seen
{
    xcb_connection_t* connection = nullptr;
    std::map<WindowId, std::vector<Geometry>> places;
};

RootWatch::RootWatch()
    : seen(std::make_unique<Seen>())
{
    if (!connected())
        return;
    auto* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0)
    {
        xcb_disconnect(c);
        return;
    }
    seen->connection = c;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Waiting for the check means the selection is in force when the constructor returns, so a
    // window made on the root window after that is reported.
    std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, root(), XCB_CW_EVENT_MASK, &mask)));
}

RootWatch::~RootWatch()
{
    if (seen->connection != nullptr)
        xcb_disconnect(seen->connection);
}

std::vector<Geometry> RootWatch::placesOf(WindowId window)
{
    auto* c = seen->connection;
    if (c == nullptr)
        return {};
    // An answer comes after every event of the requests before it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const auto top = root();
    // Drains what has arrived into seen->places, which keeps growing across calls, so events about
    // other windows are kept for later questions. Each event is owned here and must be freed.
    while (auto* event = xcb_poll_for_event(c))
    {
        // The top bit only marks events sent by a client; masking it leaves the event's kind.
        switch (event->response_type & 0x7f)
        {
            case XCB_CREATE_NOTIFY:
            {
                const auto* made = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                if (made->parent == top)
                    seen->places[made->window].push_back({made->x, made->y, made->width, made->height});
                break;
            }
            case XCB_CONFIGURE_NOTIFY:
            {
                const auto* changed = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                // A restacked window is reported this way too, so the same place can appear twice
                // in a row.
                if (changed->event == top)
                    seen->places[changed->window].push_back({changed->x, changed->y, changed->width, changed->height});
                break;
            }
            default:
                break;
        }
        std::free(event);
    }
    const auto found = seen->places.find(window);
    return found == seen->places.end() ? std::vector<Geometry>{} : found->second;
}

bool waitForWindowManager(const std::function<void()>& meanwhile)
{
    if (!connected() || !hasProperty(root(), "_NET_SUPPORTING_WM_CHECK"))
        return true;
    XSync(input(), False); // the input made so far has arrived
    const auto window = askingWindow();
    // Removes the answer to an earlier call before asking again; otherwise the loop below would
    // find the old property and return before the manager had caught up.
    xcb_delete_property(questions(), window, atom("_NET_FRAME_EXTENTS"));
    tellWindowManager(window, "_NET_REQUEST_FRAME_EXTENTS", {});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!hasProperty(window, "_NET_FRAME_EXTENTS"))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void askWindowManagerToClose(WindowId window)
{
    if (!connected())
        return;
    XSync(input(), False);
    // Source 2: a pager, the user's direct request.
    tellWindowManager((xcb_window_t) window, "_NET_CLOSE_WINDOW", {0, 2});
}

bool haveWindowManager()
{
    const bool running = connected() && hasProperty(root(), "_NET_SUPPORTING_WM_CHECK");
    const char* required = std::getenv("REZAZU_WINDOW_MANAGER");
    // Fails the test only when the variable is set to something non-empty and no manager runs; the
    // result is returned either way, so the caller can still skip.
    EXPECT_FALSE(required != nullptr && *required != '\0' && !running) << "no window manager";
    return running;
}

WindowId windowUnderPointer(int& x, int& y)
{
    x = y = 0;
    if (!connected())
        return 0;
    XSync(input(), False);
    xcb_window_t window = root(), under = 0;
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 64; ++depth)
    {
        // Each reply names the child that contains the pointer, so the loop goes down one level at
        // a time until there is none. If a window vanishes on the way, the last one that answered
        // is the result. The coordinates come from the first reply, relative to the root window.
        const auto reply = ask(xcb_query_pointer_reply, xcb_query_pointer(questions(), window));
        if (reply == nullptr)
            break;
        if (depth == 0)
        {
            x = reply->root_x;
            y = reply->root_y;
        }
        under = window;
        window = reply->child;
    }
    return under;
}

void click(int x, int y)
{
    if (!connected())
        return;
    // The motion must come first: the button events carry no position and take effect wherever the
    // pointer is. The final XSync returns once the server has processed all three.
    XTestFakeMotionEvent(input(), DefaultScreen(input()), x, y, CurrentTime);
    XTestFakeButtonEvent(input(), 1, True, CurrentTime);
    XTestFakeButtonEvent(input(), 1, False, CurrentTime);
    XSync(input(), False);
}

void pressKey(unsigned long keysym)
{
    if (!connected())
        return;
    // XTest takes the keyboard's key codes, so the keysym is looked up in the current mapping. No
    // modifier is pressed with it, and the key goes wherever the input focus is.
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
