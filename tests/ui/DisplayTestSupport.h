#pragma once

// What tests that need a real window share: the X display, prepared for JUCE
// before it opens its own connection, and whether the run has one.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// Xlib's own header defines KeyPress as a macro: declare the calls we need.
extern "C"
{
    struct _XDisplay;
    _XDisplay* XOpenDisplay(const char*);
    int XCloseDisplay(_XDisplay*);
    unsigned long XInternAtom(_XDisplay*, const char*, int onlyIfExists);
}

namespace rezazu::test
{
/** A bare X server (Xvfb, no window manager) lacks the window-manager atoms
    that JUCE looks up "if they exist" and then uses anyway, which fails with
    BadAtom. Before JUCE opens its connection, one held for the whole run
    creates them, as any desktop does. */
struct WindowManagerAtoms
{
    _XDisplay* display = XOpenDisplay(nullptr);
    WindowManagerAtoms()
    {
        if (display == nullptr)
            return;
        for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                 "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                                 "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_MOTIF_WM_HINTS"})
            XInternAtom(display, name, 0);
    }
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    WindowManagerAtoms(const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator=(const WindowManagerAtoms&) = delete;
};

/** Made during static initialisation, before main() starts JUCE. */
inline const WindowManagerAtoms windowManagerAtoms;

/** Whether there is a display; a run that asks for one
    (REZAZU_REQUIRE_DISPLAY, set by the ctests that start a virtual X server)
    fails without it instead of skipping. */
inline bool haveDisplay()
{
    const bool required = juce::SystemStats::getEnvironmentVariable("REZAZU_REQUIRE_DISPLAY", {}).isNotEmpty();
    EXPECT_FALSE(required && windowManagerAtoms.display == nullptr) << "no display";
    return windowManagerAtoms.display != nullptr;
}
} // namespace rezazu::test
