#pragma once

// The framework's own X connection, as the tests that need a real window
// reach it. Message thread.
namespace rezazu::test::framework
{
/** Asks the X server a question on the framework's connection outside its
    event handling, as the framework itself does when it repaints: the
    events the server sent before the answer are read with it and left in
    the framework's queue, where nothing wakes its handler. Nothing without
    a display. */
void askTheServer();
} // namespace rezazu::test::framework
