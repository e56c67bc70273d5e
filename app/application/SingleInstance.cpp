#include "app/application/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace singleinstance
{
namespace
{
// The running instance may still be starting up when a second start connects; once it serves the line it answers
// within its own limit (InstanceServer::defaultReplyLimit).
constexpr int answerSeconds = 60;
constexpr int backlog = 8;
constexpr int busyAttempts = 100;
constexpr int busyPauseMilliseconds = 50;

/** handedOver, refused when the instance said no, else handOverFailed (no answer). */
Outcome handOver(int connection, const std::string& commandLine)
{
    limitWaiting(connection, answerSeconds);
    char answer = 0;
    if (!sendMessage(connection, commandLine) || ::recv(connection, &answer, 1, 0) != 1)
        return Outcome::handOverFailed;
    if (answer == acknowledgement)
        return Outcome::handedOver;
    return answer == denial ? Outcome::refused : Outcome::handOverFailed;
}

FileDescriptor listenOn(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return {};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid() || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(socket.get(), backlog) != 0)
        return {};
    return socket;
}
} // namespace

Claim claim(const std::string& folder, const std::string& commandLine)
{
    Claim result;
    if (folder.empty())
        return result;
    FileDescriptor lock(::open(lockPath(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.isValid() || ::flock(lock.get(), LOCK_EX) != 0)
        return result;

    const auto path = socketPath(folder);
    auto connection = connectTo(path);
    int refusal = connection.isValid() ? 0 : errno;
    // An instance listens but its queue is full: it is serving other starts, give it a moment.
    for (int attempt = 0; refusal == EAGAIN && attempt < busyAttempts; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(busyPauseMilliseconds));
        connection = connectTo(path);
        refusal = connection.isValid() ? 0 : errno;
    }
    if (connection.isValid())
    {
        result.outcome = handOver(connection.get(), commandLine);
        if (result.outcome == Outcome::handedOver)
            return result;
        // An instance that is ending removes its socket before it lets the line go untaken: when nothing is
        // there any more, this start takes its place with its line. A live instance's socket stays.
        connection = connectTo(path);
        refusal = connection.isValid() ? 0 : errno;
        if (refusal != ECONNREFUSED && refusal != ENOENT)
            return result;
    }
    if (refusal == EAGAIN)
    {
        // It lives but takes nothing: its socket stays.
        result.outcome = Outcome::handOverFailed;
        return result;
    }
    if (refusal != ECONNREFUSED && refusal != ENOENT)
        return result;
    // Nothing listens: a socket there was left by an instance that ended. Anything else is not ours.
    struct stat status
    {
    };
    if (refusal == ECONNREFUSED && ::lstat(path.c_str(), &status) == 0)
    {
        if (!S_ISSOCK(status.st_mode) || ::unlink(path.c_str()) != 0)
            return result;
    }
    auto listening = listenOn(path);
    if (!listening.isValid())
        return result;
    result.outcome = Outcome::listening;
    result.server = std::make_unique<InstanceServer>(std::move(listening), path);
    return result;
}

std::string commandLineBytesOf(int argc, const char* const argv[])
{
    std::string line;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument(argv[i]);
        const bool quoted = argument.size() >= 2 && (argument.front() == '"' || argument.front() == '\'') &&
                            argument.back() == argument.front();
        if (!line.empty())
            line += ' ';
        line += argument.find(' ') != std::string::npos && !quoted ? '"' + argument + '"' : argument;
    }
    const auto end = line.find_last_not_of(" \t\r\n");
    const auto start = line.find_first_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : line.substr(start, end - start + 1);
}

juce::String commandLineOf(int argc, const char* const argv[])
{
    return lineFromBytes(commandLineBytesOf(argc, argv));
}

std::string lineForRunningInstance(const std::string& commandLine, const std::string& workingFolder)
{
    // The dispatcher's reading of a path: blanks trimmed, then one pair of surrounding quotes removed.
    const auto start = commandLine.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return commandLine;
    auto path = commandLine.substr(start, commandLine.find_last_not_of(" \t\r\n") - start + 1);
    if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') && path.back() == path.front())
        path = path.substr(1, path.size() - 2);
    if (path.empty() || path.front() == '/' || path.front() == '~' || workingFolder.empty())
        return commandLine;
    return workingFolder + (workingFolder.back() == '/' ? "" : "/") + path;
}

juce::String lineForRunningInstance(const juce::String& commandLine, const juce::File& workingFolder)
{
    return lineFromBytes(
        lineForRunningInstance(commandLine.toStdString(), workingFolder.getFullPathName().toStdString()));
}
} // namespace singleinstance
