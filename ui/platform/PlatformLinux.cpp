// The kit's platform layer for Linux (and other non-Apple systems): the same
// policy as the AppKit/CoreFoundation/sysctl calls of PlatformApple.mm.
#include "Platform.h"

#if !JUCE_MAC

#include "XcbCalls.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <type_traits>

namespace rezazu::platform
{
namespace xcb
{
const Calls& calls()
{
    static const Calls loaded = []
    {
        Calls c;
        void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return c;
        bool all = true;
        auto find = [&](auto& call, const char* name)
        {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
            all = all && call != nullptr;
        };
        find(c.connect, "xcb_connect");
        find(c.disconnect, "xcb_disconnect");
        find(c.connection_has_error, "xcb_connection_has_error");
        find(c.get_input_focus, "xcb_get_input_focus");
        find(c.get_input_focus_reply, "xcb_get_input_focus_reply");
        find(c.query_tree, "xcb_query_tree");
        find(c.query_tree_reply, "xcb_query_tree_reply");
        find(c.query_tree_children, "xcb_query_tree_children");
        find(c.query_tree_children_length, "xcb_query_tree_children_length");
        find(c.intern_atom, "xcb_intern_atom");
        find(c.intern_atom_reply, "xcb_intern_atom_reply");
        find(c.get_property, "xcb_get_property");
        find(c.get_property_reply, "xcb_get_property_reply");
        find(c.set_input_focus_checked, "xcb_set_input_focus_checked");
        find(c.request_check, "xcb_request_check");
        c.loaded = all;
        return c;
    }();
    return loaded;
}
} // namespace xcb

namespace
{
/** The X requests of the keyboard hand-back (and of the question whether a
    window has the keyboard), made on an XCB connection of our own through the libxcb that every libX11 is built on
   (loaded at run time, as the framework loads libX11). Input focus is server state, so any connection may move it.

    Errors stay here. Xlib hands an error to one process-wide handler,
    whichever connection it came from; inside a host that handler is the
    host's (or Xlib's default, which prints the error and ends the process).
    A window can vanish between two of our requests (a dialog and its window
    manager frame go when it closes), so errors are expected: every request
    is made so that its reply or error comes back to the call that made it,
    and an error only ends that hand-back. The connection is not Xlib's, so
    nothing of the framework's or the host's X use waits on it or sees it.

    The server keeps the order of requests within one connection only; the
    hand-back waits for the focus request's answer, so when it returns the
    server has moved the focus and every request anyone makes after that
    sees it.

    The focus goes only to the window of the host that holds the editor. A
    top-level window (the Standalone's, a dialog's) has nothing of a host
    above it: without a window manager its parent is the root, and a window
    manager that frames it marks it with WM_STATE, the property a manager
    keeps on every top-level window it manages; its parent is then the
    manager's frame, which must never take the keyboard. */
class X11Focus
{
public:
    static X11Focus& get()
    {
        static X11Focus instance;
        return instance;
    }

    /** Whether the input focus is window or a window inside it. */
    bool holds(xcb_window_t window)
    {
        if (connection == nullptr || window == XCB_WINDOW_NONE || x.connection_has_error(connection) != 0)
            return false;
        const auto focus = xcb::reply(connection, x.get_input_focus_reply, x.get_input_focus(connection));
        return focus != nullptr && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT && isSameOrInside(focus->focus, window);
    }

    /** Moves the input focus from window (or a window inside it) to its
        parent, when window is not a top-level window. */
    void handToParent(xcb_window_t window)
    {
        if (!holds(window))
            return;

        const auto tree = xcb::reply(connection, x.query_tree_reply, x.query_tree(connection, window));
        if (tree == nullptr || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root ||
            isManagedTopLevel(window))
            return;

        // Checked: the error, if any, comes back here; waiting for it is the
        // round trip that leaves the focus moved on return.
        std::free(x.request_check(
            connection, x.set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, tree->parent, XCB_CURRENT_TIME)));
    }

    ~X11Focus()
    {
        if (connection != nullptr)
            x.disconnect(connection);
    }

    X11Focus(const X11Focus&) = delete;
    X11Focus& operator=(const X11Focus&) = delete;

private:
    X11Focus()
    {
        if (!x.loaded)
            return;
        connection = x.connect(nullptr, nullptr);
        if (x.connection_has_error(connection) != 0)
        {
            x.disconnect(connection); // an errored connection is still freed this way
            connection = nullptr;
        }
    }

    bool isSameOrInside(xcb_window_t candidate, xcb_window_t window)
    {
        for (int depth = 0; candidate != XCB_WINDOW_NONE && depth < 64; ++depth)
        {
            if (candidate == window)
                return true;
            const auto tree = xcb::reply(connection, x.query_tree_reply, x.query_tree(connection, candidate));
            if (tree == nullptr || tree->parent == tree->root)
                return false;
            candidate = tree->parent;
        }
        return false;
    }

    bool isManagedTopLevel(xcb_window_t window)
    {
        if (wmState == XCB_ATOM_NONE)
        {
            static constexpr char name[] = "WM_STATE";
            // Only if it exists: no window carries a property no client named.
            const auto atom =
                xcb::reply(connection, x.intern_atom_reply, x.intern_atom(connection, 1, sizeof(name) - 1, name));
            if (atom == nullptr || atom->atom == XCB_ATOM_NONE)
                return false;
            wmState = atom->atom;
        }
        const auto property =
            xcb::reply(connection, x.get_property_reply,
                       x.get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        // Unreadable means the window is gone: nothing to hand on either.
        return property == nullptr || property->type != XCB_ATOM_NONE;
    }

    const xcb::Calls& x = xcb::calls();
    xcb_connection_t* connection = nullptr;
    xcb_atom_t wmState = XCB_ATOM_NONE;
};

juce::String readProcFile(const char* path)
{
    // /proc files report size 0: read them as a stream.
    juce::FileInputStream in{juce::File(path)};
    return in.openedOk() ? in.readString() : juce::String();
}

juce::String osReleaseName()
{
    for (const auto& line : juce::StringArray::fromLines(readProcFile("/etc/os-release")))
        if (line.startsWith("PRETTY_NAME="))
            return line.fromFirstOccurrenceOf("=", false, false).unquoted().trim();
    return {};
}
} // namespace

bool systemPrefersReducedMotion()
{
    return false;
}

void handKeyboardToHostView(juce::ComponentPeer& peer)
{
    if (juce::Desktop::getInstance().isHeadless())
        return;
    handX11FocusToParent((unsigned long) (juce::pointer_sized_uint) peer.getNativeHandle());
}

bool windowHasKeyboard(juce::ComponentPeer& peer)
{
    if (juce::Desktop::getInstance().isHeadless())
        return false;
    return X11Focus::get().holds((xcb_window_t) (juce::pointer_sized_uint) peer.getNativeHandle());
}

void handX11FocusToParent(unsigned long window)
{
    X11Focus::get().handToParent((xcb_window_t) window);
}

void copyTextToClipboard(const juce::String& text)
{
    if (!juce::Desktop::getInstance().isHeadless())
        juce::SystemClipboard::copyTextToClipboard(text);
}

juce::String hostApplicationVersion(const juce::File&)
{
    // Linux hosts carry no application bundle with a version in it.
    return {};
}

juce::String processorName()
{
    return cpuModelFromCpuinfo(readProcFile("/proc/cpuinfo"));
}

juce::int64 physicalMemoryBytes()
{
    return memoryFromMeminfo(readProcFile("/proc/meminfo"));
}

juce::String operatingSystemText()
{
    utsname names{};
    juce::String text = "Linux";
    if (uname(&names) == 0)
        text << " " << names.release;
    if (const auto distribution = osReleaseName(); distribution.isNotEmpty())
        text << " (" << distribution << ")";
    return text;
}

juce::String architectureName()
{
#if defined(__aarch64__)
    return "arm64";
#elif defined(__x86_64__)
    return "x86_64";
#else
    utsname names{};
    return uname(&names) == 0 ? juce::String(names.machine) : juce::String();
#endif
}

juce::File userCacheFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {});
    if (juce::File::isAbsolutePath(xdg))
        return juce::File(xdg);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".cache");
}

juce::File applicationSupportFolder(juce::File::SpecialLocationType location)
{
    if (location == juce::File::commonApplicationDataDirectory)
        return juce::File("/usr/local/share");
    const auto xdg = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath(xdg))
        return juce::File(xdg);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local").getChildFile("share");
}

bool openDocument(const juce::File& document)
{
    // The path is one argument of xdg-open's own argument vector: no shell
    // sees it, so no character in a file name can run a command.
    juce::ChildProcess opener;
    if (!opener.start(juce::StringArray{"xdg-open", document.getFullPathName()}, 0))
        return false;

    // xdg-open hands the file to the desktop's opener and returns; its exit
    // code says whether that worked. One still busy after a while has
    // launched a program that stays: count that as opened.
    if (!opener.waitForProcessToFinish(3000))
        return true;
    return opener.getExitCode() == 0;
}

juce::Array<juce::File> systemManualFolders()
{
    return {juce::File("/opt/DEZEZA DODAR/REZAZU VIZEZI/Manuals")};
}
} // namespace rezazu::platform

#endif
