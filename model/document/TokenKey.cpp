#include "model/document/TokenKey.h"

#include "model/base/keException.h"
#include "security/crypto/EncryptionAlgorithm.h"

namespace kvdoc
{
namespace
{
// Room for every credential this system uses, so appending never leaves an unwiped copy behind.
constexpr std::size_t credentialCapacity = 64;
} // namespace

TokenKey::TokenKey(const std::string& digest, kvinterfaces::EncryptionAlgorithm& contentCipher)
{
    SecretBytes credential;
    credential.bytes().reserve(credentialCapacity);
    if (contentCipher.getCredential(credential.bytes()) != 1)
        throw keSecurityBreach(604, "the cryptographic token '%s' is invalid - '%s'", contentCipher.getName().c_str(),
                               contentCipher.getLastError().c_str());

    plainKey.bytes().reserve(digest.size() + credential.bytes().size());
    plainKey.bytes().append(digest);
    plainKey.bytes().append(credential.bytes());
}

std::unique_ptr<EncryptedItem> TokenKey::encryptFor(kvinterfaces::EncryptionAlgorithm& readerCipher) const
{
    // The plaintext goes straight to the cipher: no plain "Key" item is ever made.
    auto key = std::make_unique<EncryptedItem>();
    key->setTag("Key");
    key->originalValueType = ValueType_Binary;
    encryptItemBytes(readerCipher, "Key", plainKey.bytes(), key->value);
    return key;
}
} // namespace kvdoc
