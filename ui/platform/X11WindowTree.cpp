// The framework's questions about the X window tree, asked so that a window
// that vanished meanwhile answers as gone instead of raising an X error.
//
// The framework walks the window tree through windows that are not its own:
// from each of its windows up through the window manager's frames (on every
// move or restack of any top-level window of the desktop), and from the
// window that has the keyboard up to the root (on every focus change and
// keyboard grab). A window manager destroys a frame when its window closes,
// and other programs' windows come and go, so any step of such a walk can
// name a window that is gone by the time the server reads the request. Xlib
// reports that error to one process-wide handler: inside a host it is the
// host's (or Xlib's default, which prints the error and ends the process),
// and a save dialog closed as soon as it opened was enough to end a host.
//
// The framework asks through its table of Xlib calls (X11Symbols), which is
// its own in each plug-in (the framework is built into the plug-in, its
// symbols hidden). The tree question in that table is replaced by the same
// request made through XCB on the framework's own connection
// (XGetXCBConnection): the server answers it in order with everything the
// framework asked before, and its error comes back to the request and goes
// nowhere else. A failed question answers 0, as XQueryTree does after an
// error; the framework reads that as "no such window" on every path. Nothing
// of the host's X use, nor of another plug-in's framework, changes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "Platform.h"

#if !JUCE_MAC

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <type_traits>

namespace rezazu::platform
{
namespace
{
/** The libxcb and Xlib-XCB calls used, looked up by name at run time (the
    framework loads libX11 the same way); loaded is false when one is
    missing, and the framework's own question then stays. */
struct TreeCalls
{
    decltype(&xcb_query_tree) query = nullptr;
    decltype(&xcb_query_tree_reply) reply = nullptr;
    decltype(&xcb_query_tree_children) children = nullptr;
    decltype(&xcb_query_tree_children_length) childCount = nullptr;
    xcb_connection_t* (*connectionOf)(::Display*) = nullptr; // XGetXCBConnection
    bool loaded = false;

    TreeCalls()
    {
        void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        void* xlibXcb = dlopen("libX11-xcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (xcb == nullptr || xlibXcb == nullptr)
            return;
        bool all = true;
        auto find = [&all](void* from, auto& call, const char* name)
        {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(from, name));
            all = all && call != nullptr;
        };
        find(xcb, query, "xcb_query_tree");
        find(xcb, reply, "xcb_query_tree_reply");
        find(xcb, children, "xcb_query_tree_children");
        find(xcb, childCount, "xcb_query_tree_children_length");
        find(xlibXcb, connectionOf, "XGetXCBConnection");
        loaded = all;
        // The libraries stay loaded: the framework may ask until the process ends.
    }
};

const TreeCalls& treeCalls()
{
    static const TreeCalls calls;
    return calls;
}

/** XQueryTree, with its error kept to itself. The children are in memory
    from malloc, as Xlib's own (the framework frees them with XFree). */
Status queryTree(::Display* display, ::Window window, ::Window* root, ::Window* parent, ::Window** children,
                 unsigned int* count)
{
    const auto& x = treeCalls();
    *children = nullptr;
    *count = 0;
    auto* connection = x.connectionOf(display);
    xcb_generic_error_t* error = nullptr;
    auto* answer = x.reply(connection, x.query(connection, (xcb_window_t) window), &error);
    std::free(error);
    if (answer == nullptr)
        return 0;

    *root = answer->root;
    *parent = answer->parent;
    const int n = x.childCount(answer);
    if (n > 0)
    {
        if (auto* list = static_cast<::Window*>(std::malloc(sizeof(::Window) * (size_t) n)))
        {
            const auto* ids = x.children(answer);
            for (int i = 0; i < n; ++i)
                list[i] = ids[i];
            *children = list;
            *count = (unsigned int) n;
        }
    }
    std::free(answer);
    return 1;
}
} // namespace

void guardWindowTreeQuestions()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || !treeCalls().loaded)
        return;
    // Made anew, with Xlib's own calls, whenever the framework opens its
    // display again; each editor and dialog puts the guard back.
    if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating())
        symbols->xQueryTree = &queryTree;
}
} // namespace rezazu::platform

#endif
