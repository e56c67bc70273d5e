/*
 * Wraps secrets with an RSA public key, and recovers blocks signed by its holder, through
 * OpenSSL's EVP_PKEY operations. Both constructors and setCredential take their keys from a
 * process-wide list of the eight most recently read PEM texts or certificates, so repeated bytes
 * yield another reference instead of a fresh decode. init opens a key context for one direction.
 * Each Update runs one RSA operation through the fixed work area and appends the result to the
 * output buffer, and finish hands the buffer over. The work area is wiped whenever an operation
 * closes.
 */
#include "security/crypto/RSAPub_Encryption.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "model/base/Banner.h"
#include "security/crypto/OpenSslErrorText.h"
#include "security/crypto/PublicKeyPem.h"
#include "security/crypto/SecureWipe.h"

namespace kvdoc
{
namespace
{
const char* const rsaAlgorithmName = "RSA_1024_PKCS1(pubK)";

bool isValidRange(const char* begin, const char* end)
{
    // Accepts an empty range, where begin equals end (both may be null), but refuses a null begin
    // with a non-null end.
    return begin <= end && (begin != nullptr || end == nullptr);
}

/**
    The keys of the last few PEM texts and certificates read, by their bytes,
    with the owner a certificate names: each document made wraps its key for
    the holder's key and the group's certificate, and decoding either again
    cost as much as the rest of a small document's making. A key is shared
    between the ciphers made from the same bytes: OpenSSL's keys may be used
    by many operations at once, and nothing here changes one.
*/
class RsaPubKnownKeys
{
public:
    /** The key read before from these bytes (another reference to it), and its owner; null when none. */
    openssl::KeyPtr find(const std::string& bytes, std::u16string& owner)
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto found =
            std::find_if(known.begin(), known.end(), [&bytes](const Known& entry) { return entry.bytes == bytes; });
        // A failed reference count is treated as a miss, so the caller decodes the bytes again.
        if (found == known.end() || EVP_PKEY_up_ref(found->key.get()) != 1)
            return nullptr;
        owner = found->owner;
        return openssl::KeyPtr(found->key.get());
    }

    void keep(const std::string& bytes, EVP_PKEY* key, const std::u16string& owner)
    {
        if (key == nullptr || EVP_PKEY_up_ref(key) != 1)
            return;
        // From here the entry's KeyPtr owns the added reference and releases it when the entry is
        // evicted.
        openssl::KeyPtr kept(key);
        const std::lock_guard<std::mutex> hold(lock);
        // The list runs newest first: at eight entries the oldest one, at the back, is dropped
        // before the new one goes in front.
        if (known.size() == most)
            known.pop_back();
        known.insert(known.begin(), Known { bytes, std::move(kept), owner });
    }

private:
    struct Known
    {
        std::string bytes;
        openssl::KeyPtr key;
        std::u16string owner;
    };
    static constexpr std::size_t most = 8;
    std::mutex lock;
    std::vector<Known> known;
};

RsaPubKnownKeys& rsaPubKnownKeys()
{
    // Never freed: freed at exit, the keys could outlive OpenSSL's own clean-up.
    static auto& keys = *new RsaPubKnownKeys();
    return keys;
}

/** readPublicKeyPem, a text read before taken from the known keys. */
openssl::KeyPtr rsaPubKeyOfPem(const std::string& pemText)
{
    std::u16string unused;
    if (openssl::KeyPtr key = rsaPubKnownKeys().find(pemText, unused))
        return key;
    openssl::KeyPtr key = readPublicKeyPem(pemText);
    // keep ignores a null key, so a failed read is not remembered and the library's error stays
    // queued for the caller.
    rsaPubKnownKeys().keep(pemText, key.get(), std::u16string());
    return key;
}
} // namespace

RSAPub_Encryption::RSAPub_Encryption(const std::u16string& owner, const std::string& pemPublicKey)
{
    ownerUID = owner;
    // An empty text is refused before any lookup; the key stays null and the recorded failure
    // makes every Init return 2.
    if (pemPublicKey.empty())
    {
        fail(" constructor failure - empty argument PEM public key", "");
        return;
    }
    key = rsaPubKeyOfPem(pemPublicKey);
    if (!key)
        fail(" constructor failure - null key - ", openSslErrorText());
}

RSAPub_Encryption::RSAPub_Encryption(const std::string& certificateDer)
{
    ownerUID.clear();
    if (certificateDer.empty())
    {
        fail(" constructor failure - empty argument certificate", "");
        return;
    }
    // A known certificate also restores its normalised owner, which skips both the parsing and the
    // common-name step.
    key = rsaPubKnownKeys().find(certificateDer, ownerUID);
    if (key)
        return;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(certificateDer.data());
    const long length = static_cast<long>(certificateDer.size());
    const openssl::CertificatePtr certificate(d2i_X509(nullptr, &cursor, length));
    if (certificate)
        key.reset(X509_get_pubkey(certificate.get()));

    char commonName[1000] = {};
    // Stays -1 when there is no key, which sends the check below to the failure branch.
    int commonNameLength = -1;
    if (key)
        commonNameLength = X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName,
                                                     commonName, sizeof(commonName));
    // X509_NAME_get_text_by_NID returns the name's length, or -1 when the subject has no common
    // name; an empty name also counts as a failure.
    if (certificate && key && commonNameLength > 0 && commonName[0] != '\0')
    {
        // The common name is the holder's banner text (ASCII); each byte
        // becomes one 16-bit unit.
        for (const char* c = commonName; *c != '\0'; ++c)
            ownerUID.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    }
    else
    {
        fail(" constructor failure - null key or CN - ", openSslErrorText());
    }
    // Normalised even after a failure, so the owner UID is then whatever normalising an empty id
    // gives.
    ownerUID = kvutils::normalizeUserId(ownerUID);
    // Only a certificate that yielded both a key and a name is remembered, together with its
    // normalised owner.
    if (certificate && key && commonNameLength > 0 && commonName[0] != '\0')
        rsaPubKnownKeys().keep(certificateDer, key.get(), ownerUID);
}

RSAPub_Encryption::~RSAPub_Encryption()
{
    secureWipe(workArea.data(), workArea.size());
}

std::string RSAPub_Encryption::getName() const
{
    return rsaAlgorithmName;
}

int RSAPub_Encryption::getBlockSize() const
{
    return blockSize;
}

void RSAPub_Encryption::fail(const std::string& suffix, const std::string& detail)
{
    lastError = rsaAlgorithmName + suffix + detail;
}

void RSAPub_Encryption::closeOperation()
{
    context.reset();
    // Recovered data passes through the work area.
    secureWipe(workArea.data(), workArea.size());
}

int RSAPub_Encryption::encryptInit()
{
    return init(Direction::encrypt);
}

int RSAPub_Encryption::decryptInit()
{
    return init(Direction::decrypt);
}

int RSAPub_Encryption::init(Direction direction)
{
    clearOutputBuffer();
    // The block size changes even when init then fails: decryptInit after a failed constructor
    // still makes getBlockSize return 128.
    blockSize = direction == Direction::encrypt ? encryptBlockSize : decryptBlockSize;
    // Closing first drops any operation left open, so a second Init without a Final restarts the
    // operation instead of nesting it.
    closeOperation();
    // Any earlier recorded failure, including one from a constructor or from setCredential, makes
    // every Init fail; every recorded message is longer than one character.
    if (lastError.size() > 1)
        return 2;

    openDirection = direction;
    context.reset(key ? EVP_PKEY_CTX_new(key.get(), nullptr) : nullptr);
    const int initialised = !context                          ? 0
                            : direction == Direction::encrypt ? EVP_PKEY_encrypt_init(context.get())
                                                              : EVP_PKEY_verify_recover_init(context.get());
    if (initialised != 1)
    {
        fail("  context init failure - ", openSslErrorText());
        closeOperation();
        return 2;
    }
    // RSA-1024 with PKCS#1 v1.5 padding is fixed by the document format and the card.
    if (EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
    {
        fail(" padding init failure - ", openSslErrorText());
        closeOperation();
        return 2;
    }
    return 1;
}

int RSAPub_Encryption::encryptUpdate(const char* begin, const char* end)
{
    // Encrypt takes 0 to 117 bytes: PKCS#1 v1.5 padding needs 11 of the 128 bytes of a 1024-bit
    // modulus, and 128 - 11 = 117.
    if (!isValidRange(begin, end) || end - begin > encryptBlockSize)
    {
        fail(" EncryptUpdate failure - ", "Input block size over " + std::to_string(encryptBlockSize) + " bytes");
        closeOperation();
        return 0;
    }
    // produced starts at the work area's capacity of 128 bytes, and the library lowers it to the
    // number of bytes written.
    std::size_t produced = workArea.size();
    // An Update without an open operation of the same direction fails and closes; encryptUpdate
    // after decryptInit is one example.
    if (!context || openDirection != Direction::encrypt ||
        EVP_PKEY_encrypt(context.get(), workArea.data(), &produced, reinterpret_cast<const unsigned char*>(begin),
                         static_cast<std::size_t>(end - begin)) != 1)
    {
        fail(" EncryptUpdate failure - ", openSslErrorText());
        closeOperation();
        return 0;
    }
    appendToOutputBuffer(workArea.data(), produced);
    return 1;
}

int RSAPub_Encryption::decryptUpdate(const char* begin, const char* end)
{
    // Decrypt takes exactly one 128-byte block; 127 or 129 bytes are refused.
    if (!isValidRange(begin, end) || end - begin != decryptBlockSize)
    {
        fail(" DecryptUpdate failure - ", "Input block size shall be " + std::to_string(decryptBlockSize) + " bytes");
        closeOperation();
        return 0;
    }
    std::size_t produced = workArea.size();
    if (!context || openDirection != Direction::decrypt ||
        EVP_PKEY_verify_recover(context.get(), workArea.data(), &produced,
                                reinterpret_cast<const unsigned char*>(begin), decryptBlockSize) != 1)
    {
        fail(" DecryptUpdate failure - ", openSslErrorText());
        closeOperation();
        return 0;
    }
    appendToOutputBuffer(workArea.data(), produced);
    // The recovered bytes are wiped at once; the whole area is wiped again when the operation
    // closes.
    secureWipe(workArea.data(), produced);
    return 1;
}

int RSAPub_Encryption::encryptFinal(std::string& out)
{
    return finish(out);
}

int RSAPub_Encryption::decryptFinal(std::string& out)
{
    return finish(out);
}

int RSAPub_Encryption::finish(std::string& out)
{
    // Returns 1 even with no open operation or after a failed Update; it only moves the output
    // buffer and closes.
    moveOutputBufferTo(out);
    closeOperation();
    return 1;
}

int RSAPub_Encryption::setCredential(const std::string& pemPublicKey)
{
    // An open context means an operation sits between Init and Final, and the key may not change
    // under it.
    if (context)
    {
        fail(" setCredential failure - cannot set credential between Init and Final", "");
        return 2;
    }
    key = rsaPubKeyOfPem(pemPublicKey);
    if (key)
        return 1;
    fail(" setCredential failure - null key - ", openSslErrorText());
    return 2;
}

int RSAPub_Encryption::getCredential(std::string& out)
{
    if (!key)
    {
        fail(" getCredential failure - null key!", "");
        return 2;
    }
    const std::string pem = writePublicKeyPem(key.get(), 2000);
    if (pem.empty())
    {
        fail(" getCredential failure - PEM export failure!", "");
        return 0;
    }
    out.append(pem);
    return 1;
}
} // namespace kvdoc
