/*
 * Encrypts and decrypts with AES-128-CBC through one OpenSSL cipher context, writing results into
 * the base class's output buffer. The constructor draws a random IV and key, and setCredential can
 * replace both while no operation is open. The public encrypt and decrypt methods only choose a
 * Direction, which selects the failure texts and the mode for the shared init, update and finish.
 * Any failure records lastError and closes the operation; because init refuses while an error is
 * recorded, one failure disables the object for good.
 */
#include "security/crypto/AES_Encryption.h"

#include <algorithm>
#include <cstring>

#include "model/base/keException.h"
#include "security/crypto/OpenSslErrorText.h"
#include "security/crypto/SecureRandom.h"
#include "security/crypto/SecureWipe.h"

namespace kvdoc
{
namespace
{
const char* const aesAlgorithmName = "AES_128_CBC";
} // namespace

// One failure suffix per step, so a single init, update and finish can serve both directions.
struct AES_Encryption::DirectionTexts
{
    const char* init;
    const char* keyInit;
    const char* update;
    const char* final;
};

const AES_Encryption::DirectionTexts& AES_Encryption::textsFor(Direction direction)
{
    static const DirectionTexts encryptTexts { " EncryptInit failure - ", " key+IV EncryptInit failure - ",
                                               " EncryptUpdate failure - ", " EncryptFinal failure - " };
    static const DirectionTexts decryptTexts { " DecryptInit failure - ", " key+IV DecryptInit failure - ",
                                               " DecryptUpdate failure - ", " DecryptFinal failure - " };
    return direction == Direction::encrypt ? encryptTexts : decryptTexts;
}

AES_Encryption::AES_Encryption()
{
    try
    {
        // IV is drawn first, then key; a failing fill throws keException, which is caught here so
        // that the constructor itself never throws.
        kvutils::secureRandomFill(iv.data(), static_cast<std::int32_t>(iv.size()));
        kvutils::secureRandomFill(key.data(), static_cast<std::int32_t>(key.size()));
    }
    catch (const keException& failure)
    {
        // Whatever the fill left behind must never serve as a key.
        secureWipe(iv.data(), iv.size());
        secureWipe(key.data(), key.size());
        // Recording the failure is what makes every later Init return 2.
        fail(" key+IV generate failure - ", failure.getMessage());
    }
}

AES_Encryption::~AES_Encryption()
{
    secureWipe(iv.data(), iv.size());
    secureWipe(key.data(), key.size());
    secureWipe(finalBlock.data(), finalBlock.size());
}

std::string AES_Encryption::getName() const
{
    return aesAlgorithmName;
}

int AES_Encryption::getBlockSize() const
{
    return blockSize;
}

std::size_t AES_Encryption::outputBound(std::size_t inputLength) const
{
    // An Update asks for one block of room beyond its input, a Final for one block.
    return inputLength + 2 * 16;
}

// Padding always adds one to sixteen bytes: 100 bytes give (6+1)*16 = 112, and 32 bytes give 48, a
// whole extra block.
std::size_t AES_Encryption::encryptedLength(std::size_t inputLength) const
{
    return (inputLength / 16 + 1) * 16;
}

int AES_Encryption::encryptInit()
{
    return init(Direction::encrypt);
}

int AES_Encryption::encryptUpdate(const char* begin, const char* end)
{
    return update(Direction::encrypt, begin, end);
}

int AES_Encryption::encryptFinal(std::string& out)
{
    return finish(Direction::encrypt, out);
}

int AES_Encryption::decryptInit()
{
    return init(Direction::decrypt);
}

int AES_Encryption::decryptUpdate(const char* begin, const char* end)
{
    return update(Direction::decrypt, begin, end);
}

int AES_Encryption::decryptFinal(std::string& out)
{
    return finish(Direction::decrypt, out);
}

void AES_Encryption::fail(const std::string& suffix, const std::string& detail)
{
    lastError = aesAlgorithmName + suffix + detail;
}

void AES_Encryption::closeOperation()
{
    // Without a context, later Updates and Finals find no open operation and return 2.
    context.reset();
    // In the decrypt direction the last block is plain text.
    secureWipe(finalBlock.data(), finalBlock.size());
}

int AES_Encryption::init(Direction direction)
{
    const DirectionTexts& texts = textsFor(direction);
    // The earlier output and context are dropped before the error check, so even a refused Init
    // leaves nothing open.
    clearOutputBuffer();
    closeOperation();
    // Any recorded failure longer than one character refuses the Init, including the constructor's
    // random-fill failure.
    if (lastError.size() > 1)
        return 2;

    openDirection = direction;
    // Tells the base class to wipe decrypted output before releasing its storage.
    outputIsPlainText = direction == Direction::decrypt;
    context.reset(EVP_CIPHER_CTX_new());
    const int encrypting = direction == Direction::encrypt ? 1 : 0;
    // AES-128-CBC with PKCS#7 padding is fixed by the document format.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, nullptr, nullptr, encrypting) != 1 ||
        EVP_CIPHER_CTX_get_key_length(context.get()) != 16 || EVP_CIPHER_CTX_get_iv_length(context.get()) != 16)
    {
        fail(texts.init, openSslErrorText());
        closeOperation();
        return 2;
    }
    EVP_CIPHER_CTX_set_padding(context.get(), 1);
    // Second step: key and IV are loaded into the prepared context for the same direction.
    if (EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), iv.data(), encrypting) != 1)
    {
        fail(texts.keyInit, openSslErrorText());
        closeOperation();
        return 2;
    }
    return 1;
}

int AES_Encryption::update(Direction direction, const char* begin, const char* end)
{
    const DirectionTexts& texts = textsFor(direction);
    // An Update in the direction not opened also closes the open operation, losing its context.
    if (!context || openDirection != direction)
    {
        fail(texts.update, "no operation open in this direction");
        closeOperation();
        return 2;
    }
    // Both pointers null passes and gives length 0, which returns 1 without touching the buffer.
    if (end < begin || (begin == nullptr && end != nullptr))
    {
        fail(texts.update, "Input range is invalid");
        closeOperation();
        return 0;
    }
    const std::ptrdiff_t length = end - begin;
    // More than 16384 bytes fails with 0 and closes the operation.
    if (length > blockSize)
    {
        fail(texts.update, "Input block size over " + std::to_string(blockSize) + " bytes");
        closeOperation();
        return 0;
    }
    if (length == 0)
        return 1;

    // The library writes straight into the output buffer: at most one block
    // more than it was given, since CBC holds back a partial block.
    const std::size_t room = static_cast<std::size_t>(length) + 16;
    // With 5 bytes held from an earlier Update and 100 new, encrypting yields 96 bytes. The room
    // is 116, so shortening by 20 keeps exactly what was written.
    unsigned char* target = extendOutputBuffer(room);
    int produced = 0;
    if (EVP_CipherUpdate(context.get(), target, &produced, reinterpret_cast<const unsigned char*>(begin),
                         static_cast<int>(length)) != 1)
    {
        // On failure the whole room is given back, wiped if it is plain text.
        shortenOutputBuffer(room);
        fail(texts.update, openSslErrorText());
        closeOperation();
        return 0;
    }
    shortenOutputBuffer(room - static_cast<std::size_t>(produced));
    return 1;
}

int AES_Encryption::finish(Direction direction, std::string& out)
{
    const DirectionTexts& texts = textsFor(direction);
    if (!context || openDirection != direction)
    {
        fail(texts.final, "no operation open in this direction");
        closeOperation();
        return 2;
    }
    int produced = 0;
    // Writes at most one block into the 32-byte finalBlock; in decryption a wrong padding makes it
    // fail, returning 0.
    if (EVP_CipherFinal_ex(context.get(), finalBlock.data(), &produced) != 1)
    {
        fail(texts.final, openSslErrorText());
        closeOperation();
        return 0;
    }
    appendToOutputBuffer(finalBlock.data(), static_cast<std::size_t>(produced));
    // out's earlier contents become the buffer's storage, and closeOperation then wipes
    // finalBlock.
    moveOutputBufferTo(out);
    closeOperation();
    return 1;
}

int AES_Encryption::setCredential(const std::string& credential)
{
    // An existing context means an operation is open between Init and Final.
    if (context)
    {
        fail(" setCredential failure - cannot set credential between Init and Final", "");
        return 2;
    }
    if (credential.size() != credentialLength)
    {
        fail(" setCredential failure - credit is not exactly 32 bytes long", "");
        return 2;
    }
    // The first 16 credential bytes become the IV and the next 16 the key.
    std::memcpy(iv.data(), credential.data(), iv.size());
    std::memcpy(key.data(), credential.data() + iv.size(), key.size());
    return 1;
}

int AES_Encryption::getCredential(std::string& out)
{
    // Not checked against an open operation; the raw IV and key are appended as they stand.
    out.append(reinterpret_cast<const char*>(iv.data()), iv.size());
    out.append(reinterpret_cast<const char*>(key.data()), key.size());
    return 1;
}
} // namespace kvdoc
