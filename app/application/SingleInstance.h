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
    refused,        ///< the running instance said it will not act on the line and goes on: this process runs with it
    listening,      ///< this process is the first: the server waits for later starts
    unavailable     ///< no usable socket: this process runs on its own
};

struct Claim
{
    Outcome outcome = Outcome::unavailable;
    std::unique_ptr<InstanceServer> server;
};

/**
    Connects to the instance listening in the folder and hands it the line (its
    bytes as they are, a file name need not be UTF-8), or, when nothing listens
    there (no socket, or a socket that refuses: left by an instance that ended),
    listens in its place; likewise when the instance does not take the line
    and is gone when looked at again (it was ending). An instance that says
    no and lives on keeps its place: this process runs on its own with its
    line. The answer is waited for a minute at most. A socket that fails
    otherwise (a full queue, no permission) may belong to a live instance and
    is never replaced. Two starts at once are serialised by a lock file in the
    folder.
*/
Claim claim(const std::string& folder, const std::string& commandLine);

/** The command line's bytes as the framework joins it: arguments joined by blanks, those with blanks quoted. */
std::string commandLineBytesOf(int argc, const char* const argv[]);

/** The command line as the framework gives it to the application. */
juce::String commandLineOf(int argc, const char* const argv[]);

/**
    The line as the running instance must read it: a relative path names a file
    in this process's working folder, which the running one does not share.
    Works on bytes, so a name that is not UTF-8 is handed over unchanged.
*/
std::string lineForRunningInstance(const std::string& commandLine, const std::string& workingFolder);
juce::String lineForRunningInstance(const juce::String& commandLine, const juce::File& workingFolder);
} // namespace singleinstance
