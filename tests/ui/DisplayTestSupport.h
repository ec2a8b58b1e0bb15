#pragma once

// What tests that need a real window share: the X display, prepared for JUCE
// before it opens its own connection, whether the run has one, and an
// editor in a window of its own.
#include "UiTestSupport.h"

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "tools/common/WindowManagerAtoms.h"

// Xlib's own header defines KeyPress as a macro: declare the calls we need.
extern "C"
{
    _XDisplay* XOpenDisplay(const char*);
    int XCloseDisplay(_XDisplay*);
}

namespace rezazu::test
{
/** The connection that creates the window-manager atoms JUCE needs on a bare
    X server (WindowManagerAtoms.h), held for the whole run. */
struct WindowManagerAtoms
{
    _XDisplay* display = XOpenDisplay(nullptr);
    WindowManagerAtoms() { rezazu::display::createWindowManagerAtoms(display); }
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

/** A processor's editor in a window of its own (as a plug-in's view has its
    own native window inside the host's), with the real displays. */
template <typename Processor, typename Editor>
struct EditorWindow
{
    EditorWindow(std::unique_ptr<Processor> made, juce::Point<int> position)
        : processor(std::move(made))
        , editor(std::make_unique<Editor>(*processor))
    {
        editor->setTopLeftPosition(position);
        editor->addToDesktop(0);
        editor->setVisible(true);
        drainMessages();
    }
    ~EditorWindow()
    {
        editor = nullptr;
        drainMessages();
    }
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};
} // namespace rezazu::test
