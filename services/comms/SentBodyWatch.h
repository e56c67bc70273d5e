#pragma once

namespace kvcomm
{
/**
    Whether a request's body left whole. While a watch lives, every request
    with a body made on its thread records whether libcurl handed the whole
    body to the network, whatever ended the transfer (a reply, a stop, a
    time-out, a closed connection). A body that did not leave whole never
    reached the portal whole, so the portal cannot have acted on it; one that
    did may have been acted on although no reply came.
    Watches nest; the innermost one records, and the latest request counts.
*/
class SentBodyWatch
{
public:
    SentBodyWatch();
    ~SentBodyWatch();

    SentBodyWatch(const SentBodyWatch&) = delete;
    SentBodyWatch& operator=(const SentBodyWatch&) = delete;

    /** The latest request with a body on this thread since the watch began sent all of it; false before any. */
    bool leftWhole() const { return whole; }

    /** The comms manager's record of one request with a body, made on this thread. */
    static void record(bool bodyLeftWhole);

private:
    bool whole = false;
    SentBodyWatch* outer;
};
} // namespace kvcomm
