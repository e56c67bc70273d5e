#include "TestKeys.h"

#include <stdexcept>
#include <vector>

#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace cryptotest
{
using namespace kvdoc::openssl;

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes)
    {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

KeyPtr generateRsaKey(unsigned bits)
{
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    if (!key)
        throw std::runtime_error("RSA key generation failed");
    return key;
}

std::string publicKeyPem(EVP_PKEY* key)
{
    BioPtr writer(BIO_new(BIO_s_mem()));
    if (!writer || PEM_write_bio_PUBKEY(writer.get(), key) != 1)
        throw std::runtime_error("PEM export failed");
    char* text = nullptr;
    const long length = BIO_get_mem_data(writer.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

std::string certificateDer(EVP_PKEY* key, const std::string& commonName)
{
    CertificatePtr certificate(X509_new());
    if (!certificate)
        throw std::runtime_error("X509_new failed");
    X509_set_version(certificate.get(), 0);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 4711);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("FR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kavro"), -1, -1, 0);
    if (!commonName.empty())
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                   -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key);
    if (X509_sign(certificate.get(), key, EVP_sha256()) <= 0)
        throw std::runtime_error("X509_sign failed");
    const int length = i2d_X509(certificate.get(), nullptr);
    std::string der(static_cast<std::size_t>(length), '\0');
    unsigned char* cursor = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate.get(), &cursor);
    return der;
}

namespace
{
// One PKCS#1 v1.5 private-key operation (raw signing or decryption) of input.
std::string privateKeyOperation(EVP_PKEY* key, const std::string& input, int (*start)(EVP_PKEY_CTX*),
                                int (*run)(EVP_PKEY_CTX*, unsigned char*, std::size_t*, const unsigned char*,
                                           std::size_t),
                                const char* failure)
{
    KeyContextPtr context(EVP_PKEY_CTX_new(key, nullptr));
    std::vector<unsigned char> output(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
    std::size_t length = output.size();
    if (!context || start(context.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        run(context.get(), output.data(), &length, reinterpret_cast<const unsigned char*>(input.data()),
            input.size()) != 1)
        throw std::runtime_error(failure);
    return std::string(reinterpret_cast<const char*>(output.data()), length);
}
} // namespace

std::string signRaw(EVP_PKEY* key, const std::string& data)
{
    return privateKeyOperation(key, data, EVP_PKEY_sign_init, EVP_PKEY_sign, "raw RSA signing failed");
}

std::string decryptWithPrivateKey(EVP_PKEY* key, const std::string& block)
{
    return privateKeyOperation(key, block, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, "RSA private decryption failed");
}
} // namespace cryptotest
