#pragma once

#include <string>

namespace kvcardkit
{
/**
    The authentication group whose certificate every card keeps under data-store
    key 0: the certificate (DER) and, when we made the group, its private key,
    which the portal emulator needs to open what is sealed for the group.
*/
class GroupIdentity
{
public:
    static constexpr const char* defaultCommonName = "KAVRO DEMO AUTHENTICATION GROUP";

    /** A new RSA-1024 group key and its self-signed certificate (C FR, O kavro,
        OU pilot, CN commonName). Throws std::runtime_error when OpenSSL fails. */
    static GroupIdentity make(const std::string& commonName = defaultCommonName);

    /** An existing group, from its certificate in DER or PEM. Throws
        std::invalid_argument when the bytes hold no certificate with an RSA key. */
    static GroupIdentity fromCertificate(const std::string& derOrPem);

    const std::string& certificateDer() const { return certificate; }
    /** PKCS#8 PEM; empty when only the certificate is known. */
    const std::string& privateKeyPem() const { return privateKey; }
    std::string commonName() const;

private:
    std::string certificate;
    std::string privateKey;
};
} // namespace kvcardkit
