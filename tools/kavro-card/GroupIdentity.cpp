/*
 * Makes and reads the group identity whose certificate goes into each card's data store. make
 * generates an RSA-1024 key and a self-signed X.509 certificate for it. fromCertificate accepts an
 * existing DER or PEM certificate holding an RSA key, keeps only its DER form and leaves the
 * private key empty. commonName reparses the stored DER on each call. OpenSSL objects are held in
 * unique_ptr with the deleters below, so they are freed on every path.
 */
#include "tools/kavro-card/GroupIdentity.h"

#include "platform/cardkit/RsaKey.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace kvcardkit
{
namespace
{
// 3650 days × 86400 gives 315,360,000 seconds, well within a 32-bit long.
constexpr long validitySeconds = 3650L * 24 * 60 * 60;

// These deleters let unique_ptr call the matching OpenSSL free function.
struct CertificateFree
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct NumberFree
{
    void operator()(BIGNUM* number) const { BN_free(number); }
};
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CertificatePointer = std::unique_ptr<X509, CertificateFree>;

// With a null buffer pointer, i2d_X509 allocates one; it is copied and then released with
// OPENSSL_free. A failed encoding yields an empty string.
std::string toDer(X509* certificate)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0)
        return std::string();
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// Tries DER first and, if that fails, PEM through a read-only memory BIO. Returns null when
// neither parses, including for empty input.
CertificatePointer readCertificate(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // d2i_X509 advances data past what it read, which is why a local copy of the pointer is
    // passed.
    CertificatePointer certificate(d2i_X509(nullptr, &data, static_cast<long>(bytes.size())));
    if (certificate)
        return certificate;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (bio)
        certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    return certificate;
}

// Appends the value as UTF-8. Length -1 lets OpenSSL read the text up to its terminator, loc -1
// adds the entry at the end, and set 0 starts a new entry.
bool addEntry(X509_NAME* name, const char* field, const std::string& value)
{
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                      -1, -1, 0) == 1;
}
} // namespace

GroupIdentity GroupIdentity::make(const std::string& commonName)
{
    RsaKey key = RsaKey::generate(1024);
    CertificatePointer certificate(X509_new());
    std::unique_ptr<BIGNUM, NumberFree> serial(BN_new());
    X509_NAME* name = certificate ? X509_get_subject_name(certificate.get()) : nullptr;
    // The && chain stops at the first failing call, so later steps never run on a half-built
    // certificate. Version value 2 means X.509 v3, the serial is a random 63-bit number, and
    // validity runs from now for validitySeconds. Issuer equals subject because the certificate is
    // signed with its own key using SHA-256.
    const bool built = certificate && serial && name && X509_set_version(certificate.get(), 2) == 1 &&
                       BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                       BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr &&
                       X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) != nullptr &&
                       X509_gmtime_adj(X509_getm_notAfter(certificate.get()), validitySeconds) != nullptr &&
                       addEntry(name, "C", "FR") && addEntry(name, "O", "kavro") && addEntry(name, "OU", "pilot") &&
                       addEntry(name, "CN", commonName) && X509_set_issuer_name(certificate.get(), name) == 1 &&
                       X509_set_pubkey(certificate.get(), key.get()) == 1 &&
                       X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
    GroupIdentity group;
    if (built)
        group.certificate = toDer(certificate.get());
    group.privateKey = key.privatePem();
    // A failed build leaves the certificate empty, so any failure ends in std::runtime_error
    // instead of returning a half-made identity.
    if (group.certificate.empty() || group.privateKey.empty())
        throw std::runtime_error("the group certificate could not be made");
    return group;
}

GroupIdentity GroupIdentity::fromCertificate(const std::string& derOrPem)
{
    CertificatePointer certificate = readCertificate(derOrPem);
    if (!certificate)
        throw std::invalid_argument("the group certificate is neither DER nor PEM X.509");
    // X509_get_pubkey returns a new reference, which KeyFree releases.
    std::unique_ptr<EVP_PKEY, KeyFree> key(X509_get_pubkey(certificate.get()));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        throw std::invalid_argument("the group certificate does not hold an RSA key");
    GroupIdentity group;
    // Stored in DER even when the input was PEM.
    group.certificate = toDer(certificate.get());
    return group;
}

std::string GroupIdentity::commonName() const
{
    CertificatePointer parsed = readCertificate(certificate);
    if (!parsed)
        return std::string();
    // A zero-initialised buffer of 1000 chars. An empty string comes back when the stored
    // certificate does not parse or has no common name.
    char text[1000] = {};
    const int length =
        X509_NAME_get_text_by_NID(X509_get_subject_name(parsed.get()), NID_commonName, text, sizeof text);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}
} // namespace kvcardkit
