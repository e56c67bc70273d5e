#include "tools/portal/TlsIdentity.h"

#include "security/crypto/OpenSslHandles.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace kvportal
{
namespace
{
constexpr long tlsCertificateValiditySeconds = 2000L * 24 * 60 * 60;

kvdoc::openssl::KeyPtr newKey()
{
    kvdoc::openssl::KeyContextPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 2048) != 1 || EVP_PKEY_generate(context.get(), &made) != 1)
        throw std::runtime_error("no TLS key could be made");
    return kvdoc::openssl::KeyPtr(made);
}

bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

/** A certificate for subjectKey with the common name, issued by issuer (itself when null) and signed with signingKey.
 */
kvdoc::openssl::CertificatePtr issue(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* signingKey,
                                     bool authority)
{
    kvdoc::openssl::CertificatePtr certificate(X509_new());
    kvdoc::openssl::BignumPtr serial(BN_new());
    X509_NAME* name = certificate ? X509_get_subject_name(certificate.get()) : nullptr;
    bool built =
        certificate && serial && name && X509_set_version(certificate.get(), 2) == 1 &&
        BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr &&
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kavro"), -1, -1,
                                   0) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                   0) == 1 &&
        X509_set_issuer_name(certificate.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), tlsCertificateValiditySeconds) != nullptr &&
        X509_set_pubkey(certificate.get(), subjectKey) == 1;
    X509* issuing = issuer != nullptr ? issuer : certificate.get();
    if (built && authority)
        built = addExtension(certificate.get(), issuing, NID_basic_constraints, "critical,CA:TRUE") &&
                addExtension(certificate.get(), issuing, NID_key_usage, "critical,keyCertSign,cRLSign");
    else if (built)
        built = addExtension(certificate.get(), issuing, NID_basic_constraints, "critical,CA:FALSE") &&
                addExtension(certificate.get(), issuing, NID_ext_key_usage, "serverAuth") &&
                addExtension(certificate.get(), issuing, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    if (!built || X509_sign(certificate.get(), signingKey, EVP_sha256()) <= 0)
        throw std::runtime_error("no TLS certificate could be made");
    return certificate;
}

std::string pemOf(X509* certificate)
{
    kvdoc::openssl::BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1)
        throw std::runtime_error("a TLS certificate cannot be written");
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string pemOf(EVP_PKEY* key)
{
    kvdoc::openssl::BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("a TLS key cannot be written");
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}
} // namespace

TlsIdentity TlsIdentity::make()
{
    const kvdoc::openssl::KeyPtr caKey = newKey();
    const kvdoc::openssl::CertificatePtr ca = issue(caKey.get(), "KAVRO DEMO TLS CA", nullptr, caKey.get(), true);
    const kvdoc::openssl::KeyPtr serverKey = newKey();
    const kvdoc::openssl::CertificatePtr server = issue(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
    TlsIdentity identity;
    identity.caCertificatePem = pemOf(ca.get());
    identity.caKeyPem = pemOf(caKey.get());
    identity.serverChainPem = pemOf(server.get()) + identity.caCertificatePem;
    identity.serverKeyPem = pemOf(serverKey.get());
    return identity;
}
} // namespace kvportal
