#include "app/application/InstanceServer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace singleinstance
{
namespace
{
// A second start that connects and then says nothing cannot hold the channel longer than this.
constexpr int peerSeconds = 5;
} // namespace

InstanceServer::InstanceServer(FileDescriptor socket, std::string socketPath)
    : listening(std::move(socket)), path(std::move(socketPath))
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) == 0)
    {
        device = status.st_dev;
        inode = status.st_ino;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) == 0)
    {
        wakeRead = FileDescriptor(pipe[0]);
        wakeWrite = FileDescriptor(pipe[1]);
    }
}

InstanceServer::~InstanceServer()
{
    stop();
    // Only the socket this instance made: a later instance may have replaced it.
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_dev == device &&
        status.st_ino == inode)
        ::unlink(path.c_str());
}

void InstanceServer::start(Handler onCommandLine)
{
    if (thread.joinable() || !listening.isValid() || !wakeRead.isValid())
        return;
    handler = std::move(onCommandLine);
    thread = std::thread([this] { run(); });
}

void InstanceServer::stop()
{
    if (!thread.joinable())
        return;
    const char wake = 0;
    while (::write(wakeWrite.get(), &wake, 1) < 0 && errno == EINTR)
    {
    }
    thread.join();
}

void InstanceServer::run()
{
    for (;;)
    {
        pollfd watched[2] = { { listening.get(), POLLIN, 0 }, { wakeRead.get(), POLLIN, 0 } };
        if (::poll(watched, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        FileDescriptor connection(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.isValid())
            serve(connection.get());
    }
}

void InstanceServer::serve(int connection)
{
    limitWaiting(connection, peerSeconds);
    if (!peerIsSameUser(connection))
        return;
    const auto message = receiveMessage(connection);
    if (!message)
        return;
    handler(lineFromBytes(*message));
    ::send(connection, &acknowledgement, 1, MSG_NOSIGNAL);
}
} // namespace singleinstance
