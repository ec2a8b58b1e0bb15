#pragma once

// Desktop windows (alert windows, popup menus) need a window system; the
// gallery and the tests run headless or on a bare virtual X server.
namespace rezazu::pictures
{
/** Call once before the framework opens its own display connection. On X11:
    opens a connection for the life of the process and creates the
    window-manager atoms a bare X server (Xvfb without a window manager)
    lacks; the framework looks them up "if they exist" and then uses them
    anyway, which would end the process with BadAtom. Returns whether there
    is a display at all. Elsewhere: true. */
bool prepareWindowSystem();

/** Whether desktop windows can be made now (the framework sees a display).
    Message thread. */
bool haveDisplay();
} // namespace rezazu::pictures
