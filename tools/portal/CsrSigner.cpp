#include "tools/portal/CsrSigner.h"

#include "security/crypto/OpenSslHandles.h"
#include "tools/portal/PortalError.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace kvportal
{
namespace
{
constexpr long holderCertificateValiditySeconds = 2000L * 24 * 60 * 60;

struct RequestFree
{
    void operator()(X509_REQ* request) const { X509_REQ_free(request); }
};
using RequestPtr = std::unique_ptr<X509_REQ, RequestFree>;

// Nothing here is encrypted; never let OpenSSL fall back to prompting on a terminal.
int refusePassPhrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*userData*/)
{
    return 0;
}

RequestPtr readRequest(const std::string& bytes)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
    RequestPtr request(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(bytes.size())));
    if (request)
        return request;
    kvdoc::openssl::BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (bio)
        request.reset(PEM_read_bio_X509_REQ(bio.get(), nullptr, refusePassPhrase, nullptr));
    return request;
}

kvdoc::openssl::KeyPtr readPrivateKey(const std::string& pem)
{
    kvdoc::openssl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return kvdoc::openssl::KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassPhrase, nullptr)
                                      : nullptr);
}
} // namespace

std::string signCertificateRequest(const std::string& requestBytes, const GroupKey& group)
{
    if (requestBytes.size() > 65536)
        throw PortalError(400, "the certificate request is too large");
    const RequestPtr request = readRequest(requestBytes);
    EVP_PKEY* requestKey = request ? X509_REQ_get0_pubkey(request.get()) : nullptr;
    if (!request || requestKey == nullptr)
        throw PortalError(400, "the certificate request cannot be read");
    if (X509_REQ_verify(request.get(), requestKey) != 1)
        throw PortalError(400, "the certificate request's signature does not verify");

    const auto* cursor = reinterpret_cast<const unsigned char*>(group.certificateDer.data());
    const kvdoc::openssl::CertificatePtr issuer(
        d2i_X509(nullptr, &cursor, static_cast<long>(group.certificateDer.size())));
    const kvdoc::openssl::KeyPtr issuerKey = readPrivateKey(group.privateKeyPem);
    kvdoc::openssl::CertificatePtr certificate(X509_new());
    kvdoc::openssl::BignumPtr serial(BN_new());
    const bool built =
        issuer && issuerKey && certificate && serial && X509_set_version(certificate.get(), 2) == 1 &&
        BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr &&
        X509_set_subject_name(certificate.get(), X509_REQ_get_subject_name(request.get())) == 1 &&
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get())) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), holderCertificateValiditySeconds) != nullptr &&
        X509_set_pubkey(certificate.get(), requestKey) == 1 &&
        X509_sign(certificate.get(), issuerKey.get(), EVP_sha256()) > 0;
    kvdoc::openssl::BioPtr out(BIO_new(BIO_s_mem()));
    if (!built || !out || PEM_write_bio_X509(out.get(), certificate.get()) != 1)
        throw PortalError(500, "the certificate cannot be issued");
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}
} // namespace kvportal
