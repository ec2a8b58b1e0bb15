// The X11 half of the keyboard hand-back, on a real X server. Needs a display
// (for instance xvfb-run); skipped without one, as in CI.
#include <ui/platform/Platform.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
struct Display_
{
    ::Display* display = XOpenDisplay(nullptr);
    ~Display_()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

Window focusOf(::Display* display)
{
    Window focused = 0;
    int revert = 0;
    XSync(display, False);
    XGetInputFocus(display, &focused, &revert);
    return focused;
}

TEST(X11Focus, FocusMovesFromTheEditorWindowToItsParentOnlyWhenTheEditorHoldsIt)
{
    Display_ x;
    if (x.display == nullptr)
        GTEST_SKIP() << "no display";
    auto* d = x.display;
    const Window root = DefaultRootWindow(d);
    const Window host = XCreateSimpleWindow(d, root, 0, 0, 400, 300, 0, 0, 0);
    const Window editor = XCreateSimpleWindow(d, host, 0, 0, 200, 100, 0, 0, 0);
    const Window inner = XCreateSimpleWindow(d, editor, 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(d, host);
    XMapWindow(d, editor);
    XMapWindow(d, inner);
    XSync(d, False);

    // The focus inside the editor (a click there): handed to the host.
    XSetInputFocus(d, inner, RevertToParent, CurrentTime);
    ASSERT_EQ(focusOf(d), inner);
    rezazu::platform::handX11FocusToParent(editor);
    EXPECT_EQ(focusOf(d), host);

    XSetInputFocus(d, editor, RevertToParent, CurrentTime);
    ASSERT_EQ(focusOf(d), editor);
    rezazu::platform::handX11FocusToParent(editor);
    EXPECT_EQ(focusOf(d), host);

    // The focus elsewhere: left alone.
    const Window other = XCreateSimpleWindow(d, root, 500, 0, 100, 100, 0, 0, 0);
    XMapWindow(d, other);
    XSync(d, False);
    XSetInputFocus(d, other, RevertToParent, CurrentTime);
    rezazu::platform::handX11FocusToParent(editor);
    EXPECT_EQ(focusOf(d), other);

    // A top-level window has only the root above it: nothing to hand to.
    XSetInputFocus(d, host, RevertToParent, CurrentTime);
    rezazu::platform::handX11FocusToParent(host);
    EXPECT_EQ(focusOf(d), host);

    rezazu::platform::handX11FocusToParent(0); // no window: nothing, no crash
    XDestroyWindow(d, other);
    XDestroyWindow(d, host);
    XSync(d, False);
}
} // namespace
