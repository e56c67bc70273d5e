#pragma once

// Resizing a window the window manager holds: the manager carries out a new
// size later, and the notice of an earlier one, handled meanwhile, puts the
// window back to that size for a while. A check made after pumping messages
// must wait until the manager has carried out the last size asked for.

#include <juce_gui_basics/juce_gui_basics.h>

namespace guitest
{

// Gives the component the size, then runs the message loop until the X server
// holds its window at the size that asked for, and the window and the
// component are at their asked sizes. A component off the desktop is sized at
// once. Answers whether it settled before the cap.
bool resizeSettled(juce::Component& component, int width, int height, int timeoutMilliseconds = 60000);

// The size the X server holds the peer's window at, asked over a connection of
// the test's own; an empty rectangle when it cannot tell.
juce::Rectangle<int> serverSize(juce::ComponentPeer& peer);

} // namespace guitest
