/*
 * Builds the portal's refusal exception: it keeps the HTTP status and passes the reason through
 * cleanReason before std::runtime_error stores it.
 */
#include "tools/portal/PortalError.h"

namespace kvportal
{
namespace
{
constexpr std::size_t reasonLimit = 200;
} // namespace

PortalError::PortalError(int status, const std::string& reason)
    : std::runtime_error(cleanReason(reason)), httpStatus(status)
{
}

std::string PortalError::cleanReason(const std::string& reason)
{
    std::string clean;
    for (const char byte : reason)
    {
        // Stops at 200 output characters. Each byte outside 0x20–0x7E, line ends and every byte of
        // a multi-byte UTF-8 character included, becomes one '?'.
        if (clean.size() == reasonLimit)
            break;
        const auto code = static_cast<unsigned char>(byte);
        clean += code >= 0x20 && code < 0x7F ? byte : '?';
    }
    return clean;
}
} // namespace kvportal
