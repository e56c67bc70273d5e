/*
 * Sends requests to one portal base URL with httplib. The constructor splits the URL into scheme,
 * host and port, which the client connects to, and a path prefix put before every request path.
 * request issues a GET when the body is empty and otherwise a PUT of application/octet-stream.
 */
#include "tools/portal/PortalClient.h"

#include <httplib.h>

#include <stdexcept>

namespace kvportal
{
PortalClient::PortalClient(const std::string& baseUrl, const std::string& caFile)
{
    const std::size_t scheme = baseUrl.find("://");
    const std::size_t path = scheme == std::string::npos ? std::string::npos : baseUrl.find('/', scheme + 3);
    if (scheme == std::string::npos)
        throw std::invalid_argument("the portal base '" + baseUrl + "' has no scheme");
    prefix = path == std::string::npos ? std::string() : baseUrl.substr(path);
    client = std::make_unique<httplib::Client>(baseUrl.substr(0, path));
    if (!client->is_valid())
        throw std::invalid_argument("the portal base '" + baseUrl + "' cannot be used");
    // Timeouts are in seconds: 10 to connect and 120 to read.
    client->set_connection_timeout(10);
    client->set_read_timeout(120);
    if (!caFile.empty())
    {
        // Server certificates are verified against caFile only when one is given.
        client->set_ca_cert_path(caFile);
        client->enable_server_certificate_verification(true);
    }
}

PortalClient::~PortalClient() = default;

PortalClient::Reply PortalClient::request(const std::string& path, const std::string& body)
{
    const httplib::Result result =
        body.empty() ? client->Get(prefix + path) : client->Put(prefix + path, body, "application/octet-stream");
    Reply reply;
    // When the request fails without a reply, status and body keep their default values.
    if (result)
    {
        reply.status = result->status;
        reply.body = result->body;
    }
    return reply;
}
} // namespace kvportal
