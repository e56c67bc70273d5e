#pragma once

#include "app/application/InstanceServer.h"

#include <juce_core/juce_core.h>

#include <functional>

class AppController;

/**
    How the running program answers a later start's line. The line is acted on
    on the message thread, and the later start is told it was taken only once
    the messages it became have reached the controller while the program still
    takes lines, and no close that came before them may still decide the quit
    (its question waits for the user). A line that meets the quit's decision
    on its way is refused: the ending program has withdrawn from the channel
    by then, and the later start runs as the program with its line.
*/
namespace laterstarts
{
struct Receiver
{
    /** Message thread: false once the program takes no more lines (its quit is decided). */
    std::function<bool()> takesLines;
    /** Message thread: sends the line on as messages, which are handled after what was posted before. */
    std::function<void(const juce::String& commandLine)> sendOn;
    /** Message thread: calls back once no close is pending that may still decide the quit. */
    std::function<void(std::function<void()> then)> whenNoClosePending;
};

/**
    The receiver over the program's controller, as the function finds it
    when asked (none: no line is taken), the line sent on as given.
*/
Receiver overController(std::function<AppController*()> controller,
                        std::function<void(const juce::String& commandLine)> sendOn);

/** The instance server's handler that does so. */
singleinstance::InstanceServer::Handler handler(Receiver receiver);
} // namespace laterstarts
