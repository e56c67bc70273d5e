// The digest and encryption operations of CompositeItem on one child.
#include "model/items/CompositeItem.h"

#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/ItemReader.h"
#include "security/crypto/EncryptionAlgorithm.h"
#include "security/crypto/SecureWipe.h"

namespace kvdoc
{
namespace
{
/** The child at position as an encrypted item; keSecurityBreach 603 when it is not one. */
const EncryptedItem& encryptedChild(ChildPosition position, kvinterfaces::EncryptionAlgorithm& cipher)
{
    // Both the marker and the dynamic type must say encrypted; if either disagrees, 603 is raised
    // naming the cipher.
    const Item& child = *position->second;
    const auto* encrypted = dynamic_cast<const EncryptedItem*>(&child);
    if (child.marker != ItemMarker_Encrypted || encrypted == nullptr)
    {
        const std::string reason = "the original element [" + child.getTag() + "] is not encrypted";
        throw keSecurityBreach(603, "decryption operation '%s' failure - '%s'", cipher.getName().c_str(),
                               reason.c_str());
    }
    return *encrypted;
}
} // namespace

// A missing tag does nothing, unlike encryptChild and decryptChild, which raise 112.
void CompositeItem::hashChild(kvinterfaces::HashAlgorithm& digest, const std::string& childTag)
{
    auto found = children.lower_bound(childTag);
    if (found != children.end() && found->first == childTag)
    {
        found->second->hashValue(digest);
    }
}

void CompositeItem::encryptChild(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& childTag)
{
    // A missing child raises 112 before the marker is checked, so 602 only concerns an existing
    // child.
    const ChildPosition position = firstWithTagOrFail(childTag);
    const Item& child = *position->second;
    if (child.marker == ItemMarker_Encrypted)
    {
        const std::string reason = "the element [" + child.getTag() + "] is already encrypted";
        throw keSecurityBreach(602, "encryption operation '%s' failure - '%s'", cipher.getName().c_str(),
                               reason.c_str());
    }
    // The encrypted item is built from the child before replaceChild runs, so a cipher exception
    // leaves the original child in place.
    replaceChild(position, std::make_unique<EncryptedItem>(child, cipher));
}

void CompositeItem::decryptChild(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& childTag)
{
    const ChildPosition position = firstWithTagOrFail(childTag);
    const EncryptedItem& encrypted = encryptedChild(position, cipher);
    // An encrypted item reports the kind of the value it hides, which selects how the plain item
    // is rebuilt.
    const int originalType = encrypted.valueType();

    std::unique_ptr<Item> plainItem;
    if (originalType == ValueType_Binary)
    {
        // Binary values are decrypted straight into a binary item, without a parse step.
        plainItem = encrypted.decryptToBinary(cipher);
    }
    else
    {
        plainItem = createPlainItem(originalType);
        if (!plainItem)
        {
            throw keSecurityBreach(605, "data '%s' detected invalid at security step '%s' - '%s'",
                                   encrypted.getTag().c_str(), "decryption", "unidentified original ValueType");
        }
        plainItem->setTag(encrypted.getTag());
        // Marked before it holds anything, so that a failed read still wipes it.
        plainItem->markDecryptedPlainText();
        std::string plainBytes = encrypted.decryptValue(cipher);
        try
        {
            // A parse failure rethrows only after the plaintext buffer is wiped, so the decrypted
            // bytes are cleared on both paths.
            plainItem->setValueBytes(plainBytes);
        }
        catch (...)
        {
            secureWipe(plainBytes);
            throw;
        }
        secureWipe(plainBytes);
        // A composite's children exist only now.
        plainItem->markDecryptedPlainText();
    }
    replaceChild(position, std::move(plainItem));
}

std::shared_ptr<BinaryItem> CompositeItem::getDecrypted(kvinterfaces::EncryptionAlgorithm& cipher,
                                                        const std::string& childTag)
{
    const ChildPosition position = firstWithTagOrFail(childTag);
    // The shared pointer adopts the item that decryptToBinary creates; the encrypted child is left
    // as it was.
    return std::shared_ptr<BinaryItem>(encryptedChild(position, cipher).decryptToBinary(cipher));
}
} // namespace kvdoc
