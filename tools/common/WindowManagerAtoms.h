#pragma once

// A bare X server (Xvfb, no window manager) lacks the window-manager atoms that
// JUCE looks up "if they exist" and then uses anyway, which fails with BadAtom.
// Programs that open windows there (display tests, the render host's editor
// check, the picture tool) create them on a connection of their own before
// JUCE opens its one, as any desktop does. Header only; declares the one Xlib
// call it needs, since Xlib's header defines macros (KeyPress) that clash with
// JUCE's names. A program that loads Xlib at run time instead interns
// windowManagerAtomNames through its own XInternAtom.
extern "C"
{
    struct _XDisplay;
    unsigned long XInternAtom(_XDisplay*, const char*, int onlyIfExists);
}

namespace rezazu::display
{
/** Every atom JUCE's windows (editors, alert windows, popup menus) use. */
inline constexpr const char* windowManagerAtomNames[] = {
    "WM_PROTOCOLS",
    "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_MOTIF_WM_HINTS",
    "_NET_WM_NAME",
    "_NET_WM_ICON",
    "UTF8_STRING",
};

inline void createWindowManagerAtoms(_XDisplay* display)
{
    if (display == nullptr)
        return;
    for (const char* name : windowManagerAtomNames)
        XInternAtom(display, name, 0);
}
} // namespace rezazu::display
