#pragma once

#include "app/application/InstanceServer.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

/** One running program per user: a second start hands its command line to the first and ends. */
namespace singleinstance
{
enum class Outcome
{
    handedOver,     ///< the running instance took the command line: this process ends
    handOverFailed, ///< an instance answers the socket but did not take the line
    listening,      ///< this process is the first: the server waits for later starts
    unavailable     ///< no usable socket: this process runs on its own
};

struct Claim
{
    Outcome outcome = Outcome::unavailable;
    std::unique_ptr<InstanceServer> server;
};

/**
    Connects to the instance listening in the folder and hands it the line, or,
    when none answers, replaces a socket left by an instance that ended without
    removing it and listens in its place. Two starts at once are serialised by a
    lock file in the folder.
*/
Claim claim(const std::string& folder, const juce::String& commandLine);

/** The command line as the framework gives it to the application: arguments joined, those with blanks quoted. */
juce::String commandLineOf(int argc, const char* const argv[]);

/**
    The line as the running instance must read it: a relative path names a file
    in this process's working folder, which the running one does not share.
*/
juce::String lineForRunningInstance(const juce::String& commandLine, const juce::File& workingFolder);
} // namespace singleinstance
