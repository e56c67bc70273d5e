/*
 * Checks a certificate offered for an invitee against the invitee's banner and the holder's card
 * certificate. It returns the first broken rule as text, or an empty string when all rules pass.
 * haveSamePublicKey compares two certificates' public keys. Both functions parse DER through
 * readCertificate, which gives an empty handle when the bytes do not parse.
 */
#include "services/signer/InviteeCertificate.h"

#include "model/base/Banner.h"
#include "security/crypto/OpenSslHandles.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace kvservice
{
namespace
{
kvdoc::openssl::CertificatePtr readCertificate(const std::string& der)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 reads only the first certificate, so any bytes after it are not looked at.
    return kvdoc::openssl::CertificatePtr(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

/** The RSA modulus size in bits; 0 for anything that is no RSA key. */
int rsaBits(const EVP_PKEY* key)
{
    return key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? EVP_PKEY_get_bits(key) : 0;
}
} // namespace

std::string inviteeCertificateFault(const std::string& certificateDer, const std::string& inviteeBanner,
                                    const std::string& holderCertificateDer)
{
    const kvdoc::openssl::CertificatePtr certificate = readCertificate(certificateDer);
    if (!certificate)
        return "must be a readable certificate";

    char commonName[256] = {};
    // At most 255 characters plus the terminator are written. A subject without a common name
    // gives a length of -1.
    const int length = X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, commonName,
                                                 sizeof commonName);
    kvutils::Banner owner;
    // The common name must parse into exactly Banner::byteCount bytes, and those bytes must equal
    // inviteeBanner.
    if (length <= 0 || kvutils::parseBannerText(owner.data(), commonName) != int(kvutils::Banner::byteCount) ||
        owner.toBytes() != inviteeBanner)
        return "must belong to the invitee (its owner is another banner)";

    const EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    const int bits = rsaBits(key);
    BIGNUM* exponent = nullptr;
    // The exponent is allocated by the call and from then on owned by exponentHolder.
    if (bits == 0 || EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &exponent) != 1)
        return "must carry an RSA key";
    const kvdoc::openssl::BignumPtr exponentHolder(exponent);
    // The exponent must be odd and greater than 1. For example, 65537 passes, 1 fails on the
    // comparison and 2 fails as even.
    if (!BN_is_odd(exponent) || BN_cmp(exponent, BN_value_one()) <= 0)
        return "must carry an RSA key with an odd public exponent of at least 3";

    const kvdoc::openssl::CertificatePtr holderCertificate = readCertificate(holderCertificateDer);
    // An unreadable or non-RSA holder certificate gives 0, which skips the size rule. With a
    // 2048-bit card, a 4096-bit invitee key is refused naming 2048 bits.
    const int cardBits = holderCertificate ? rsaBits(X509_get0_pubkey(holderCertificate.get())) : 0;
    if (cardBits != 0 && bits != cardBits)
        return "must carry an RSA key of " + std::to_string(cardBits) + " bits, as the cards do";
    return std::string();
}
bool haveSamePublicKey(const std::string& certificateDer, const std::string& otherCertificateDer)
{
    const kvdoc::openssl::CertificatePtr certificate = readCertificate(certificateDer);
    const kvdoc::openssl::CertificatePtr other = readCertificate(otherCertificateDer);
    if (!certificate || !other)
        return false;
    const EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    const EVP_PKEY* otherKey = X509_get0_pubkey(other.get());
    // Only a result of 1 counts as a match. Different keys and keys that cannot be compared both
    // give false.
    return key != nullptr && otherKey != nullptr && EVP_PKEY_eq(key, otherKey) == 1;
}
} // namespace kvservice
