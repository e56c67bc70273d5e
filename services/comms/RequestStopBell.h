#pragma once

#include <functional>
#include <mutex>

namespace kvcomm
{
/**
    Wakes the portal request that waits on a stop scope holding this bell,
    so that a stop takes effect at once: a request waiting for the portal
    looks at its stop test only about once a second otherwise. Ring it after
    its stop test answers true; a request that starts after the ring sees
    the test at its first step. A bell serves one request at a time (the
    one worker of a background work, or a portal call window's thread).
    Any thread.
*/
class RequestStopBell
{
public:
    void ring();

    /** While it lives, a ring calls wake (on the ringing thread). For the request's own loop. */
    class Listening
    {
    public:
        Listening(RequestStopBell* bell, std::function<void()> wake);
        ~Listening();

        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;

    private:
        RequestStopBell* bell;
    };

private:
    std::mutex mutex;
    std::function<void()> wake;
};
} // namespace kvcomm
