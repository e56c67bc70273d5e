#include "platform/cardkit/RsaKey.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kvcardkit
{
namespace
{
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct NumberFree
{
    void operator()(BIGNUM* number) const { BN_free(number); }
};
struct DecoderFree
{
    void operator()(OSSL_DECODER_CTX* decoder) const { OSSL_DECODER_CTX_free(decoder); }
};
using BioPointer = std::unique_ptr<BIO, BioFree>;
using DecoderPointer = std::unique_ptr<OSSL_DECODER_CTX, DecoderFree>;
using ContextPointer = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;
using NumberPointer = std::unique_ptr<BIGNUM, NumberFree>;

// Answers every pass-phrase request with "no pass phrase", so OpenSSL never prompts.
int refusePassPhrase(char*, int, int, void*)
{
    return -1;
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::string numberParameter(EVP_PKEY* key, const char* name, int size)
{
    BIGNUM* raw = nullptr;
    if (key == nullptr || EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        return std::string();
    NumberPointer number(raw);
    const int length = size > 0 ? size : BN_num_bytes(number.get());
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    if (BN_bn2binpad(number.get(), bytes.data(), length) != length)
        return std::string();
    return std::string(bytes.begin(), bytes.end());
}

using Init = int (*)(EVP_PKEY_CTX*);
using Run = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);

bool runWithPadding(EVP_PKEY* key, Init init, Run run, const std::string& input, std::string& output)
{
    output.clear();
    if (key == nullptr)
        return false;
    ContextPointer context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context || init(context.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    size_t length = 0;
    if (run(context.get(), nullptr, &length, in, input.size()) != 1)
        return false;
    std::vector<unsigned char> buffer(length);
    if (run(context.get(), buffer.data(), &length, in, input.size()) != 1)
        return false;
    output.assign(reinterpret_cast<const char*>(buffer.data()), length);
    return true;
}
} // namespace

RsaKey::RsaKey() = default;

RsaKey::RsaKey(EVP_PKEY* owned) : key(owned) {}

RsaKey::~RsaKey()
{
    EVP_PKEY_free(key);
}

RsaKey::RsaKey(RsaKey&& other) noexcept : key(other.key)
{
    other.key = nullptr;
}

RsaKey& RsaKey::operator=(RsaKey&& other) noexcept
{
    if (this != &other)
    {
        EVP_PKEY_free(key);
        key = other.key;
        other.key = nullptr;
    }
    return *this;
}

RsaKey RsaKey::fromPrivatePem(const std::string& pem)
{
    if (pem.empty() || pem.size() > 100000)
        return RsaKey();
    BioPointer bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return RsaKey();
    // Named as what it must be, PEM holding an RSA key pair, the text goes to the one decoder that reads it: left
    // to try every decoder, OpenSSL takes about four times as long, which a card's image pays at every start.
    EVP_PKEY* read = nullptr;
    const DecoderPointer decoder(
        OSSL_DECODER_CTX_new_for_pkey(&read, "PEM", nullptr, "RSA", OSSL_KEYMGMT_SELECT_KEYPAIR, nullptr, nullptr));
    if (!decoder || OSSL_DECODER_CTX_set_pem_password_cb(decoder.get(), refusePassPhrase, nullptr) != 1 ||
        OSSL_DECODER_from_bio(decoder.get(), bio.get()) != 1)
    {
        EVP_PKEY_free(read);
        return RsaKey();
    }
    return RsaKey(read);
}

std::shared_ptr<const RsaKey> RsaKey::sharedFromPrivatePem(const std::string& pem)
{
    using Digest = std::array<unsigned char, 32>;
    struct Known
    {
        Digest digest;
        std::shared_ptr<const RsaKey> key;
    };
    // A few cards' keys: the holders of a test world, the keys of a card or two in readers.
    constexpr std::size_t kept = 16;
    static std::mutex guard;
    // Never freed: freed at exit, the keys could outlive OpenSSL's own clean-up.
    static auto& known = *new std::vector<Known>();

    Digest digest {};
    unsigned int length = 0;
    if (pem.empty() || EVP_Digest(pem.data(), pem.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
    {
        RsaKey read = fromPrivatePem(pem);
        return read.valid() ? std::make_shared<const RsaKey>(std::move(read)) : nullptr;
    }
    // Under the lock. The latest found first, so that the oldest goes when the list is full.
    const auto knownKey = [&digest]() -> std::shared_ptr<const RsaKey>
    {
        const auto found =
            std::find_if(known.begin(), known.end(), [&digest](const Known& entry) { return entry.digest == digest; });
        if (found == known.end())
            return nullptr;
        std::rotate(known.begin(), found, found + 1);
        return known.front().key;
    };
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (auto key = knownKey())
            return key;
    }
    RsaKey read = fromPrivatePem(pem);
    if (!read.valid())
        return nullptr;
    auto shared = std::make_shared<const RsaKey>(std::move(read));
    const std::lock_guard<std::mutex> lock(guard);
    // Another thread may have read the same text meanwhile: the same text still gives the same key.
    if (auto key = knownKey())
        return key;
    if (known.size() == kept)
        known.pop_back();
    known.insert(known.begin(), Known { digest, shared });
    return shared;
}

RsaKey RsaKey::generate(int bits)
{
    ContextPointer context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 || EVP_PKEY_generate(context.get(), &made) != 1)
        throw std::runtime_error("RSA key generation failed");
    return RsaKey(made);
}

bool RsaKey::usableOnCard() const
{
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return false;
    const int bits = EVP_PKEY_get_bits(key);
    return bits >= 512 && bits <= 2048 && !numberParameter(key, OSSL_PKEY_PARAM_RSA_D, 0).empty();
}

int RsaKey::sizeInBytes() const
{
    return key == nullptr ? 0 : EVP_PKEY_get_size(key);
}

std::string RsaKey::privatePem() const
{
    BioPointer bio(BIO_new(BIO_s_mem()));
    if (key == nullptr || !bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::string();
    return bioText(bio.get());
}

std::string RsaKey::publicPem() const
{
    BioPointer bio(BIO_new(BIO_s_mem()));
    if (key == nullptr || !bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        return std::string();
    return bioText(bio.get());
}

std::string RsaKey::modulus() const
{
    return numberParameter(key, OSSL_PKEY_PARAM_RSA_N, sizeInBytes());
}

std::string RsaKey::publicExponent() const
{
    return numberParameter(key, OSSL_PKEY_PARAM_RSA_E, 0);
}

bool RsaKey::signRaw(const std::string& input, std::string& signature) const
{
    return runWithPadding(key, EVP_PKEY_sign_init, EVP_PKEY_sign, input, signature);
}

bool RsaKey::decrypt(const std::string& cryptogram, std::string& plain) const
{
    return runWithPadding(key, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, cryptogram, plain);
}

bool RsaKey::verifyRecover(const std::string& signature, std::string& recovered) const
{
    return runWithPadding(key, EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover, signature, recovered);
}

bool RsaKey::encrypt(const std::string& plain, std::string& cryptogram) const
{
    return runWithPadding(key, EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, plain, cryptogram);
}
} // namespace kvcardkit
