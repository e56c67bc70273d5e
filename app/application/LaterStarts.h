#pragma once

#include "app/application/InstanceServer.h"

#include <juce_core/juce_core.h>

#include <functional>

class AppController;

/**
    How the running program answers a later start's line, on the message
    thread: once no close that came before the line may still decide the quit
    (its question waits for the user), the line is taken and its messages
    handed to the controller in the same step, ahead of anything later.
    A line that meets the quit's decision is refused: the ending program has
    withdrawn from the channel by then, and the later start runs as the program
    with its line. So is a line that the server's limit refused first, while a
    question waited: the later start runs with it, and it is not acted on here.
*/
namespace laterstarts
{
struct Receiver
{
    /** Message thread: false once the program takes no more lines (its quit is decided). */
    std::function<bool()> takesLines;
    /** Message thread: hands the line's messages to the controller now (not posted), ahead of what comes later. */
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
