#pragma once

#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace kvcardkit
{
/**
    An RSA key held as an OpenSSL EVP_PKEY: the private key of an emulated
    card, and the key pairs the image maker creates. Operations report
    failure by returning false or an empty result; nothing throws but
    generate.
*/
class RsaKey
{
public:
    RsaKey();
    ~RsaKey();
    RsaKey(RsaKey&& other) noexcept;
    RsaKey& operator=(RsaKey&& other) noexcept;

    /** An RSA private key from PEM text (PKCS#8 or PKCS#1); an empty key when
        the text holds none, or another kind of key. Encrypted PEM is refused,
        never prompted for. */
    static RsaKey fromPrivatePem(const std::string& pem);
    /**
        The same, shared: the same text gives the same key, read once while it stays among the last few texts
        read (found by the text, which is kept beside it). A card's image is checked as it is read and its keys
        are used again when its card is made, from it or from the same file read again: each key is decoded
        once for all of them. Null when the text holds no RSA private key. Shared between threads: read-only.
    */
    static std::shared_ptr<const RsaKey> sharedFromPrivatePem(const std::string& pem);
    /**
        Whether fromPrivatePem(pem) gives a key usableOnCard(), told from the
        text's structure alone (the RSA numbers of PKCS#1, or PKCS#8 around
        them): nothing is decoded into a key, which would cost a process's
        first use of OpenSSL's key decoders, most of a card's making at the
        program's start. A card's keys are decoded at their first use.
    */
    static bool holdsKeyUsableOnCard(const std::string& pem);
    /** A new key pair; throws std::runtime_error when OpenSSL fails. */
    static RsaKey generate(int bits);

    bool valid() const { return key != nullptr; }
    /** An RSA private key whose results fit a short response (512 to 2048 bits). */
    bool usableOnCard() const;
    /** Modulus size in bytes. */
    int sizeInBytes() const;

    std::string privatePem() const;
    std::string publicPem() const;
    /** The modulus, big-endian, exactly sizeInBytes() bytes. */
    std::string modulus() const;
    /** The public exponent, big-endian, without leading zeros. */
    std::string publicExponent() const;

    /** PKCS#1 v1.5 type-1 padding over the raw input, then the private-key operation. */
    bool signRaw(const std::string& input, std::string& signature) const;
    /** The private-key operation, then PKCS#1 v1.5 type-2 padding removed. */
    bool decrypt(const std::string& cryptogram, std::string& plain) const;
    /** The public-key operation with type-1 padding removed: what signRaw signed. */
    bool verifyRecover(const std::string& signature, std::string& recovered) const;
    /** PKCS#1 v1.5 type-2 encryption with the public key. */
    bool encrypt(const std::string& plain, std::string& cryptogram) const;

    EVP_PKEY* get() const { return key; }

private:
    explicit RsaKey(EVP_PKEY* owned);
    EVP_PKEY* key = nullptr;
};
} // namespace kvcardkit
