#include "tools/portal/RawSocketFault.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace kvportal
{
RawSocketFault::RawSocketFault(Mode faultMode) : mode(faultMode) {}

RawSocketFault::~RawSocketFault()
{
    stop();
}

int RawSocketFault::start()
{
    if (listening >= 0)
        return boundPort;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("no pipe for the raw socket fault");
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 16) != 0 || ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        stop();
        throw std::runtime_error("no listening socket for the raw socket fault");
    }
    boundPort = ntohs(address.sin_port);
    thread = std::thread([this] { acceptLoop(); });
    return boundPort;
}

void RawSocketFault::acceptLoop()
{
    char drain[4096];
    while (true)
    {
        std::vector<pollfd> watched { { listening, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
        {
            std::lock_guard<std::mutex> lock(connectionMutex);
            for (const int connection : connections)
                watched.push_back({ connection, POLLIN, 0 });
        }
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[1].revents != 0)
            return;
        for (std::size_t index = 2; index < watched.size(); ++index)
        {
            if (watched[index].revents == 0)
                continue;
            // The request is read and dropped; the peer's end closes the connection.
            if (::read(watched[index].fd, drain, sizeof drain) <= 0)
            {
                std::lock_guard<std::mutex> lock(connectionMutex);
                ::close(watched[index].fd);
                connections.erase(std::find(connections.begin(), connections.end(), watched[index].fd));
            }
        }
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        const int connection = ::accept(listening, nullptr, nullptr);
        if (connection < 0)
            continue;
        ++acceptedCount;
        // No reply at all: the end of our side at once, so the client reads an empty reply (not a reset).
        if (mode == Mode::closeAtOnce)
            ::shutdown(connection, SHUT_WR);
        std::lock_guard<std::mutex> lock(connectionMutex);
        connections.push_back(connection);
    }
}

void RawSocketFault::stop()
{
    if (wakeWrite >= 0)
    {
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite, &wake, 1);
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> lock(connectionMutex);
    for (const int connection : connections)
        ::close(connection);
    connections.clear();
    for (int* handle : { &listening, &wakeRead, &wakeWrite })
    {
        if (*handle >= 0)
            ::close(*handle);
        *handle = -1;
    }
}
} // namespace kvportal
