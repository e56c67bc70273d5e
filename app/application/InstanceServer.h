#pragma once

#include "app/application/InstanceChannel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace singleinstance
{
/**
    The running instance's end of the channel: a thread that accepts one
    connection at a time, takes the command line of a second start from a
    process of the same user and hands it on. The socket file goes with it.
*/
class InstanceServer
{
public:
    /** Called on the server's own thread with each command line received. */
    using Handler = std::function<void(const juce::String& commandLine)>;

    /** Takes a socket already bound to the path and listening. */
    InstanceServer(FileDescriptor listening, std::string path);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    void start(Handler handler);
    /** Ends the thread; connections waiting are dropped and their senders told nothing. */
    void stop();

    const std::string& getPath() const { return path; }

private:
    void run();
    void serve(int connection);

    FileDescriptor listening;
    FileDescriptor wakeRead;
    FileDescriptor wakeWrite;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    Handler handler;
    std::thread thread;
};
} // namespace singleinstance
