#pragma once

namespace kvcomm
{
/**
    How the portal answered a request, beside the result class the comms
    manager returns (which puts every status outside 200-202 in one class).
    While a watch lives, every request made on its thread records its HTTP
    status, or none when no whole reply came (no connection, a reset, a
    time-out, a stop). A caller that must tell the portal's own refusal from
    a portal that could not answer reads it here.
    Watches nest; the innermost one records, and the latest request counts.
*/
class ReplyStatusWatch
{
public:
    ReplyStatusWatch();
    ~ReplyStatusWatch();

    ReplyStatusWatch(const ReplyStatusWatch&) = delete;
    ReplyStatusWatch& operator=(const ReplyStatusWatch&) = delete;

    /** A request was made on this thread since the watch began. */
    bool asked() const { return requestMade; }
    /** The latest request's HTTP status; 0 before any, and when no whole reply came. */
    int status() const { return httpStatus; }
    /** The latest request came back with a success status (200-202). */
    bool answered() const { return httpStatus >= 200 && httpStatus <= 202; }
    /**
        The portal answered the latest request with its own refusal: a 4xx status, but for a time-out (408) and
        too many requests (429), which say "not now". A 5xx, a gateway status, a redirection or no reply at all
        says nothing of what the portal holds.
    */
    bool refused() const { return httpStatus >= 400 && httpStatus <= 499 && httpStatus != 408 && httpStatus != 429; }

    /** The comms manager's record of one request made on this thread; status 0 when no whole reply came. */
    static void record(int status);

private:
    bool requestMade = false;
    int httpStatus = 0;
    ReplyStatusWatch* outer;
};
} // namespace kvcomm
