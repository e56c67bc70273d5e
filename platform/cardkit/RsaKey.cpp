/*
 * Wraps an OpenSSL EVP_PKEY holding an RSA key. It reads private PEM through a decoder limited to
 * RSA key pairs, and keeps a small most-recently-used cache of keys shared by their PEM text. It
 * can also check PEM structurally by parsing the DER fields without building a key. It generates
 * keys, exports them as PEM or as big-endian numbers, and runs the four PKCS#1 v1.5 operations.
 * Each OpenSSL object sits in a unique_ptr with its own deleter, so every early return frees it.
 * All four operations go through runWithPadding.
 */
#include "platform/cardkit/RsaKey.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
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
    // The returned length points data into the BIO's own buffer. The text is copied out before the
    // BIO is freed, and a length of zero or less gives an empty string.
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

struct FieldsFree
{
    void operator()(ASN1_SEQUENCE_ANY* fields) const { sk_ASN1_TYPE_pop_free(fields, ASN1_TYPE_free); }
};
struct KeyInfoFree
{
    void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};
struct PemBytesFree
{
    void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};
struct PemNameFree
{
    void operator()(char* name) const { OPENSSL_free(name); }
};

/** The number of an INTEGER among the fields, null when it is none. */
NumberPointer integerField(ASN1_SEQUENCE_ANY* fields, int index)
{
    // sk_ASN1_TYPE_value gives null for an index past the end. Together with the type check, this
    // turns both a missing field and a non-INTEGER field into null.
    const ASN1_TYPE* field = sk_ASN1_TYPE_value(fields, index);
    if (field == nullptr || field->type != V_ASN1_INTEGER)
        return nullptr;
    // Passing null makes OpenSSL allocate a new BIGNUM, which the returned pointer then owns.
    return NumberPointer(ASN1_INTEGER_to_BN(field->value.integer, nullptr));
}

/**
    Whether the DER is an RSAPrivateKey (version, n, e, d, p, q and the three CRT numbers, all integers, and
    nothing after it) whose modulus has 512 to 2048 bits and whose private exponent is not zero.
*/
bool rsaKeyFieldsUsableOnCard(const unsigned char* der, long length)
{
    // d2i advances at past the parsed sequence. Comparing at with der + length rejects any bytes
    // after it.
    const unsigned char* at = der;
    const std::unique_ptr<ASN1_SEQUENCE_ANY, FieldsFree> fields(d2i_ASN1_SEQUENCE_ANY(nullptr, &at, length));
    constexpr int numbers = 9;
    // Fewer than nine fields is refused here, before the loop reads indexes 0 to 8.
    if (!fields || at != der + length || sk_ASN1_TYPE_num(fields.get()) < numbers)
        return false;
    for (int index = 0; index < numbers; ++index)
        if (!integerField(fields.get(), index))
            return false;
    const NumberPointer version = integerField(fields.get(), 0);
    const NumberPointer modulus = integerField(fields.get(), 1);
    const NumberPointer privateExponent = integerField(fields.get(), 3);
    const int bits = BN_num_bits(modulus.get());
    // For example, a 2048-bit modulus passes and a 4096-bit one fails. A sequence with a tenth
    // field fails the exact count even though its first nine fields are all integers.
    return BN_is_zero(version.get()) && sk_ASN1_TYPE_num(fields.get()) == numbers && bits >= 512 && bits <= 2048 &&
           !BN_is_negative(modulus.get()) && !BN_is_zero(privateExponent.get());
}

std::string numberParameter(EVP_PKEY* key, const char* name, int size)
{
    // On success EVP_PKEY_get_bn_param allocates the BIGNUM into raw, and NumberPointer frees it.
    BIGNUM* raw = nullptr;
    if (key == nullptr || EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        return std::string();
    NumberPointer number(raw);
    // A positive size pads with leading zeros to that width. Zero gives the minimal width: an
    // exponent of 65537 becomes the three bytes 01 00 01. A zero number gives an empty string, the
    // same as a missing one, which usableOnCard relies on to reject a zero d.
    const int length = size > 0 ? size : BN_num_bytes(number.get());
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    // BN_bn2binpad returns -1 when the number does not fit in length bytes.
    if (BN_bn2binpad(number.get(), bytes.data(), length) != length)
        return std::string();
    return std::string(bytes.begin(), bytes.end());
}

using Init = int (*)(EVP_PKEY_CTX*);
using Run = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);

bool runWithPadding(EVP_PKEY* key, Init init, Run run, const std::string& input, std::string& output)
{
    // Cleared first, so output is empty after any failure.
    output.clear();
    if (key == nullptr)
        return false;
    ContextPointer context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    // Padding can only be set once init has bound the context to its operation, so the order
    // matters.
    if (!context || init(context.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    size_t length = 0;
    // The first call, with no buffer, only reports the largest possible output. The second call
    // writes the output and sets length to the real size: a decryption fills a modulus-sized
    // buffer but assigns just the shorter plaintext.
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
    // Guarded against self-move, which would otherwise free the key and then keep the freed
    // pointer.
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
    // Empty text and text over 100000 bytes are refused before any OpenSSL work. The bound also
    // keeps the size within int for the cast below.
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
        // Whatever the decoder may have left in read is freed. EVP_PKEY_free accepts null.
        EVP_PKEY_free(read);
        return RsaKey();
    }
    return RsaKey(read);
}

bool RsaKey::holdsKeyUsableOnCard(const std::string& pem)
{
    if (pem.empty() || pem.size() > 100000)
        return false;
    BioPointer bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    unsigned char* rawBytes = nullptr;
    char* rawName = nullptr;
    long length = 0;
    // Reads one private-key PEM block, giving its DER body and the label it carried; both are
    // allocated by OpenSSL and freed below.
    if (!bio || PEM_bytes_read_bio(&rawBytes, &length, &rawName, PEM_STRING_EVP_PKEY, bio.get(), refusePassPhrase,
                                   nullptr) != 1)
        return false;
    const std::unique_ptr<unsigned char, PemBytesFree> bytes(rawBytes);
    const std::unique_ptr<char, PemNameFree> name(rawName);
    // A PKCS#1 label carries the RSAPrivateKey directly. Only unencrypted PKCS#8 goes on to be
    // unwrapped, and every other label, encrypted ones included, gives false.
    if (std::string(name.get()) == PEM_STRING_RSA)
        return rsaKeyFieldsUsableOnCard(bytes.get(), length);
    if (std::string(name.get()) != PEM_STRING_PKCS8INF)
        return false;
    const unsigned char* at = bytes.get();
    const std::unique_ptr<PKCS8_PRIV_KEY_INFO, KeyInfoFree> info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &at, length));
    const ASN1_OBJECT* algorithm = nullptr;
    const unsigned char* key = nullptr;
    int keyLength = 0;
    // The PKCS#8 wrapper must use up every byte and name rsaEncryption before its inner key gets
    // the same field check as PKCS#1.
    return info && at == bytes.get() + length &&
           PKCS8_pkey_get0(&algorithm, &key, &keyLength, nullptr, info.get()) == 1 &&
           OBJ_obj2nid(algorithm) == NID_rsaEncryption && rsaKeyFieldsUsableOnCard(key, keyLength);
}

std::shared_ptr<const RsaKey> RsaKey::sharedFromPrivatePem(const std::string& pem)
{
    struct Known
    {
        std::string text;
        std::shared_ptr<const RsaKey> key;
    };
    // A few cards' keys: the holders of a test world, the keys of a card or two in readers.
    constexpr std::size_t kept = 16;
    static std::mutex guard;
    // Never freed: freed at exit, the keys could outlive OpenSSL's own clean-up.
    static auto& known = *new std::vector<Known>();

    // Empty text gives null before the lock is taken, as fromPrivatePem would refuse it anyway.
    if (pem.empty())
        return nullptr;
    // Under the lock. The latest found first, so that the oldest goes when the list is full. Found by the text
    // itself: a digest of it would cost the start its first fetch of a digest from OpenSSL, more than decoding.
    const auto knownKey = [&pem]() -> std::shared_ptr<const RsaKey>
    {
        const auto found =
            std::find_if(known.begin(), known.end(), [&pem](const Known& entry) { return entry.text == pem; });
        if (found == known.end())
            return nullptr;
        // Moves the entry found to the front and shifts those before it back by one. For example,
        // A B C with C found becomes C A B.
        std::rotate(known.begin(), found, found + 1);
        return known.front().key;
    };
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (auto key = knownKey())
            return key;
    }
    // Decoded outside the lock, so lookups from other threads do not wait behind a slow decode.
    RsaKey read = fromPrivatePem(pem);
    if (!read.valid())
        return nullptr;
    auto shared = std::make_shared<const RsaKey>(std::move(read));
    const std::lock_guard<std::mutex> lock(guard);
    // Another thread may have read the same text meanwhile: the same text still gives the same key.
    if (auto key = knownKey())
        return key;
    // When all 16 places are full, the last entry (the one found or added longest ago) is dropped.
    // Callers still holding its shared_ptr keep that key alive.
    if (known.size() == kept)
        known.pop_back();
    known.insert(known.begin(), Known { pem, shared });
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
    // The base id check admits only plain RSA keys. A key without d (public only) or with d equal
    // to zero gives an empty d and is refused.
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return false;
    const int bits = EVP_PKEY_get_bits(key);
    return bits >= 512 && bits <= 2048 && !numberParameter(key, OSSL_PKEY_PARAM_RSA_D, 0).empty();
}

int RsaKey::sizeInBytes() const
{
    // For RSA this is the modulus length in bytes, so a 2048-bit key gives 256. A null key gives
    // 0.
    return key == nullptr ? 0 : EVP_PKEY_get_size(key);
}

std::string RsaKey::privatePem() const
{
    BioPointer bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the private key is written unencrypted.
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
    // Padded to sizeInBytes(), so a modulus always has the key's full width; the exponent stays
    // minimal.
    return numberParameter(key, OSSL_PKEY_PARAM_RSA_N, sizeInBytes());
}

std::string RsaKey::publicExponent() const
{
    return numberParameter(key, OSSL_PKEY_PARAM_RSA_E, 0);
}

bool RsaKey::signRaw(const std::string& input, std::string& signature) const
{
    // No digest is set, so the input is padded exactly as given and the caller supplies any
    // DigestInfo. PKCS#1 v1.5 leaves room for at most the modulus size minus 11 bytes: 245 for a
    // 2048-bit key.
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
