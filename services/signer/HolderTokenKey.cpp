/*
 * Keeps the deciphered token key in wiped storage and checks it before use. requireExactFor checks
 * the length and the leading document link. contentCipher builds an AES cipher from the bytes
 * after the link. Every refusal is raised through raiseInvalid as keSecurityBreach 605.
 */
#include "services/signer/HolderTokenKey.h"

#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "services/signer/SignerMessages.h"

namespace kvservice
{
namespace
{
[[noreturn]] void raiseInvalid(const char* data, const char* step, const char* reason)
{
    throw kvdoc::keSecurityBreach(605, signermessages::invalidTokenData, data, step, reason);
}
} // namespace

HolderTokenKey::HolderTokenKey(kvdoc::CompositeItem& token, kvinterfaces::EncryptionAlgorithm& cardCipher)
{
    // The plain item wipes itself when it goes; only this holder keeps the bytes.
    std::shared_ptr<kvdoc::BinaryItem> plain = token.getDecrypted(cardCipher, "Key");
    // Reserving first lets append fill one allocation, so no smaller buffer is reallocated away
    // with part of the key in it.
    key.bytes().reserve(plain->value.size());
    key.bytes().append(plain->value);
}

void HolderTokenKey::requireLength(const char* step) const
{
    if (key.bytes().size() != length)
        raiseInvalid("decrypted key", step, "bad length");
}

void HolderTokenKey::requireExactFor(const std::string& recalculatedDocumentLink, const char* step) const
{
    requireLength(step);
    // The first 20 bytes are compared with the whole link, so a link of any other length never
    // matches.
    if (key.bytes().compare(0, documentLinkLength, recalculatedDocumentLink) != 0)
        raiseInvalid("document link", step, "recalculated value does not match with decrypted value");
}

std::unique_ptr<kvdoc::AES_Encryption> HolderTokenKey::contentCipher(const char* step) const
{
    // Only the 20-byte prefix is required here. A 52-byte key gives a 32-byte credential from
    // offset 20; any other length reaches setCredential as it is.
    if (key.bytes().size() < documentLinkLength)
        raiseInvalid("decrypted key", step, "bad length");
    kvdoc::SecretBytes credential;
    credential.bytes().assign(key.bytes(), documentLinkLength, std::string::npos);
    auto cipher = std::make_unique<kvdoc::AES_Encryption>();
    if (cipher->setCredential(credential.bytes()) != 1)
        raiseInvalid("decrypted key", step, cipher->getLastError().c_str());
    return cipher;
}
} // namespace kvservice
