#pragma once

/**
    Input that the message loop would not see. The loop on Linux waits on the
    X connection's socket; a call that asks the X server something outside the
    handler of that socket (a pointer query from a timer, a sync) reads the
    events that came meanwhile into the X library's own queue, leaving the
    socket empty, so a click that arrived then waits for the next pointer move.
    The watch hands such events to the socket's handler within a few
    milliseconds. Message thread only.
*/
namespace strandedinput
{
/** Starts the watch, once the first window is open; later calls do nothing. */
void watch();

/** Events in the X library's queue that the socket no longer signals. */
int queuedEvents();

/** A round trip to the X server, as a pointer query makes: events that came meanwhile go to the queue. */
void roundTrip();
} // namespace strandedinput
