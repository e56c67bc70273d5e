#pragma once

#include <stdexcept>
#include <string>

namespace kvportal
{
/**
    A request the portal refuses: the HTTP status and the one-line reason
    that becomes the error body. The reason is cut to 200 characters and
    keeps printable ASCII only, so outside text quoted in it cannot break
    the line.
*/
class PortalError : public std::runtime_error
{
public:
    PortalError(int status, const std::string& reason);

    int status() const noexcept { return httpStatus; }

    /** The text as an error body: printable ASCII, no line end, at most 200 characters. */
    static std::string cleanReason(const std::string& reason);

private:
    int httpStatus;
};
} // namespace kvportal
