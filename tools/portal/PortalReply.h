#pragma once

#include <string>

namespace kvportal
{
/** The portal's answer to one request, before any fault changes it. */
struct PortalReply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    /** The request changed the state (to be saved). */
    bool changed = false;
};
} // namespace kvportal
