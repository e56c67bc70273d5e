#pragma once

#include "app/application/InstanceChannel.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace singleinstance
{
/**
    The running instance's word on one command line handed to it: taken or
    not, said once, from any thread; the first word said stands. A reply that
    goes unsaid is a refusal, and so is one not said within the server's limit.
*/
class Reply
{
public:
    struct Exchange;

    explicit Reply(std::shared_ptr<Exchange> exchange);
    ~Reply();
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    /**
        The line will be acted on: the second start may end. False when the line was refused first (the server's
        limit passed): it must then not be acted on.
    */
    bool take();
    /** The line will not be acted on: the second start goes on by itself. */
    void refuse();

private:
    std::shared_ptr<Exchange> exchange;
};

/**
    The running instance's end of the channel: a thread that accepts one
    connection at a time, takes the command line of a second start from a
    process of the same user, hands it on and answers it as the handler's
    reply says. The socket file goes with it.
*/
class InstanceServer
{
public:
    /**
        Called on the server's own thread with each command line received.
        The second start waits for the reply, and the server for the reply,
        its stop or its limit before it serves the next.
    */
    using Handler = std::function<void(const juce::String& commandLine, std::shared_ptr<Reply> reply)>;

    /**
        How long a line waits for the reply before the server refuses it: well
        inside the second start's own limit, which also covers this instance's
        start-up, so that the second start always hears an answer.
    */
    static constexpr std::chrono::milliseconds defaultReplyLimit { std::chrono::seconds(20) };

    /** Takes a socket already bound to the path and listening. */
    InstanceServer(FileDescriptor listening, std::string path);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    void start(Handler handler, std::chrono::milliseconds replyLimit = defaultReplyLimit);
    /**
        Ends the channel for good: the socket file goes first, then the line
        waiting for its reply and the connections waiting are dropped, their
        senders told nothing, so that a sender that looks again finds no
        instance and may take its place.
    */
    void stop();

    const std::string& getPath() const { return path; }

private:
    void run();
    void serve(int connection);
    void serveConnection(int connection);
    /** Removes the socket file, only the one this instance made: a later instance may have replaced it. */
    void withdraw();

    FileDescriptor listening;
    FileDescriptor wakeRead;
    FileDescriptor wakeWrite;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool withdrawn = false;
    Handler handler;
    std::chrono::milliseconds replyLimit = defaultReplyLimit;
    std::mutex stopping;
    bool stopped = false;
    /** The exchange of the line that waits for its reply, while one does. */
    std::shared_ptr<Reply::Exchange> waiting;
    /** The connection being served, while one is: the stop shuts it down so that the thread is never waited on. */
    int serving = -1;
    std::thread thread;
};
} // namespace singleinstance
