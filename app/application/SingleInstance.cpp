#include "app/application/SingleInstance.h"

#include "app/control/DispatchRules.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace singleinstance
{
namespace
{
// The running instance may still be starting up when a second start connects.
constexpr int answerSeconds = 60;
constexpr int backlog = 8;

Outcome handOver(int connection, const juce::String& commandLine)
{
    limitWaiting(connection, answerSeconds);
    char answer = 0;
    const bool taken = sendMessage(connection, commandLine.toStdString()) && ::recv(connection, &answer, 1, 0) == 1 &&
                       answer == acknowledgement;
    return taken ? Outcome::handedOver : Outcome::handOverFailed;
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

Claim claim(const std::string& folder, const juce::String& commandLine)
{
    Claim result;
    if (folder.empty())
        return result;
    FileDescriptor lock(::open(lockPath(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.isValid() || ::flock(lock.get(), LOCK_EX) != 0)
        return result;

    const auto path = socketPath(folder);
    if (auto connection = connectTo(path); connection.isValid())
    {
        result.outcome = handOver(connection.get(), commandLine);
        return result;
    }
    // Nobody answers: whatever socket is there was left by an instance that ended. Anything else is not ours.
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) == 0)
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

juce::String commandLineOf(int argc, const char* const argv[])
{
    juce::String line;
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String(juce::CharPointer_UTF8(argv[i]));
        line << (argument.containsChar(' ') && !argument.isQuotedString() ? argument.quoted('"') : argument) << ' ';
    }
    return line.trim();
}

juce::String lineForRunningInstance(const juce::String& commandLine, const juce::File& workingFolder)
{
    const auto path = dispatchrules::commandPath(commandLine);
    if (path.isEmpty() || path.startsWithChar('/') || path.startsWithChar('~'))
        return commandLine;
    return workingFolder.getChildFile(path).getFullPathName();
}
} // namespace singleinstance
