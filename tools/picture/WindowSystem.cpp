#include "WindowSystem.h"

#include "tools/common/WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace rezazu::pictures
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The connection opened below, held for the process's lifetime. Volatile
    so that the store is kept: the pointer is what keeps the connection
    reachable for a leak checker. */
void* volatile heldDisplay = nullptr;
} // namespace
#endif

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
        heldDisplay = display;
        for (const char* name : rezazu::display::windowManagerAtomNames)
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
