#pragma once

// What tests that need a real window share: the X display, prepared for JUCE
// before it opens its own connection, whether the run has one, an editor in
// a window of its own, and an editor inside a window it does not own.
#include "UiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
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
/** A window around an editor that the editor does not own, following the
    editor's size: the Standalone application's (a document window with a
    title bar, the editor its content) or a host's, as a plug-in wrapper's
    component on the desktop with the editor as its child. */
class OuterWindow
{
public:
    OuterWindow(juce::Component& editor, bool application, juce::Point<int> position)
    {
        if (application)
        {
            auto document = std::make_unique<juce::DocumentWindow>("application", juce::Colours::black,
                                                                   juce::DocumentWindow::closeButton, false);
            document->setContentNonOwned(&editor, true);
            document->setTopLeftPosition(position);
            document->addToDesktop();
            outer = std::move(document);
        }
        else
        {
            auto host = std::make_unique<HostComponent>();
            host->addAndMakeVisible(editor);
            host->setSize(editor.getWidth(), editor.getHeight());
            host->setTopLeftPosition(position);
            host->addToDesktop(0);
            outer = std::move(host);
        }
        outer->setVisible(true);
        drainMessages();
    }
    ~OuterWindow()
    {
        if (auto* document = dynamic_cast<juce::DocumentWindow*>(outer.get()))
            document->clearContentComponent();
        else
            outer->removeAllChildren();
        outer->removeFromDesktop();
        outer = nullptr;
        drainMessages();
    }
    OuterWindow(const OuterWindow&) = delete;
    OuterWindow& operator=(const OuterWindow&) = delete;

    juce::Component& window() { return *outer; }

    /** A key delivered to the window's peer, as the window system delivers
        it; whether something used it. */
    bool press(const juce::KeyPress& key)
    {
        auto* peer = outer->getPeer();
        EXPECT_NE(peer, nullptr);
        return peer != nullptr && peer->handleKeyPress(key);
    }

private:
    struct HostComponent : juce::Component
    {
        void childBoundsChanged(juce::Component* child) override
        {
            if (child != nullptr)
                setSize(child->getWidth(), child->getHeight());
        }
    };
    std::unique_ptr<juce::Component> outer;
};

/** A processor made as the given plug-in format makes it (its wrapperType),
    by a function that makes one. */
template <typename Make>
auto madeAs(juce::AudioProcessor::WrapperType type, Make&& make)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto made = make();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return made;
}

/** Escape delivered to a window around the editor that the editor does not
    own (the Standalone's and a host's) closes the page its options button
    opened, and is passed on once that page is closed; other keys, and Escape
    with a modifier, go on. The keyboard policy keeps the focus off the
    editor, so the key reaches it only through that window. */
template <typename Editor, typename Make, typename PageShown>
void expectEscapeInAnOuterWindowClosesThePage(Make&& make, PageShown&& pageShown)
{
    for (const bool application : {true, false})
    {
        SCOPED_TRACE(application ? "the Standalone's window" : "a host's window");
        auto processor = make();
        auto editor = std::make_unique<Editor>(*processor);
        {
            OuterWindow outer(*editor, application, {40, 40});
            editor->getOptionsButton().triggerClick();
            drainMessages();
            ASSERT_TRUE(pageShown(*editor));
            EXPECT_FALSE(editor->hasKeyboardFocus(true));

            EXPECT_FALSE(outer.press(juce::KeyPress('a'))) << "a key the editor does not use goes on";
            for (const auto modifier : {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier})
                EXPECT_FALSE(outer.press(juce::KeyPress(juce::KeyPress::escapeKey, modifier, 0)));
            EXPECT_TRUE(pageShown(*editor));
            EXPECT_TRUE(outer.press(juce::KeyPress(juce::KeyPress::escapeKey)));
            EXPECT_FALSE(pageShown(*editor));
            EXPECT_FALSE(editor->getOptionsButton().getToggleState());
            EXPECT_FALSE(editor->hasKeyboardFocus(true)) << "the keyboard stays with the window";
            EXPECT_FALSE(outer.press(juce::KeyPress(juce::KeyPress::escapeKey))) << "page closed: passed on";
        }
        editor = nullptr;
        drainMessages();
    }
}

/** A size change keeps the window's top-left corner; in the Standalone, where
    the window is the editor's own, the window then moves back onto its
    display when it would run off it, by no more than needed. Inside a host
    (made as hostType) the host places the window. The editor grows to XL from
    near the primary display's bottom-left, then goes back to S. */
template <typename Editor, typename Make>
void expectTheStandaloneWindowStaysOnItsDisplay(Make&& make, juce::AudioProcessor::WrapperType hostType)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    const auto area = display->userArea;
    ASSERT_GE(area.getWidth(), 1760 + 24) << "the virtual screen is large enough for XL";
    ASSERT_GE(area.getHeight(), 850 + 48);
    const juce::Point<int> start{area.getX() + 255, area.getY() + area.getHeight() - 700};
    for (const bool standalone : {true, false})
    {
        SCOPED_TRACE(standalone ? "Standalone" : "in a host");
        auto processor = madeAs(standalone ? juce::AudioProcessor::wrapperType_Standalone : hostType, make);
        auto editor = std::make_unique<Editor>(*processor);
        {
            OuterWindow outer(*editor, standalone, start);
            auto& window = outer.window();
            ASSERT_EQ(window.getPosition(), start);
            editor->getOptions().onSize(2);
            drainMessages();
            EXPECT_EQ(editor->getWidth(), 1760);
            if (standalone)
            {
                EXPECT_TRUE(area.contains(window.getScreenBounds())) << window.getScreenBounds().toString();
                EXPECT_EQ(window.getBottom(), area.getBottom()) << "moved by no more than needed";
                EXPECT_EQ(window.getRight(), area.getRight());
            }
            else
            {
                EXPECT_EQ(window.getPosition(), start) << "the host places its window";
            }
            // Back to S: the window stays where it was put.
            const auto before = window.getPosition();
            editor->getOptions().onSize(0);
            drainMessages();
            EXPECT_EQ(window.getPosition(), before);
        }
        editor = nullptr;
        drainMessages();
    }
}
} // namespace rezazu::test
