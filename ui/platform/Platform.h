#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The few window-system and system-information calls of the interface kit.
// On Apple they are the AppKit, CoreFoundation and sysctl calls of the
// design (PlatformApple.mm); on Linux a layer with the same policy
// (PlatformLinux.cpp). Message thread unless a function says otherwise.
namespace rezazu::platform
{
/** The system's accessibility wish for less motion. macOS: the
    "reduceMotion" preference of "com.apple.universalaccess", looked up at run
    time; false when it cannot be read. Linux has no such setting: false. */
bool systemPrefersReducedMotion();

/** Makes the host's view the keyboard target again when the peer's own view
    holds it: AppKit first responder to the view's superview (or the window);
    X11 input focus to the parent window, the host's, when the peer's window
    is inside one. Does nothing otherwise, and never reports an X error to
    the process's error handler. */
void handKeyboardToHostView(juce::ComponentPeer& peer);

/** Whether the window system sends the keyboard to the peer's window now.
    X11: the input focus is that window or a window inside it (asked without
    reporting an X error to the process's handler); elsewhere the peer's own
    answer. */
bool windowHasKeyboard(juce::ComponentPeer& peer);

/** X11: from now on the framework built into this plug-in asks the X
    server about the window tree (the window manager's frames around its
    windows, the window that has the keyboard and the windows above it) so
    that a window that vanished meanwhile answers as gone, instead of raising
    an X error in the process's error handler (a host's inside a host; Xlib's
    default one ends the process). The host's own X use is untouched. Called
    by every editor's keyboard policy and by the save dialog; nothing without
    a display, and nothing on Apple. */
void guardWindowTreeQuestions();

/** X11: hands the framework's windows the events it has already read off
    its connection without handing them on (a question it asked the server
    outside its event handling, as when it repaints, read them with the
    answer, and nothing wakes its handler until the server sends more): a
    click or key then reaches its window at the next call instead of at the
    next event. Called on every editor's tick; asks the server nothing.
    Nothing without a display, and nothing on Apple. */
void deliverWindowEventsAlreadyRead();

/** X11: has the framework read a desktop window's place and size from the X
    server again, as when a window manager tells it that the window moved (a
    ConfigureNotify sent to this process's own window, and to nobody else).
    The framework reads them at every notice about the window, also at the
    one a window manager gives half-way through framing a newly shown window
    (openbox reparents it into a frame still in the screen's corner, then
    moves the frame), and a manager that then moves the frame with the
    window tells the window nothing: the framework would hold the corner.
    Called when a window has been shown (brought to the front); asks the
    server nothing. Nothing without a display, and nothing on Apple. */
void rereadWindowPlace(juce::Component& window);

#if !JUCE_MAC
/** X11: moves the input focus from this window (or a window inside it) to
    its parent window; nothing when the window is a top-level window (its
    parent is the root, or a window manager manages it and its parent is the
    manager's frame), when the focus is elsewhere, when a window vanished on
    the way, or when there is no display. */
void handX11FocusToParent(unsigned long window);
#endif

/** Puts plain text on the system clipboard. */
void copyTextToClipboard(const juce::String& text);

/** The version of the host application at or above this path (the app
    bundle's short version string on macOS); empty when there is none. */
juce::String hostApplicationVersion(const juce::File& hostApplication);

/** The processor's brand name; empty when it cannot be read. Any thread. */
juce::String processorName();

/** Installed physical memory in bytes; 0 when it cannot be read. Any thread. */
juce::int64 physicalMemoryBytes();

/** The operating system as the support text names it (after "OS: "). */
juce::String operatingSystemText();

/** The processor architecture the plug-in runs as ("arm64", "x86_64"). */
juce::String architectureName();

/** The user's own cache folder (not shared with other users). */
juce::File userCacheFolder();

/** Opens a document with the desktop's default application, passing the
    path as its own argument (never through a shell). False when it could not
    be opened. */
bool openDocument(const juce::File& document);

/** Where applications keep their support files for a special location:
    macOS: the location's "Application Support" folder; Linux: the XDG data
    folder for the user location ($XDG_DATA_HOME or ~/.local/share) and
    /usr/local/share for the common one. */
juce::File applicationSupportFolder(juce::File::SpecialLocationType location);

/** The platform's fixed, system-wide manual folders, in search order. */
juce::Array<juce::File> systemManualFolders();

/** The first "model name" of a /proc/cpuinfo text; empty when none. */
juce::String cpuModelFromCpuinfo(const juce::String& cpuinfo);

/** MemTotal of a /proc/meminfo text, in bytes; 0 when none. */
juce::int64 memoryFromMeminfo(const juce::String& meminfo);
} // namespace rezazu::platform
