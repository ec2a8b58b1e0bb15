// The X11 half of the keyboard hand-back, on a real X server: the focus goes
// from an editor's window to the host's window around it, and nowhere when
// the editor's window is a top-level window (its parent the root, or a window
// manager's frame); none of its X errors reaches the process's error
// handler. Needs a display (xvfb-run, with and without a window manager);
// skipped without one.
#include "DesktopX11.h"

#include <ui/TextInput.h>
#include <ui/platform/Platform.h>

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <thread>

namespace
{
namespace x11 = rezazu::test::x11;

struct Connection
{
    ::Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

/** A window; override-redirect ones are left alone by a window manager. */
Window make(::Display* d, Window parent, int x, int y, unsigned w, unsigned h, bool overrideRedirect = true)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = overrideRedirect ? True : False;
    return XCreateWindow(d, parent, x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                         &attributes);
}

/** Maps the windows and waits until the last is viewable (a window manager
    maps the top-level windows it manages in its own time). */
::testing::AssertionResult show(::Display* d, std::initializer_list<Window> windows)
{
    for (auto w : windows)
        XMapWindow(d, w);
    XSync(d, False);
    for (int i = 0; i < 2500; ++i)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, *(windows.end() - 1), &attributes) != 0 && attributes.map_state == IsViewable)
            return ::testing::AssertionSuccess();
        juce::Thread::sleep(2);
    }
    auto failure = ::testing::AssertionFailure() << "not viewable:";
    for (auto w : windows)
    {
        XWindowAttributes attributes{};
        const bool there = XGetWindowAttributes(d, w, &attributes) != 0;
        failure << " window " << w
                << (!there                                 ? " gone"
                    : attributes.map_state == IsViewable   ? " viewable"
                    : attributes.map_state == IsUnviewable ? " mapped, an ancestor not"
                                                           : " unmapped")
                << (there && attributes.override_redirect ? " (override-redirect)" : "") << ";";
    }
    return failure;
}

/** Gives a window the focus, and checks it once a window manager has done
    what it does about the focus change and everything before it. */
void focus(::Display* d, Window w)
{
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(x11::waitForWindowManager());
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(x11::waitForWindowManager());
        if (x11::inputFocus() == w)
            return;
    }
    ASSERT_EQ(x11::inputFocus(), w);
}

TEST(X11Focus, FocusMovesFromTheEditorWindowToItsParentOnlyWhenTheEditorHoldsIt)
{
    Connection x;
    if (x.display == nullptr)
        GTEST_SKIP() << "no display";
    auto* d = x.display;
    const Window root = DefaultRootWindow(d);
    const Window host = make(d, root, 0, 0, 400, 300);
    const Window editor = make(d, host, 0, 0, 200, 100);
    const Window inner = make(d, editor, 0, 0, 50, 50);
    ASSERT_TRUE(show(d, {host, editor, inner}));

    // The focus inside the editor (a click there): handed to the host.
    focus(d, inner);
    rezazu::platform::handX11FocusToParent(editor);
    EXPECT_EQ(x11::inputFocus(), host);

    focus(d, editor);
    rezazu::platform::handX11FocusToParent(editor);
    EXPECT_EQ(x11::inputFocus(), host);

    // The focus elsewhere: left alone.
    const Window other = make(d, root, 500, 0, 100, 100);
    ASSERT_TRUE(show(d, {other}));
    focus(d, other);
    rezazu::platform::handX11FocusToParent(editor);
    EXPECT_EQ(x11::inputFocus(), other);

    // A top-level window has only the root above it: nothing to hand to.
    focus(d, host);
    rezazu::platform::handX11FocusToParent(host);
    EXPECT_EQ(x11::inputFocus(), host);

    rezazu::platform::handX11FocusToParent(0); // no window: nothing, no crash
    XDestroyWindow(d, other);
    XDestroyWindow(d, host);
    XSync(d, False);
}

TEST(X11Focus, AWindowManagersFrameNeverTakesTheFocus)
{
    Connection x;
    if (x.display == nullptr)
        GTEST_SKIP() << "no display";
    auto* d = x.display;

    // A top-level window as a reparenting window manager leaves it: inside a
    // frame of the manager's, marked with WM_STATE (stood in here, so the
    // case holds on a bare server too).
    const Window frame = make(d, DefaultRootWindow(d), 0, 0, 420, 340);
    const Window client = make(d, frame, 10, 30, 400, 300);
    const Window inner = make(d, client, 0, 0, 50, 50);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    const long normalState[] = {1, None};
    XChangeProperty(d, client, wmState, wmState, 32, PropModeReplace, (const unsigned char*) normalState, 2);
    // An editor embedded in that window, as a host's.
    const Window editor = make(d, client, 0, 60, 200, 100);
    ASSERT_TRUE(show(d, {frame, client, inner, editor}));

    for (const Window focused : {client, inner})
    {
        focus(d, focused);
        rezazu::platform::handX11FocusToParent(client);
        EXPECT_EQ(x11::inputFocus(), focused) << "the top-level window keeps it";
    }

    focus(d, editor);
    rezazu::platform::handX11FocusToParent(editor);
    EXPECT_EQ(x11::inputFocus(), client) << "the editor hands it to the window around it, not further";

    XDestroyWindow(d, frame);
    XSync(d, False);
}

TEST(X11Focus, UnderAWindowManagerTheFocusStaysWithATopLevelWindow)
{
    Connection x;
    if (x.display == nullptr)
        GTEST_SKIP() << "no display";
    if (!x11::haveWindowManager())
        GTEST_SKIP() << "needs a window manager";
    auto* d = x.display;

    // A top-level window the manager frames (a Standalone's, a dialog's),
    // with an editor inside (a host's).
    const Window top = make(d, DefaultRootWindow(d), 40, 40, 400, 300, false);
    const Window editor = make(d, top, 0, 0, 200, 100);
    ASSERT_TRUE(show(d, {top, editor}));
    bool managed = false;
    for (int i = 0; i < 2500 && !managed; ++i, juce::Thread::sleep(2))
        managed = x11::isManaged(top) && x11::parentOf(top) != DefaultRootWindow(d);
    ASSERT_TRUE(managed) << "the window manager frames the window";

    focus(d, top);
    rezazu::platform::handX11FocusToParent(top);
    EXPECT_EQ(x11::inputFocus(), top) << "not handed to the frame " << x11::parentOf(top);

    focus(d, editor);
    rezazu::platform::handX11FocusToParent(editor);
    EXPECT_EQ(x11::inputFocus(), top);

    XDestroyWindow(d, top);
    XSync(d, False);
}

std::atomic<int> errorsSeen{0};

int countError(::Display*, XErrorEvent*)
{
    errorsSeen.fetch_add(1);
    return 0;
}

/** Another client that destroys a window at a different moment each time
    (a few hundred microseconds after it is handed over, varying with the
    window's id), as a window manager destroys a frame in its own time. Its
    own requests never fail. */
class Destroyer
{
public:
    Destroyer()
        : thread([this] { run(); })
    {
    }
    ~Destroyer() { finish(); }
    Destroyer(const Destroyer&) = delete;
    Destroyer& operator=(const Destroyer&) = delete;

    bool connected() const { return connection.display != nullptr; }

    /** The window goes soon, while the caller goes on. */
    void destroySoon(Window w) { doomed = w; }

    /** Runs meanwhile() until the window handed over is gone. */
    template <typename Meanwhile>
    void waitUntilGone(Meanwhile&& meanwhile)
    {
        while (doomed != 0)
            meanwhile();
    }

    /** Stops, with every request of its own done. */
    void finish()
    {
        if (!thread.joinable())
            return;
        done = true;
        thread.join();
        if (connected())
            XSync(connection.display, False);
    }

private:
    void run()
    {
        while (!done)
        {
            const Window w = doomed.load();
            if (w == 0)
            {
                std::this_thread::yield();
                continue;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(w % 400);
            while (std::chrono::steady_clock::now() < until)
            {
            }
            XDestroyWindow(connection.display, w);
            XSync(connection.display, False);
            doomed = 0;
        }
    }

    Connection connection;
    std::atomic<Window> doomed{0};
    std::atomic<bool> done{false};
    std::thread thread;
};

TEST(X11Focus, NoErrorOfTheHandBackReachesTheProcessErrorHandler)
{
    Connection x;
    Destroyer destroyer;
    if (x.display == nullptr || !destroyer.connected())
        GTEST_SKIP() << "no display";
    auto* d = x.display;

    // Windows vanish while the hand-back asks about them, as a dialog and
    // its frame go when it closes: another client destroys the host's window
    // at a different moment each time. The test's own requests never fail,
    // so every error the handler sees would be the hand-back's.
    errorsSeen = 0;
    auto* previous = XSetErrorHandler(countError);
    for (int i = 0; i < 400; ++i)
    {
        const Window host = make(d, DefaultRootWindow(d), 0, 0, 300, 200);
        const Window editor = make(d, host, 0, 0, 200, 100);
        const Window inner = make(d, editor, 0, 0, 50, 50);
        ASSERT_TRUE(show(d, {host, editor, inner}));
        XSetInputFocus(d, inner, RevertToParent, CurrentTime);
        XSync(d, False);
        destroyer.destroySoon(host);
        rezazu::platform::handX11FocusToParent(editor);
        destroyer.waitUntilGone([] { std::this_thread::yield(); });
    }
    destroyer.finish();
    XSync(d, False);
    XSetErrorHandler(previous);
    EXPECT_EQ(errorsSeen.load(), 0);
}

TEST(X11Focus, TheFrameworksTreeWalksThroughVanishingWindowsReachNoErrorHandler)
{
    Connection x;
    Destroyer destroyer;
    if (x.display == nullptr || !destroyer.connected())
        GTEST_SKIP() << "no display";
    auto* d = x.display;

    // A window of the framework's with an editor's keyboard policy on it.
    // The framework asks whether its window has the keyboard (on every focus
    // change) by walking from the focused window up to the root; here the
    // focused window is inside a frame that another client destroys at a
    // different moment each time, as a window manager destroys the frame of
    // a dialog that just closed.
    juce::Component editor;
    editor.setSize(200, 100);
    rezazu::VizeziTextInput policy(editor, [](juce::Component&) {});
    editor.addToDesktop(0);
    editor.setVisible(true);
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);

    errorsSeen = 0;
    auto* previous = XSetErrorHandler(countError);
    for (int i = 0; i < 400; ++i)
    {
        const Window frame = make(d, DefaultRootWindow(d), 0, 0, 300, 200);
        const Window client = make(d, frame, 0, 20, 300, 180);
        const Window inner = make(d, client, 0, 0, 50, 50);
        ASSERT_TRUE(show(d, {frame, client, inner}));
        XSetInputFocus(d, inner, RevertToParent, CurrentTime);
        XSync(d, False);
        destroyer.destroySoon(frame);
        destroyer.waitUntilGone([&] { EXPECT_FALSE(peer->isFocused()); });
    }
    destroyer.finish();
    XSync(d, False);
    editor.removeFromDesktop();
    XSetErrorHandler(previous);
    EXPECT_EQ(errorsSeen.load(), 0);
}
} // namespace
