#include "WindowSystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace rezazu::pictures
{
bool prepareWindowSystem()
{
#if JUCE_LINUX || JUCE_BSD
    static const bool available = []
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*)(void*, const char*, int);
        void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        auto open = (OpenDisplay) dlsym(library, "XOpenDisplay");
        auto intern = (InternAtom) dlsym(library, "XInternAtom");
        void* display = open != nullptr ? open(nullptr) : nullptr;
        if (display == nullptr || intern == nullptr)
            return false;
        // The connection stays open: atoms live as long as some client does.
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
              "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
              "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
              "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS", "_NET_WM_NAME", "_NET_WM_ICON",
              "UTF8_STRING"})
            intern(display, name, 0);
        return true;
    }();
    return available;
#else
    return true;
#endif
}

bool haveDisplay()
{
    return !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace rezazu::pictures
