#pragma once

// What tests that need a real window share: the X display, prepared for JUCE
// before it opens its own connection, whether the run has one, an editor in
// a window of its own, and an editor inside a window it does not own.
#include "UiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "DesktopX11.h"
#include "support/FrameworkX11.h"
#include "tools/common/WindowManagerAtoms.h"
#include "ui/TextInput.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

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

/** Whether there is a display with a window manager on it (see
    x11::haveWindowManager). */
inline bool haveWindowManager()
{
    return haveDisplay() && x11::haveWindowManager();
}

/** Runs the message loop until done() holds or the time is up (a window
    manager maps, frames and focuses windows in its own time, later still on
    a busy machine); whether done() held. */
inline bool pumpUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        drainMessages();
        juce::Thread::sleep(2);
    }
    return true;
}

/** The X window of a component on the desktop (0 when it has none). */
inline x11::WindowId windowOf(juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer == nullptr ? 0 : (x11::WindowId)(juce::pointer_sized_uint) peer->getNativeHandle();
}

/** Whether the X input focus is in a component's window. */
inline bool holdsTheKeyboard(juce::Component& window)
{
    return x11::isSameOrInside(x11::inputFocus(), windowOf(window));
}

/** Waits, running the message loop, until the window manager has handled
    every event of the display so far (at once without one): what it does
    about windows that came, went or took the keyboard is then done, and the
    framework has read what the server told it meanwhile. */
inline bool windowManagerIsDone()
{
    const bool answered = x11::waitForWindowManager(drainMessages);
    drainMessages();
    return answered;
}

/** Waits until a window on the desktop is shown where it stays: viewable
    and, on a desktop, in the top-level window the manager frames, with
    everything the manager does on mapping (framing, placing, focusing)
    done. */
inline bool settle(juce::Component& window)
{
    const bool managed = x11::haveWindowManager();
    return pumpUntil(
               [&]
               {
                   const auto id = windowOf(window);
                   return x11::isViewable(id) && (!managed || x11::isManagedOrInside(id));
               }) &&
           windowManagerIsDone();
}

/** A window brought to the front and made active, as a user does, once it
    is settled; whether it got the keyboard and kept it once the window
    manager was done. */
inline bool takeKeyboard(juce::Component& window)
{
    if (!settle(window))
        return false;
    window.toFront(true);
    return pumpUntil([&] { return holdsTheKeyboard(window); }) && windowManagerIsDone() && holdsTheKeyboard(window);
}

/** Where the centre of a component is on the screen, in pixels, from where
    the X server has the window that shows it: the framework's own idea of
    its window's place lags while a window manager frames and places it, and
    it misplaces a window embedded in another. */
inline juce::Point<int> screenCentreOf(juce::Component& target)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "not on the screen";
        return {};
    }
    auto& shown = peer->getComponent();
    x11::Geometry window;
    if (!x11::geometry(windowOf(shown), window) || shown.getWidth() <= 0 || shown.getHeight() <= 0)
    {
        ADD_FAILURE() << "its window is gone";
        return {};
    }
    const auto centre = shown.getLocalPoint(&target, target.getLocalBounds().toFloat().getCentre());
    return {window.x + juce::roundToInt(centre.x * (float) window.width / (float) shown.getWidth()),
            window.y + juce::roundToInt(centre.y * (float) window.height / (float) shown.getHeight())};
}

/** A real click (XTest) at the centre of a component on the screen. */
inline void clickOn(juce::Component& target)
{
    const auto point = screenCentreOf(target);
    x11::click(point.x, point.y);
}

/** What a click at the pointer reaches, for a failure message: the window
    under the pointer and the framework's component there. */
inline std::string pointerText()
{
    int x = 0, y = 0;
    const auto window = x11::windowUnderPointer(x, y);
    const auto logical = juce::Desktop::getInstance().getDisplays().physicalToLogical(juce::Point<int>(x, y));
    auto* component = juce::Desktop::getInstance().findComponentAt(logical);
    return "pointer at " + std::to_string(x) + "," + std::to_string(y) + " over window " + std::to_string(window) +
           ", component \"" + (component == nullptr ? std::string("none") : component->getName().toStdString()) + "\"";
}

/** Where the framework has a window on the desktop, in pixels of the screen:
    its peer's place and size ({} when it has no peer). */
inline x11::Geometry frameworkGeometry(juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return {};
    const auto b = juce::Desktop::getInstance().getDisplays().logicalToPhysical(peer->getBounds());
    return {b.getX(), b.getY(), b.getWidth(), b.getHeight()};
}

/** Where the X server has a window on the desktop ({} when it is gone). */
inline x11::Geometry serverGeometry(juce::Component& window)
{
    x11::Geometry shown;
    x11::geometry(windowOf(window), shown);
    return shown;
}

/** Whether the X server has a window where the framework has it: its peer's
    place and size, and the component's own size at its scale within the
    rounding of one unit (clicks are aimed from the component's layout). */
inline bool serverAgrees(juce::Component& window)
{
    const auto server = serverGeometry(window);
    const float scale = window.getDesktopScaleFactor();
    const auto near = [scale](int units, int pixels)
    { return std::abs((float) units * scale - (float) pixels) < juce::jmax(1.0f, scale); };
    return server.width > 0 && server == frameworkGeometry(window) && near(window.getWidth(), server.width) &&
           near(window.getHeight(), server.height);
}

/** Where the X server and the framework have a window, for a failure
    message. */
inline std::string placesText(juce::Component& window)
{
    return "the X server has the window at " + serverGeometry(window).text() + ", the framework at " +
           frameworkGeometry(window).text() + ", its component is " + std::to_string(window.getWidth()) + "x" +
           std::to_string(window.getHeight()) + " at scale " +
           juce::String(window.getDesktopScaleFactor(), 3).toStdString();
}

/** Whether the X server only ever had a window at its complete place and
    size (complete) on the root window, after the framework made it there at
    1x1 in the corner and placed it: a window put on the desktop before it
    was complete passes through the sizes it is built up with. */
inline bool onlyEverAt(const std::vector<x11::Geometry>& places, const x11::Geometry& complete)
{
    if (places.size() < 2)
        return false;
    for (std::size_t i = 1; i < places.size(); ++i)
        if (places[i] != complete)
            return false;
    return true;
}

/** Places and sizes, for a failure message. */
inline std::string placesText(const std::vector<x11::Geometry>& places)
{
    std::string text;
    for (const auto& place : places)
        text += (text.empty() ? "" : ", ") + place.text();
    return text.empty() ? "nowhere" : text;
}

/** Waits until a window on the desktop is settled: shown where it stays
    (settle), and the X server and the framework agree on its place and
    size, the same after one more round with the window manager. A click
    aimed from the framework's layout then lands where it is aimed.
    watch() runs at every look. */
inline bool settledWhereTheServerHasIt(juce::Component& window, const std::function<void()>& watch = {})
{
    if (!settle(window))
        return false;
    x11::Geometry agreed;
    return pumpUntil(
        [&]
        {
            if (watch)
                watch();
            if (!windowManagerIsDone() || !serverAgrees(window))
                return false;
            const auto now = serverGeometry(window);
            const bool again = now == agreed;
            agreed = now;
            return again;
        });
}

/** A window just put on the desktop is shown where the framework made it:
    the X server only ever had it at that place and size (rootWindow watched
    from before it was made) and the framework agrees once it is settled. */
inline void expectShownWhereItWasMade(juce::Component& window, x11::RootWatch& rootWindow)
{
    const auto complete = frameworkGeometry(window);
    ASSERT_GT(complete.width, 0) << "on the desktop";
    ASSERT_TRUE(settledWhereTheServerHasIt(window)) << placesText(window);
    const auto places = rootWindow.placesOf(windowOf(window));
    EXPECT_TRUE(onlyEverAt(places, complete)) << "the X server had the window at " << placesText(places);
    EXPECT_EQ(serverGeometry(window).text(), complete.text()) << placesText(window);
}

/** The component of a window that got the first mouse press after the
    watch began (the window itself or one of its children). */
class PressWatch : private juce::MouseListener
{
public:
    explicit PressWatch(juce::Component& watched)
        : window(&watched)
    {
        watched.addMouseListener(this, true);
    }
    ~PressWatch() override
    {
        if (window != nullptr)
            window->removeMouseListener(this);
    }
    PressWatch(const PressWatch&) = delete;
    PressWatch& operator=(const PressWatch&) = delete;

    /** The component pressed first; null before any press. */
    juce::Component* first() const { return pressed; }
    /** Its name, for a failure message. */
    std::string firstText() const { return pressed == nullptr ? "nothing" : "\"" + pressedName + "\""; }

private:
    void mouseDown(const juce::MouseEvent& e) override
    {
        if (pressed == nullptr)
        {
            pressed = e.eventComponent;
            pressedName = e.eventComponent->getName().toStdString();
        }
    }

    juce::Component::SafePointer<juce::Component> window;
    juce::Component* pressed = nullptr;
    std::string pressedName;
};

/** Clicks a window's button as a user would and waits until the window got
    the press (watch() runs at every look): a click that reached nothing, or
    pressed something else, says where the pointer was, what was under it and
    where the window is. */
inline ::testing::AssertionResult clickPresses(juce::Component& window, juce::Component& button,
                                               const std::function<void()>& watch = {})
{
    PressWatch presses(window);
    clickOn(button);
    const auto clicked = pointerText() + "; " + placesText(window);
    if (!pumpUntil(
            [&]
            {
                if (watch)
                    watch();
                return presses.first() != nullptr;
            }))
        return ::testing::AssertionFailure()
               << "the click on \"" << button.getName().toStdString() << "\" reached nothing; " << clicked;
    if (presses.first() != &button)
        return ::testing::AssertionFailure() << "the click on \"" << button.getName().toStdString() << "\" pressed "
                                             << presses.firstText() << "; " << clicked;
    return ::testing::AssertionSuccess();
}

/** Where the X input focus is, for a failure message. */
inline std::string focusText()
{
    return "X input focus on window " + std::to_string(x11::inputFocus());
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

/** A host's window with an editor embedded as a plug-in wrapper embeds it:
    the editor on the desktop in a native window of its own, a child of the
    host's window. */
class EmbeddingHost
{
public:
    EmbeddingHost(juce::Component& editorToEmbed, juce::Point<int> position)
        : editor(&editorToEmbed)
    {
        host.setSize(editorToEmbed.getWidth(), editorToEmbed.getHeight());
        host.setTopLeftPosition(position);
        host.addToDesktop(0);
        host.setVisible(true);
        editorToEmbed.setTopLeftPosition(0, 0);
        editorToEmbed.addToDesktop(0, (void*) (juce::pointer_sized_uint) windowOf(host));
        editorToEmbed.setVisible(true);
        drainMessages();
    }
    ~EmbeddingHost()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        host.removeFromDesktop();
        drainMessages();
    }
    EmbeddingHost(const EmbeddingHost&) = delete;
    EmbeddingHost& operator=(const EmbeddingHost&) = delete;

    juce::Component host;
    juce::Component::SafePointer<juce::Component> editor;
};

inline constexpr unsigned long escapeKeysym = 0xff1b;

/** The Standalone on a desktop, where a window manager frames its window and
    moves the input focus itself: the window keeps the keyboard when the user
    clicks in the editor, when the options page closes and when the save
    dialog closes, and Escape typed on the keyboard closes the page each
    time. The keyboard policy must never hand the keyboard to the frame. */
template <typename Editor, typename Make, typename PageShown>
void expectTheStandaloneKeepsTheKeyboardOnADesktop(Make&& make, PageShown&& pageShown)
{
    auto processor = madeAs(juce::AudioProcessor::wrapperType_Standalone, make);
    auto editor = std::make_unique<Editor>(*processor);
    {
        OuterWindow outer(*editor, true, {40, 40});
        auto& window = outer.window();
        ASSERT_TRUE(takeKeyboard(window)) << focusText();
        EXPECT_TRUE(x11::isManaged(windowOf(window))) << "the window manager frames the window";
        auto& options = editor->getOptionsButton();
        const auto escapeClosesThePage = [&](const char* when)
        {
            SCOPED_TRACE(when);
            clickOn(options);
            ASSERT_TRUE(pumpUntil([&] { return pageShown(*editor); }))
                << "a click on OPTIONS opens the page; " << pointerText() << "; " << focusText();
            EXPECT_TRUE(holdsTheKeyboard(window)) << "after a click in the editor: " << focusText();
            x11::pressKey(escapeKeysym);
            EXPECT_TRUE(pumpUntil([&] { return !pageShown(*editor); })) << "Escape on the keyboard closes the page";
            EXPECT_TRUE(holdsTheKeyboard(window)) << "after the page closed: " << focusText();
        };

        escapeClosesThePage("first click");

        // The page opened and closed by clicks.
        clickOn(options);
        ASSERT_TRUE(pumpUntil([&] { return pageShown(*editor); })) << pointerText() << "; " << focusText();
        clickOn(options);
        ASSERT_TRUE(pumpUntil([&] { return !pageShown(*editor); })) << pointerText() << "; " << focusText();
        EXPECT_TRUE(holdsTheKeyboard(window)) << "after OPTIONS closed the page: " << focusText();
        escapeClosesThePage("after the page was closed by a click");

        // The save dialog takes the keyboard for its name field, and gives it
        // back when Escape cancels it.
        editor->showSavePresetDialog();
        auto* dialog = editor->getSavePresetDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return dialog->nameField().hasKeyboardFocus(false); }))
            << "the name field takes the keyboard";
        x11::pressKey(escapeKeysym);
        EXPECT_TRUE(pumpUntil([&] { return !dialog->isVisible(); })) << "Escape cancels the dialog";
        EXPECT_TRUE(pumpUntil([&] { return holdsTheKeyboard(window); })) << "after the dialog: " << focusText();
        escapeClosesThePage("after the save dialog");
    }
    editor = nullptr;
    drainMessages();
}

/** A click and a key that the framework read off its connection while it
    asked the server something else (as it does on its timers when it
    repaints) reach the editor at its next tick, with nothing else happening
    on the display. Nothing runs the message loop in between, so only the
    tick can hand them on. For a bare display, where the click's and the
    key's events reach the framework before the answer, so the question
    always reads them (a window manager takes a click first and passes it on
    when it likes). */
template <typename Editor, typename Make, typename PageShown>
void expectInputReadWithAnAnswerToReachTheEditor(Make&& make, PageShown&& pageShown)
{
    auto processor = madeAs(juce::AudioProcessor::wrapperType_Standalone, make);
    auto editor = std::make_unique<Editor>(*processor);
    {
        OuterWindow outer(*editor, true, {40, 40});
        ASSERT_TRUE(takeKeyboard(outer.window())) << focusText();
        editor->getOptionsButton().triggerClick();
        ASSERT_TRUE(pumpUntil([&] { return pageShown(*editor); }));
        x11::pressKey(escapeKeysym);
        framework::askTheServer();
        editor->timerCallback();
        EXPECT_FALSE(pageShown(*editor)) << "the tick hands on Escape";

        drainMessages();
        ASSERT_FALSE(pageShown(*editor));
        clickOn(editor->getOptionsButton());
        framework::askTheServer();
        editor->timerCallback();
        EXPECT_TRUE(pageShown(*editor)) << "the tick hands on the click on OPTIONS";
    }
    editor = nullptr;
    drainMessages();
}

/** Inside a host (made as hostType): the editor's window is a child of the
    host's, and when the host has given the keyboard to the editor's window,
    a click in the editor hands it to the host's window itself (never to a
    window manager's frame around it). */
template <typename Editor, typename Make, typename PageShown>
void expectTheHostGetsTheKeyboardBack(Make&& make, PageShown&& pageShown, juce::AudioProcessor::WrapperType hostType)
{
    auto processor = madeAs(hostType, make);
    auto editor = std::make_unique<Editor>(*processor);
    {
        EmbeddingHost embedding(*editor, {60, 60});
        const auto host = windowOf(embedding.host);
        const auto inside = windowOf(*editor);
        ASSERT_TRUE(takeKeyboard(embedding.host)) << focusText();
        ASSERT_EQ(x11::parentOf(inside), host) << "the editor's window is a child of the host's";

        ASSERT_TRUE(pumpUntil([&] { return x11::setInputFocus(inside); })) << "the host gives the editor the keyboard";
        clickOn(editor->getOptionsButton());
        EXPECT_TRUE(pumpUntil([&] { return pageShown(*editor); })) << "the click reached the editor";
        EXPECT_EQ(x11::inputFocus(), host) << "a click in the editor hands the keyboard to the host's window";
    }
    editor = nullptr;
    drainMessages();
}

inline constexpr unsigned long returnKeysym = 0xff0d;

/** The dialog's button with a text. */
inline juce::Button* dialogButton(juce::Component& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == text)
            return b;
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

/** With Xlib's own error handler in the process (it prints an X error and
    ends the process, as in a host that keeps it), on a desktop: the save
    dialog opened and closed 200 times over the Standalone's editor, and the
    editor opened and closed 100 times, in a host's window and in the
    Standalone's in turn. Half of the closes come as soon as the name field
    (for an editor, its window) has the keyboard, the others at once, before
    the window manager has shown the window; the dialog ends by Return,
    Escape, CANCEL and the close request in turn: typed, clicked and asked
    of the window manager once it is up, through the same handlers at once.
    Every Return saves a preset into presetFolder. */
template <typename Editor, typename Make>
void expectDialogsAndEditorsToOpenAndCloseWithoutAnXError(Make&& make, juce::AudioProcessor::WrapperType hostType,
                                                          const juce::File& presetFolder)
{
    x11::useXlibDefaultErrorHandler();
    auto standalone = madeAs(juce::AudioProcessor::wrapperType_Standalone, make);
    const auto presets = [&] { return presetFolder.getNumberOfChildFiles(juce::File::findFiles); };
    const int presetsBefore = presets();
    int returns = 0;
    {
        x11::RootWatch rootWindow;
        auto editor = std::make_unique<Editor>(*standalone);
        OuterWindow outer(*editor, true, {40, 40});
        ASSERT_TRUE(takeKeyboard(outer.window())) << focusText();
        for (int i = 0; i < 200; ++i)
        {
            const bool atOnce = i % 2 == 1;
            const int ending = (i / 2) % 4;
            SCOPED_TRACE("dialog " + std::to_string(i + 1) + (atOnce ? ", closed at once" : ", closed when up"));
            editor->showSavePresetDialog();
            auto* dialog = editor->getSavePresetDialog();
            ASSERT_NE(dialog, nullptr);
            const auto complete = frameworkGeometry(*dialog); // its own layout, as it opened
            auto& field = dialog->nameField();
            auto* cancel = dialogButton(*dialog, "CANCEL");
            ASSERT_NE(cancel, nullptr);
            // Once the name field has the keyboard, the window stays where the
            // X server has it then until it closes: the first other place or
            // size seen while it is shown.
            x11::Geometry shown;
            std::string moved;
            const auto keepsItsPlace = [&]
            {
                if (shown.width == 0 || !moved.empty())
                    return;
                const auto now = serverGeometry(*dialog);
                if (now != shown && x11::isViewable(windowOf(*dialog))) // shown still, so shown then
                    moved = now.text();
            };
            if (atOnce)
            {
                switch (ending)
                {
                    case 0:
                        field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                        break;
                    case 1:
                        field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
                        break;
                    case 2:
                        cancel->triggerClick();
                        break;
                    default:
                        dialog->userTriedToCloseWindow();
                }
            }
            else
            {
                ASSERT_TRUE(pumpUntil([&] { return field.hasKeyboardFocus(false); })) << focusText();
                const auto places = rootWindow.placesOf(windowOf(*dialog));
                EXPECT_TRUE(onlyEverAt(places, complete))
                    << "the window had its complete place and size (" << complete.text()
                    << ") before it was shown; the X server had it at " << placesText(places);
                shown = serverGeometry(*dialog);
                EXPECT_EQ(shown.text(), complete.text())
                    << "shown at its own size and place when the name field took the keyboard; " << placesText(*dialog);
                switch (ending)
                {
                    case 0:
                        x11::pressKey(returnKeysym);
                        break;
                    case 1:
                        x11::pressKey(escapeKeysym);
                        break;
                    case 2:
                    {
                        // Clicked once the X server and the framework agree on
                        // where the window and its button are.
                        ASSERT_TRUE(settledWhereTheServerHasIt(*dialog, keepsItsPlace)) << placesText(*dialog);
                        ASSERT_TRUE(clickPresses(*dialog, *cancel, keepsItsPlace));
                        break;
                    }
                    default:
                        x11::askWindowManagerToClose(windowOf(*dialog));
                }
            }
            returns += ending == 0 ? 1 : 0;
            ASSERT_TRUE(pumpUntil(
                [&]
                {
                    keepsItsPlace();
                    return !dialog->isCurrentlyModal(false) && !dialog->isVisible();
                }));
            EXPECT_EQ(moved, "") << "the window kept the size and place it had when the name field took the keyboard ("
                                 << shown.text() << ") until it closed";
        }
    }
    drainMessages();
    EXPECT_EQ(presets() - presetsBefore, returns) << "every Return saved, nothing else did";

    auto hosted = madeAs(hostType, make);
    for (int i = 0; i < 100; ++i)
    {
        const bool inAHost = i % 2 == 0;
        const bool atOnce = (i / 2) % 2 == 1;
        SCOPED_TRACE("editor " + std::to_string(i + 1) + (inAHost ? " in a host's window" : " in the Standalone's") +
                     (atOnce ? ", closed at once" : ", closed when up"));
        auto editor = std::make_unique<Editor>(inAHost ? *hosted : *standalone);
        if (inAHost)
        {
            EmbeddingHost embedding(*editor, {60, 60});
            if (!atOnce)
            {
                ASSERT_TRUE(takeKeyboard(embedding.host)) << focusText();
                ASSERT_TRUE(pumpUntil([&] { return x11::setInputFocus(windowOf(*editor)); }));
            }
            editor = nullptr; // the host closes the editor, then its window
        }
        else
        {
            OuterWindow outer(*editor, true, {40, 40});
            if (!atOnce)
            {
                ASSERT_TRUE(takeKeyboard(outer.window())) << focusText();
            }
        }
        editor = nullptr;
        drainMessages();
    }
}
} // namespace rezazu::test
