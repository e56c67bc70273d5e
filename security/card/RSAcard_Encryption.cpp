/*
 * Signs and deciphers with the RSA private key held on the card, through the shared CardManager. A
 * caller runs encryptInit or decryptInit, which checks the manager, the card status and the
 * holder's verification and sets the block size. Then one update per block follows, each sending
 * one security operation to the card and appending its answer to the output buffer. The matching
 * Final then moves the buffer out, wipes the last answer and resets the block size. Calls return 1
 * on success and 0 or 2 otherwise, with the reason in lastError. getCredential reads the card's
 * public key, and getOwnerUID reads the records' user id.
 */
#include "security/card/RSAcard_Encryption.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "model/base/Utf8Codec.h"
#include "security/card/CardApdu.h"
#include "security/card/CardFiles.h"
#include "security/crypto/SecureWipe.h"

namespace kvcard
{
namespace
{
const char* const cipherName = "ONCARD_RSA_1024_PKCS1";
constexpr std::uint32_t responseAreaSize = 5000;

/** A response area that forgets what it held: deciphered token keys pass through it. */
class WipedArea
{
public:
    explicit WipedArea(std::size_t size) : bytes(size) {}
    ~WipedArea() { kvdoc::secureWipe(bytes.data(), bytes.size()); }
    WipedArea(const WipedArea&) = delete;
    WipedArea& operator=(const WipedArea&) = delete;
    std::uint8_t* data() { return bytes.data(); }

private:
    std::vector<std::uint8_t> bytes;
};
} // namespace

RSAcard_Encryption::RSAcard_Encryption(std::shared_ptr<CardManager> manager) : cardManager(std::move(manager)) {}

RSAcard_Encryption::~RSAcard_Encryption()
{
    // The last card answer is wiped when the cipher goes, as it is before each update's answer and
    // in finish.
    kvdoc::secureWipe(response);
}

std::string RSAcard_Encryption::getName() const
{
    return cipherName;
}

int RSAcard_Encryption::getBlockSize() const
{
    return blockSize;
}

void RSAcard_Encryption::fail(const std::string& suffix, const std::string& detail)
{
    lastError = getName() + suffix + detail;
}

int RSAcard_Encryption::init(int newBlockSize, const char* operation)
{
    // The block size and the cleared output are set before any check.
    blockSize = newBlockSize;
    clearOutputBuffer();
    const std::string prefix = std::string(" ") + operation;
    if (!cardManager)
    {
        fail(prefix + " - Card Manager not initialized");
        return 2;
    }
    const std::int32_t status = cardManager->cardStatus;
    if (status != cardInitialised && status != cardValid)
    {
        fail(prefix + " - no valid kavro smart card");
        return 2;
    }
    if (cardManager->identificationState != holderVerified)
    {
        fail(prefix + " - security context not set");
        return 2;
    }
    return 1;
}

int RSAcard_Encryption::update(Direction direction, const char* begin, const char* end)
{
    const std::string word = direction == Direction::sign ? " encryptUpdate" : " decryptUpdate";
    if (blockSize <= 0)
    {
        fail(word + " - missing Init()");
        return 2;
    }
    if (!cardManager)
    {
        // An Init refused for want of a manager still opens the block size.
        fail(word + " card error - ", "Card Manager not initialized");
        return 0;
    }

    // The whole exchange holds the manager's card lock, so no other kit call lands between
    // selecting the key and collecting its answer.
    const auto lock = cardManager->lockCard();
    const da3ZaroCard card = cardManager->card;
    const std::string cardError = word + " card error - ";
    // Reselects 3F00 and the records directory and checks the private key reference before every
    // operation.
    if (!selectCardFile(card, masterFileId) || !selectCardFile(card, recordsDirectoryId) ||
        da3Zaro_CheckKey(card, privateKeyReference) != DA3ZARO_OK)
    {
        fail(cardError, cardManager->getLastResponseText());
        return 0;
    }

    WipedArea area(responseAreaSize);
    std::uint32_t length = responseAreaSize;
    // Any answer to the status command other than apduAnsweredOk is reported as security not
    // satisfied.
    if (transmitApdu(card, area.data(), length, verifyStatusCommand) != apduAnsweredOk)
    {
        fail(word + " security not satisfied - ", cardManager->getLastResponseText());
        return 0;
    }

    // encryptUpdate signs with the card key and decryptUpdate deciphers; both use RSA PKCS#1 with
    // the same key reference.
    const bool signing = direction == Direction::sign;
    const auto input = reinterpret_cast<const std::uint8_t*>(begin);
    const auto inputLength = static_cast<std::uint32_t>(end - begin);
    if (da3Zaro_ManageSecurityEnvironment(card, signing ? DA3ZARO_MSE_SIGNATURE : DA3ZARO_MSE_DECIPHERMENT,
                                          DA3ZARO_ALGORITHM_RSA_PKCS1, privateKeyReference) != DA3ZARO_OK ||
        da3Zaro_PerformSecurityOperation(card, signing ? DA3ZARO_PSO_COMPUTE_SIGNATURE : DA3ZARO_PSO_DECIPHER, input,
                                         inputLength) != DA3ZARO_OK)
    {
        fail(cardError, cardManager->getLastResponseText());
        return 0;
    }

    length = responseAreaSize;
    if (da3Zaro_GetResponseData(card, area.data(), &length) != DA3ZARO_OK)
    {
        fail(cardError, cardManager->getLastResponseText());
        return 0;
    }
    // An empty answer counts as a failure even though every call succeeded.
    if (length == 0)
    {
        fail(word + " card SDK error - ", cardManager->getLastResponseText());
        return 0;
    }
    // The previous answer is wiped before it is replaced; each successful update appends one
    // answer to the output.
    kvdoc::secureWipe(response);
    response.assign(reinterpret_cast<const char*>(area.data()), length);
    appendToOutputBuffer(area.data(), length);
    return 1;
}

int RSAcard_Encryption::finish(std::string& out)
{
    moveOutputBufferTo(out);
    kvdoc::secureWipe(response);
    // A zero block size makes the next update fail with missing Init().
    blockSize = 0;
    return 1;
}

int RSAcard_Encryption::encryptInit()
{
    return init(encryptBlockSize, "encryptInit");
}

int RSAcard_Encryption::encryptUpdate(const char* begin, const char* end)
{
    return update(Direction::sign, begin, end);
}

int RSAcard_Encryption::encryptFinal(std::string& out)
{
    return finish(out);
}

int RSAcard_Encryption::decryptInit()
{
    return init(decryptBlockSize, "decryptInit");
}

int RSAcard_Encryption::decryptUpdate(const char* begin, const char* end)
{
    return update(Direction::decipher, begin, end);
}

int RSAcard_Encryption::decryptFinal(std::string& out)
{
    return finish(out);
}

int RSAcard_Encryption::setCredential(const std::string& /*credential*/)
{
    fail(" setCredential failure - Operation not allowed with private keys!");
    return 2;
}

int RSAcard_Encryption::getCredential(std::string& out)
{
    if (!cardManager)
    {
        fail(" getCredential failure - no card manager!");
        return 2;
    }
    // Refused while the holder is verified; the public key is read only outside a verified
    // session.
    if (cardManager->identificationState == holderVerified)
    {
        fail(" getCredential failure - operation not allowed before finalizing encryptions/decryptions");
        return 0;
    }
    // readPublicKeyPem takes the recursive lock again, which the same thread may do.
    const auto lock = cardManager->lockCard();
    std::string pem;
    if (cardManager->readPublicKeyPem(pem) != readSuccess)
    {
        fail(" getCredential failure - public key not read - ", cardManager->getLastResponseText());
        return 0;
    }
    out = pem;
    return 1;
}

void RSAcard_Encryption::setOwnerUID(const std::u16string& /*ownerUID*/)
{
    fail(" setOwnerUID failure - operation not allowed on a physical token");
}

std::u16string RSAcard_Encryption::getOwnerUID() const
{
    // Without a manager, or when the card's user id is not UTF-8, the stored ownerUID is returned.
    if (!cardManager)
        return ownerUID;
    try
    {
        return kvutils::fromUtf8(cardManager->getUserId());
    }
    catch (const std::range_error&)
    {
        // Record bytes that are not UTF-8 name nobody; the cipher never throws.
        return ownerUID;
    }
}
} // namespace kvcard
