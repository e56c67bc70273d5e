#pragma once

#include "model/document/SecretBytes.h"
#include "model/items/CompositeItem.h"
#include "security/crypto/AES_Encryption.h"

#include <cstddef>
#include <memory>
#include <string>

namespace kvservice
{
/**
    The holder's token key, deciphered on the card: 52 bytes, the 20-byte
    document link (digest of the stored "Doc%Content"), then the content
    cipher's 32-byte credential (IV, then AES key). Held only for the
    operation that deciphered it and wiped when it goes.

    A key that cannot serve raises keSecurityBreach 605 "data '%s' detected
    invalid at security step '%s' - '%s'", the step being the caller's.
*/
class HolderTokenKey
{
public:
    static constexpr std::size_t documentLinkLength = 20;
    static constexpr std::size_t length = documentLinkLength + kvdoc::AES_Encryption::credentialLength;

    /**
        Deciphers the token's "Key" with the card cipher. A token without a
        "Key", or with one that is not encrypted, fails in the document model
        (keCorruptedDocument 112, keSecurityBreach 603) before the card is
        asked anything; card failures come from the cipher.
    */
    HolderTokenKey(kvdoc::CompositeItem& token, kvinterfaces::EncryptionAlgorithm& cardCipher);

    HolderTokenKey(const HolderTokenKey&) = delete;
    HolderTokenKey& operator=(const HolderTokenKey&) = delete;

    std::size_t size() const { return key.bytes().size(); }

    /** The first check of requireExactFor alone: exactly 52 bytes ("decrypted key", "bad length"). */
    void requireLength(const char* step) const;

    /**
        The checks before the key serves at all (reading, inviting, signing): exactly 52
        bytes ("decrypted key", "bad length"), then the document link equal
        to the one recalculated from the document ("document link",
        "recalculated value does not match with decrypted value").
    */
    void requireExactFor(const std::string& recalculatedDocumentLink, const char* step) const;

    /**
        A new content cipher holding bytes 20 to the end as its credential;
        a credential the cipher refuses fails with "decrypted key" and the
        cipher's last error, so nothing is ever encrypted under a key that
        is not the document's.
    */
    std::unique_ptr<kvdoc::AES_Encryption> contentCipher(const char* step) const;

private:
    kvdoc::SecretBytes key;
};
} // namespace kvservice
