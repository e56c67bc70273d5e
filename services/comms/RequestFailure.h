#pragma once

#include "model/base/keException.h"

namespace kvcomm
{
/** How one request went on the wire, beside its result class. */
struct TransferRecord
{
    /** The request went out (not refused unsent). */
    bool made = false;
    /** The reply's HTTP status; 0 when no whole reply came (no connection, a reset, a time-out, a stop). */
    int httpStatus = 0;
    /** The whole body reached the network (false for a request without a body, and one refused unsent). */
    bool bodyLeftWhole = false;
};

/**
    A portal request that failed, as CommsManager::requestOrThrow throws it: the comms manager's failure, its code
    and words unchanged, with how the request went. The result class puts every status outside 200-202 in one
    code; a caller that must tell the portal's own refusal from a portal that could not answer, or a body that
    reached the portal whole from one that never did, reads it here.
*/
class RequestFailure : public kvdoc::keCommunicationError
{
public:
    RequestFailure(const kvdoc::keCommunicationError& failure, TransferRecord transfer);

    /** A request that went through, whose reply could not be taken: the portal had the whole body and answered. */
    static RequestFailure ofReply(const kvdoc::keCommunicationError& failure);

    bool requestMade() const noexcept { return record.made; }
    int httpStatus() const noexcept { return record.httpStatus; }
    bool bodyLeftWhole() const noexcept { return record.bodyLeftWhole; }
    /**
        The portal answered with its own refusal: a 4xx status, but for a time-out (408) and too many requests
        (429), which say "not now". A 5xx, a gateway status, a redirection or no reply at all says nothing of what
        the portal holds.
    */
    bool refused() const noexcept
    {
        return record.httpStatus >= 400 && record.httpStatus <= 499 && record.httpStatus != 408 &&
               record.httpStatus != 429;
    }

private:
    TransferRecord record;
};

/** Whether the request that failed had its whole body reach the portal: what else failed came before it left. */
bool bodyLeftWhole(const std::exception& failure);
} // namespace kvcomm
