#pragma once

#include "app/application/InstanceChannel.h"

#include <chrono>
#include <linux/sockios.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

namespace headeronlypeer
{
/**
    A later start that connects to the instance in runFolder and sends only the header of a line far longer than
    it will ever send: the running instance's channel then waits for the rest. Returns the connection (invalid
    when none could be made); read tells whether the channel took the header in before until.
*/
inline singleinstance::FileDescriptor connectWithHeaderRead(const std::string& runFolder,
                                                            std::chrono::steady_clock::time_point until, bool& read)
{
    read = false;
    auto connection = singleinstance::connectTo(singleinstance::socketPath(runFolder));
    if (!connection.isValid())
        return connection;
    const unsigned char header[4] = { 0, 0, 16, 0 };
    ::send(connection.get(), header, sizeof(header), MSG_NOSIGNAL);
    int unread = 1;
    while (unread > 0 && std::chrono::steady_clock::now() < until)
    {
        if (::ioctl(connection.get(), SIOCOUTQ, &unread) != 0)
            return connection;
        std::this_thread::yield();
    }
    read = unread == 0;
    return connection;
}
} // namespace headeronlypeer
