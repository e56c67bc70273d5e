/*
 * Builds the DER encoding of an unsigned, self-issued X.509 version 1 certificate for a card
 * holder, and derives its serial number from the card's serial. encodeUnsignedUserCertificate
 * fills a fresh X509 in a fixed order: signature algorithm identifiers, version, serial, subject,
 * issuer, validity and key. It then serialises the certificate through a memory BIO. RSA keys go
 * in through a cached RSAPublicKey encoding, and other keys through X509_set_pubkey. The cache is
 * a function-local static shared by all calls.
 */
#include "security/card/UserCertificate.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>
#include <optional>

#include "model/base/ByteCodecs.h"
#include "model/base/RegexCache.h"
#include "security/crypto/OpenSslHandles.h"
#include "security/crypto/RecentResults.h"

namespace kvcard
{
namespace
{
// Four hyphen-separated groups, none of them empty and none containing a hyphen; only the fourth
// group feeds the serial.
const char* const cardSerialPattern = "^([^-]+)-([^-]+)-([^-]+)-([^-]+)$";
constexpr int certificateAreaSize = 5000;

// OpenSSL 3 refuses to encode a certificate whose algorithm identifiers are
// empty, and offers no setter outside signing: fill both in place.
bool setFixedSignatureAlgorithm(X509* certificate)
{
    const X509_ALGOR* outer = nullptr;
    const ASN1_BIT_STRING* signature = nullptr;
    // The getters hand back only const pointers, so the fields are filled in place through
    // const_cast below.
    X509_get0_signature(&signature, &outer, certificate);
    const X509_ALGOR* inner = X509_get0_tbs_sigalg(certificate);
    if (outer == nullptr || inner == nullptr)
        return false;
    // Both the outer signatureAlgorithm and the TBS signature field get sha256WithRSAEncryption
    // with a NULL parameter; the two must match for encoding to succeed.
    return X509_ALGOR_set0(const_cast<X509_ALGOR*>(outer), OBJ_nid2obj(NID_sha256WithRSAEncryption), V_ASN1_NULL,
                           nullptr) == 1 &&
           X509_ALGOR_set0(const_cast<X509_ALGOR*>(inner), OBJ_nid2obj(NID_sha256WithRSAEncryption), V_ASN1_NULL,
                           nullptr) == 1;
}

std::string bytesOf(const BIGNUM* number)
{
    // Big-endian bytes with no leading zeros; a zero number gives an empty string.
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

// The RSAPublicKey encoding of key, remembered by modulus and exponent; empty
// for a key that is not RSA.
std::string rsaPublicKeyDer(EVP_PKEY* key)
{
    static kvdoc::RecentResults<std::string> encodings;
    BIGNUM* modulus = nullptr;
    BIGNUM* exponent = nullptr;
    const bool isRsa = EVP_PKEY_is_a(key, "RSA") && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus) == 1 &&
                       EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &exponent) == 1;
    // Taken into owners before the isRsa test, so whichever getter succeeded has its number freed
    // even when a later step failed.
    const kvdoc::openssl::BignumPtr heldModulus(modulus);
    const kvdoc::openssl::BignumPtr heldExponent(exponent);
    if (!isRsa)
        return std::string();
    // The modulus's length first, so that no two keys give the same text.
    const std::string modulusBytes = bytesOf(modulus);
    // A 1024-bit modulus with exponent 65537 gives "128:", then the 128 modulus bytes, then the 3
    // exponent bytes.
    const std::string parts = std::to_string(modulusBytes.size()) + ":" + modulusBytes + bytesOf(exponent);
    if (const std::optional<std::string> known = encodings.find(parts))
        return *known;
    // Only a non-empty encoding is cached, so a failed encoding is retried on the next call.
    std::string der = kvdoc::openssl::derOf<const EVP_PKEY>(key, i2d_PublicKey);
    if (!der.empty())
        encodings.remember(parts, der);
    return der;
}

// X509_set_pubkey encodes the key and decodes it again through the provider
// machinery on every call; an RSA key's info needs only its known encoding.
bool setPublicKey(X509* certificate, EVP_PKEY* key)
{
    const std::string der = rsaPublicKeyDer(key);
    if (der.empty())
        return X509_set_pubkey(certificate, key) == 1;
    // Allocated with OPENSSL_malloc because on success X509_PUBKEY_set0_param takes ownership and
    // the library frees it.
    auto* bits = static_cast<unsigned char*>(OPENSSL_malloc(der.size()));
    if (bits == nullptr)
        return false;
    std::memcpy(bits, der.data(), der.size());
    if (X509_PUBKEY_set0_param(X509_get_X509_PUBKEY(certificate), OBJ_nid2obj(NID_rsaEncryption), V_ASN1_NULL, nullptr,
                               bits, static_cast<int>(der.size())) != 1)
    {
        // On refusal ownership stays here, so the copy is freed.
        OPENSSL_free(bits);
        return false;
    }
    return true;
}

bool addNameEntry(X509_NAME* name, const char* field, const std::string& value)
{
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value.c_str()),
                                      static_cast<int>(value.size()), -1, 0) == 1;
}
} // namespace

bool certificateSerialOfCardSerial(const std::string& cardSerial, std::int32_t& serial)
{
    boost::xpressive::smatch groups;
    if (!boost::xpressive::regex_match(cardSerial, groups, kvutils::compiledRegex(cardSerialPattern)))
        return false;
    std::uint32_t value = 0;
    // Bytes are shifted in first to last, so only the last four survive. Group "0a1b" gives 0x0a1b
    // = 2587, and "0102030405" gives 0x02030405.
    for (const char byte : kvutils::hexDecode(groups[4].str()))
        value = (value << 8) | static_cast<unsigned char>(byte);
    serial = static_cast<std::int32_t>(value);
    return true;
}

std::string encodeUnsignedUserCertificate(EVP_PKEY* publicKey, std::int32_t serial, const std::string& commonName,
                                          std::time_t now)
{
    // Freed by its owner on every return path, including the early failures.
    kvdoc::openssl::CertificatePtr certificate(X509_new());
    if (!certificate || !setFixedSignatureAlgorithm(certificate.get()))
        return std::string();

    X509_NAME* subject = X509_get_subject_name(certificate.get());
    // Evaluation stops at the first failing step, and an empty string is returned. Version value 0
    // is X.509 version 1, and issuer is set equal to subject.
    const bool built =
        X509_set_version(certificate.get(), 0) == 1 &&
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial) == 1 && addNameEntry(subject, "C", "FR") &&
        addNameEntry(subject, "O", "kavro") && addNameEntry(subject, "OU", "pilot") &&
        addNameEntry(subject, "CN", commonName) && X509_set_issuer_name(certificate.get(), subject) == 1 &&
        ASN1_TIME_set(X509_getm_notBefore(certificate.get()), now) != nullptr &&
        ASN1_TIME_set(X509_getm_notAfter(certificate.get()), now + userCertificateLifetimeSeconds) != nullptr &&
        setPublicKey(certificate.get(), publicKey);
    if (!built)
        return std::string();

    kvdoc::openssl::BioPtr memory(BIO_new(BIO_s_mem()));
    if (!memory || i2d_X509_bio(memory.get(), certificate.get()) != 1)
        return std::string();
    // The encoding is copied out of the BIO into a buffer of certificateAreaSize bytes and then
    // cut to the count actually read.
    std::string der(certificateAreaSize, '\0');
    const int read = BIO_read(memory.get(), der.data(), certificateAreaSize);
    if (read <= 0)
        return std::string();
    der.resize(static_cast<std::size_t>(read));
    return der;
}
} // namespace kvcard
