#pragma once

#include "tools/portal/FaultRule.h"
#include "tools/portal/PortalReply.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace httplib
{
struct Response;
}

namespace kvportal
{
/**
    Puts a reply into the server's response, changed by a fault action when
    one is given (null: the reply as it is). Streamed actions (truncate,
    reset, oversize, stall) write through a content provider, so an
    oversize body is never held in memory and a declared length can go
    unmet, which closes the connection. waitForRelease blocks a stall until
    the held replies are released (false: the emulator stops). A body is
    streamed from where it is held, never copied into the response: large
    copies are served at the speed of the socket. Returns the reply size to
    log: the body's, or the declared length.
*/
std::size_t writeResponse(PortalReply reply, const std::shared_ptr<const FaultAction>& action,
                          httplib::Response& response, const std::function<bool()>& waitForRelease);
} // namespace kvportal
