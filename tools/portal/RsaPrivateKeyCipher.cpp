/*
 * Wraps an RSA private key held in memory in the EncryptionAlgorithm Init, Update and Final
 * protocol. init picks a direction and clears the output buffer. Each Update signs or decrypts one
 * block and appends the result to that buffer, and Final moves the buffer out and closes the
 * direction. Calls return 1 on success, 2 when made in the wrong state or without a key, and 0
 * when a block fails, which also closes the operation. Errors are stored in lastError, prefixed
 * with the cipher name.
 */
#include "tools/portal/RsaPrivateKeyCipher.h"

#include "security/crypto/SecureWipe.h"

namespace kvportal
{
namespace
{
const char* const cipherName = "RSA_1024_PKCS1(privK)";

// Accepts empty ranges, including two null pointers, and rejects a reversed range or a null begin
// paired with a non-null end.
bool isValidRange(const char* begin, const char* end)
{
    return begin <= end && (begin != nullptr || end == nullptr);
}
} // namespace

RsaPrivateKeyCipher::RsaPrivateKeyCipher(const std::u16string& owner, const std::string& privateKeyPem)
{
    ownerUID = owner;
    // A bad PEM only records an error: the object is built without a key, so every later Init
    // returns 2.
    if (setCredential(privateKeyPem) != 1)
        fail(" constructor failure - no RSA private key in the PEM text");
}

RsaPrivateKeyCipher::~RsaPrivateKeyCipher() = default;

std::string RsaPrivateKeyCipher::getName() const
{
    return cipherName;
}

int RsaPrivateKeyCipher::getBlockSize() const
{
    return blockSize;
}

void RsaPrivateKeyCipher::fail(const std::string& detail)
{
    lastError = cipherName + detail;
}

int RsaPrivateKeyCipher::init(Direction direction)
{
    clearOutputBuffer();
    // The block size follows the requested direction even when the key is missing.
    blockSize = direction == Direction::sign ? encryptBlockSize : decryptBlockSize;
    // Closed before the key check, so a failed Init leaves no operation open.
    open = Direction::none;
    if (!key.valid())
    {
        fail(" init failure - no key");
        return 2;
    }
    open = direction;
    return 1;
}

int RsaPrivateKeyCipher::encryptInit()
{
    return init(Direction::sign);
}

int RsaPrivateKeyCipher::decryptInit()
{
    return init(Direction::decrypt);
}

int RsaPrivateKeyCipher::encryptUpdate(const char* begin, const char* end)
{
    if (open != Direction::sign)
    {
        fail(" EncryptUpdate failure - no open encryption");
        return 2;
    }
    std::string signature;
    // Up to 117 bytes are signed in one go, and each successful Update appends one signature to
    // the output.
    if (!isValidRange(begin, end) || end - begin > encryptBlockSize ||
        !key.signRaw(std::string(begin, static_cast<std::size_t>(end - begin)), signature))
    {
        fail(" EncryptUpdate failure - the block cannot be signed");
        open = Direction::none;
        return 0;
    }
    appendToOutputBuffer(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
    return 1;
}

int RsaPrivateKeyCipher::decryptUpdate(const char* begin, const char* end)
{
    if (open != Direction::decrypt)
    {
        fail(" DecryptUpdate failure - no open decryption");
        return 2;
    }
    std::string plain;
    // Decryption takes exactly one 128-byte block per Update.
    const bool done = isValidRange(begin, end) && end - begin == decryptBlockSize &&
                      key.decrypt(std::string(begin, static_cast<std::size_t>(end - begin)), plain);
    if (!done)
    {
        // Any partial plaintext is wiped before failing, and on success it is wiped again after
        // the copy, so no recovered bytes stay in this local.
        kvdoc::secureWipe(plain);
        fail(" DecryptUpdate failure - the block cannot be deciphered");
        open = Direction::none;
        return 0;
    }
    appendToOutputBuffer(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    kvdoc::secureWipe(plain);
    return 1;
}

int RsaPrivateKeyCipher::finish(Direction direction, std::string& out)
{
    if (open != direction)
    {
        fail(" Final failure - no open operation");
        return 2;
    }
    moveOutputBufferTo(out);
    open = Direction::none;
    return 1;
}

int RsaPrivateKeyCipher::encryptFinal(std::string& out)
{
    return finish(Direction::sign, out);
}

int RsaPrivateKeyCipher::decryptFinal(std::string& out)
{
    return finish(Direction::decrypt, out);
}

int RsaPrivateKeyCipher::setCredential(const std::string& privateKeyPem)
{
    // Changing the key between Init and Final is refused.
    if (open != Direction::none)
    {
        fail(" setCredential failure - cannot set credential between Init and Final");
        return 2;
    }
    kvcardkit::RsaKey read = kvcardkit::RsaKey::fromPrivatePem(privateKeyPem);
    // An unreadable PEM keeps the previous key and sets no error; the constructor records the
    // failure itself.
    if (!read.valid())
        return 2;
    key = std::move(read);
    // A key that loads clears any earlier error, including the constructor's.
    lastError.clear();
    return 1;
}

int RsaPrivateKeyCipher::getCredential(std::string& out)
{
    // Only the public half of the key is ever handed out.
    const std::string pem = key.valid() ? key.publicPem() : std::string();
    if (pem.empty())
    {
        fail(" getCredential failure - no key");
        return 2;
    }
    out.append(pem);
    return 1;
}
} // namespace kvportal
