#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kvportal
{
/**
    Transport faults below HTTP that an HTTP server cannot make: a listener
    on 127.0.0.1 (an ephemeral port) that accepts each connection and ends
    its side at once ("no reply at all": the client reads an empty reply),
    or accepts and never answers ("connected but silent"). What clients send
    is read and dropped; a connection closes when the client closes it, or
    at stop.
*/
class RawSocketFault
{
public:
    enum class Mode
    {
        closeAtOnce,
        silent
    };

    explicit RawSocketFault(Mode mode);
    /** Stops and closes every connection. */
    ~RawSocketFault();

    RawSocketFault(const RawSocketFault&) = delete;
    RawSocketFault& operator=(const RawSocketFault&) = delete;

    /** Listens and returns the port; std::runtime_error when no socket can be had. */
    int start();
    void stop();
    int port() const { return boundPort; }
    /** Connections accepted so far. */
    int accepted() const { return acceptedCount; }

private:
    void acceptLoop();

    const Mode mode;
    int listening = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    int boundPort = 0;
    std::atomic<int> acceptedCount { 0 };
    std::thread thread;
    std::mutex connectionMutex;
    std::vector<int> connections;
};
} // namespace kvportal
