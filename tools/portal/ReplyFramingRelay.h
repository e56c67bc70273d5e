#pragma once

#include "tools/portal/EmulatorOptions.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvportal
{
/**
    Strict mode's front: a listener on 127.0.0.1 that passes each
    connection's request bytes unchanged to the emulator's server and
    frames the server's final reply again the way framing says (length,
    chunked, closed connection, HTTP/1.0), then closes the connection.
    Interim replies (100 Continue) pass at once. A reply that is not
    complete with a declared length (a fault that truncates, resets or
    streams a large body) passes byte for byte, so transport faults stay
    what they are.
*/
class ReplyFramingRelay
{
public:
    ReplyFramingRelay(int serverPort, ReplyFraming framing);
    /** Stops, closing every connection. */
    ~ReplyFramingRelay();

    ReplyFramingRelay(const ReplyFramingRelay&) = delete;
    ReplyFramingRelay& operator=(const ReplyFramingRelay&) = delete;

    /** Listens on the port (0: ephemeral) and returns it; -1 when it cannot be had. */
    int start(int port);
    void stop();

private:
    void acceptLoop();
    void relay(int client);
    ReplyFraming nextFraming();

    const int serverPort;
    const ReplyFraming framing;
    std::atomic<unsigned> replies { 0 };
    int listening = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread acceptor;
    /** One thread per connection; finished ones are joined at the next accept. */
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex workerMutex;
    std::vector<Worker> workers;
};
} // namespace kvportal
