#pragma once

#include <string>

namespace kvportal
{
/** PEM texts of a world's TLS identity: its own CA, and a server certificate for 127.0.0.1 issued by it. */
struct TlsIdentity
{
    std::string caCertificatePem;
    std::string caKeyPem;
    /** The server certificate followed by the CA's: the chain serve --tls presents. */
    std::string serverChainPem;
    std::string serverKeyPem;

    /**
        A new CA ("KAVRO DEMO TLS CA") and a server certificate for the IP
        address 127.0.0.1 and the name localhost, RSA-2048 and SHA-256, valid
        for 2000 days. Throws std::runtime_error when OpenSSL fails.
    */
    static TlsIdentity make();
};
} // namespace kvportal
