// Window events for the framework's own windows: those it has read off its
// X connection but not handed to them, and a notice that has it read a
// shown window's place again.
//
// The framework hands out X events when its connection's socket has data to
// read: the message loop (the Standalone's, or a host's run loop that polls
// the plug-in's descriptors) waits on the socket and then drains Xlib's
// queue. But every question it asks the server outside that handler reads
// the socket too, and whatever events came with the answer land in Xlib's
// queue and stay there: the socket is empty, so nothing wakes the handler
// until the server sends something else. The framework asks such questions
// on its own timers, most often while it repaints (it looks through what it
// has read for the end of its last picture), and whenever a window is
// brought to the front. A click or a key that arrives then waits for the
// next event: with a still mouse and nothing else moving, a click on OPTIONS
// just after the details page closed (and the editor was redrawn) went
// unanswered, and a key typed into the save dialog's name field could wait
// for the next key.
//
// Each editor's tick hands the framework's handler whatever is waiting, so
// such an event is handled within a tick. The handler takes only what is
// there and returns; nothing is asked of the server.
//
// A shown window can also have the framework ask where it is again: the
// framework reads its window's place at every notice about it, and a window
// manager can give one half-way through framing the window, and none after.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "Platform.h"

#if !JUCE_MAC

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace rezazu::platform
{
void deliverWindowEventsAlreadyRead()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    int connection = -1;
    bool waiting = false;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x = juce::X11Symbols::getInstance();
        // What a question left in Xlib's queue, or in XCB's beneath it (the
        // window-tree questions go through XCB). Read without waiting: it
        // takes what is in the socket, and asks the server nothing.
        waiting = x->xEventsQueued(display, QueuedAfterReading) > 0;
        connection = x->xConnectionNumber(display);
    }
    if (waiting)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
}

void rereadWindowPlace(juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    const auto handle = (::Window)(juce::pointer_sized_uint) peer->getNativeHandle();
    if (handle == 0)
        return;

    const auto place = peer->getBounds(); // what it holds now: it reads the server's place, not these
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = display;
    event.xconfigure.event = handle;
    event.xconfigure.window = handle;
    event.xconfigure.x = place.getX();
    event.xconfigure.y = place.getY();
    event.xconfigure.width = place.getWidth();
    event.xconfigure.height = place.getHeight();
    event.xconfigure.above = None; // not a restack: the framework reads the place only

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    // An empty event mask sends it to the window's creator: this process.
    x->xSendEvent(display, handle, False, NoEventMask, &event);
    x->xFlush(display);
}
} // namespace rezazu::platform

#endif
