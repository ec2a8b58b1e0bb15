// The kit's platform layer for Linux (and other non-Apple systems): the same
// policy as the AppKit/CoreFoundation/sysctl calls of PlatformApple.mm.
#include "Platform.h"

#if !JUCE_MAC

#include <dlfcn.h>
#include <sys/utsname.h>

namespace rezazu::platform
{
namespace
{
/** The few Xlib calls of the keyboard hand-back, resolved at run time from
    the libX11 that JUCE itself loads, on a connection of our own (input focus
    is server state, so any connection may move it).

    The server keeps the order of requests within one connection only, so a
    hand-back that merely flushed could still be unread when the host, on its
    own connection, asks where the focus is. The hand-back therefore ends with
    a round trip: when it returns the server has moved the focus, and every
    request anyone makes after that sees it. */
class X11Focus
{
public:
    static X11Focus& get()
    {
        static X11Focus instance;
        return instance;
    }

    /** Moves the input focus from window (or a window inside it) to its
        parent, unless the parent is the root window. */
    void handToParent(unsigned long window)
    {
        if (display == nullptr || window == 0)
            return;

        unsigned long focused = 0;
        int revert = 0;
        getInputFocus(display, &focused, &revert);
        if (focused <= 1 || !isSameOrInside(focused, window)) // None, PointerRoot, or elsewhere
            return;

        unsigned long root = 0, parent = 0;
        if (!queryParent(window, root, parent) || parent == 0 || parent == root)
            return;

        setInputFocus(display, parent, revertToParent, 0 /* CurrentTime */);
        sync(display, 0); // answered only once the focus request has been carried out
    }

    ~X11Focus()
    {
        if (display != nullptr)
            closeDisplay(display);
        if (library != nullptr)
            dlclose(library);
    }

private:
    using Display = void;
    static constexpr int revertToParent = 2;

    X11Focus()
    {
        library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = (OpenDisplay) dlsym(library, "XOpenDisplay");
        closeDisplay = (CloseDisplay) dlsym(library, "XCloseDisplay");
        getInputFocus = (GetInputFocus) dlsym(library, "XGetInputFocus");
        setInputFocus = (SetInputFocus) dlsym(library, "XSetInputFocus");
        queryTree = (QueryTree) dlsym(library, "XQueryTree");
        xfree = (Free) dlsym(library, "XFree");
        sync = (Sync) dlsym(library, "XSync");
        if (openDisplay && closeDisplay && getInputFocus && setInputFocus && queryTree && xfree && sync)
            display = openDisplay(nullptr);
    }

    bool queryParent(unsigned long window, unsigned long& root, unsigned long& parent)
    {
        unsigned long* children = nullptr;
        unsigned int count = 0;
        if (queryTree(display, window, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            xfree(children);
        return true;
    }

    bool isSameOrInside(unsigned long candidate, unsigned long window)
    {
        for (int depth = 0; candidate != 0 && depth < 64; ++depth)
        {
            if (candidate == window)
                return true;
            unsigned long root = 0, parent = 0;
            if (!queryParent(candidate, root, parent) || parent == root)
                return false;
            candidate = parent;
        }
        return false;
    }

    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*)(Display*);
    using GetInputFocus = int (*)(Display*, unsigned long*, int*);
    using SetInputFocus = int (*)(Display*, unsigned long, int, unsigned long);
    using QueryTree = int (*)(Display*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    using Free = int (*)(void*);
    using Sync = int (*)(Display*, int /* discard */);

    void* library = nullptr;
    Display* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    GetInputFocus getInputFocus = nullptr;
    SetInputFocus setInputFocus = nullptr;
    QueryTree queryTree = nullptr;
    Free xfree = nullptr;
    Sync sync = nullptr;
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

void handX11FocusToParent(unsigned long window)
{
    X11Focus::get().handToParent(window);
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
