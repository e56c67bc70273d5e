#pragma once

#include "model/document/SecretBytes.h"
#include "model/items/EncryptedItem.h"

#include <memory>
#include <string>

namespace kvinterfaces
{
class EncryptionAlgorithm;
}

namespace kvdoc
{
/**
    The plaintext that every token's "Key" encrypts: the 20-byte digest of
    the encrypted "Doc%Content", then the content cipher's credential (IV,
    then key): 52 bytes for RIPEMD-160 and AES-128-CBC. Held only for one
    operation and wiped when it ends.
*/
class TokenKey
{
public:
    /** Reads the content cipher's credential; a refusal raises keSecurityBreach 604. */
    TokenKey(const std::string& digest, kvinterfaces::EncryptionAlgorithm& contentCipher);

    /** A token's "Key": this plaintext encrypted for one reader (keSystemError 303-305 from the cipher). */
    std::unique_ptr<EncryptedItem> encryptFor(kvinterfaces::EncryptionAlgorithm& readerCipher) const;

    const std::string& bytes() const { return plainKey.bytes(); }

private:
    SecretBytes plainKey;
};
} // namespace kvdoc
