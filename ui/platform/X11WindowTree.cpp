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

#include "XcbCalls.h"

#include <dlfcn.h>

namespace rezazu::platform
{
namespace
{
using ConnectionOf = xcb_connection_t* (*) (::Display*);

/** XGetXCBConnection, from Xlib's XCB library (looked up at run time, as
    libxcb is); null when it is missing, and the framework's own question
    then stays. */
ConnectionOf connectionOf()
{
    static const auto call = []() -> ConnectionOf
    {
        void* library = dlopen("libX11-xcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        // It stays loaded: the framework may ask until the process ends.
        return library == nullptr ? nullptr : reinterpret_cast<ConnectionOf>(dlsym(library, "XGetXCBConnection"));
    }();
    return call;
}

/** XQueryTree, with its error kept to itself. The children are in memory
    from malloc, as Xlib's own (the framework frees them with XFree). */
Status queryTree(::Display* display, ::Window window, ::Window* root, ::Window* parent, ::Window** children,
                 unsigned int* count)
{
    const auto& x = xcb::calls();
    *children = nullptr;
    *count = 0;
    auto* connection = connectionOf()(display);
    const auto answer = xcb::reply(connection, x.query_tree_reply, x.query_tree(connection, (xcb_window_t) window));
    if (answer == nullptr)
        return 0;

    *root = answer->root;
    *parent = answer->parent;
    const int n = x.query_tree_children_length(answer.get());
    if (n > 0)
    {
        if (auto* list = static_cast<::Window*>(std::malloc(sizeof(::Window) * (size_t) n)))
        {
            const auto* ids = x.query_tree_children(answer.get());
            for (int i = 0; i < n; ++i)
                list[i] = ids[i];
            *children = list;
            *count = (unsigned int) n;
        }
    }
    return 1;
}
} // namespace

void guardWindowTreeQuestions()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || !xcb::calls().loaded ||
        connectionOf() == nullptr)
        return;
    // Made anew, with Xlib's own calls, whenever the framework opens its
    // display again; each editor and dialog puts the guard back.
    if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating())
        symbols->xQueryTree = &queryTree;
}
} // namespace rezazu::platform

#endif
