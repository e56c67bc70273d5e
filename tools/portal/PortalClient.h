#pragma once

#include <memory>
#include <string>

namespace httplib
{
class Client;
}

namespace kvportal
{
/**
    A small HTTP client for the emulator's own helpers (seeding, robots):
    requests go to paths under a portal base "http(s)://HOST:PORT/prefix",
    a PUT when there is a body and a GET without one, as the program sends
    them. An https base is verified against the given CA file.
*/
class PortalClient
{
public:
    struct Reply
    {
        /** 0 when no reply came. */
        int status = 0;
        std::string body;
    };

    /** Throws std::invalid_argument for a base that is not http(s)://HOST:PORT/prefix. */
    explicit PortalClient(const std::string& baseUrl, const std::string& caFile = std::string());
    ~PortalClient();

    PortalClient(const PortalClient&) = delete;
    PortalClient& operator=(const PortalClient&) = delete;

    Reply request(const std::string& path, const std::string& body);

private:
    std::unique_ptr<httplib::Client> client;
    std::string prefix;
};
} // namespace kvportal
