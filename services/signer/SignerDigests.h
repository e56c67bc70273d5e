#pragma once

#include "model/items/CompositeItem.h"
#include "model/items/EncryptedItem.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace kvservice
{
/**
    The RIPEMD-160 digests of the signer service (20 bytes each). A digest
    that cannot be opened or completed raises keSystemError 307 naming
    itemName; hashing marks the items hashed, as the document model does.
*/

/** Over hashChild of each tag of parent, in order; an absent child adds nothing. */
std::string digestOfChildren(kvdoc::CompositeItem& parent, std::initializer_list<const char*> childTags,
                             const char* itemName);

/** The document link: the digest over the tree's "Doc%Content". */
std::string documentLinkOf(kvdoc::CompositeItem& tree);

/** Over the item's own value bytes (hashValue). */
std::string digestOfItem(kvdoc::Item& item, const char* itemName);

/** Over bytes. */
std::string digestOfBytes(const std::string& bytes, const char* itemName);

/** Over the plain bytes of an encrypted item, decrypted piece by piece: the plain text is never held whole. */
std::string digestOfDecrypted(const kvdoc::EncryptedItem& item, kvinterfaces::EncryptionAlgorithm& cipher,
                              const char* itemName);

/**
    The document link (over "Doc%Content") taken on a second thread while
    alongside runs on this one, so that two passes over a large content take
    the time of the longer one; then checkLink judges the link. A failure of
    alongside is thrown only after the link passed: the check comes first,
    as if alongside had run after it. alongside may read the tree's encrypted
    items but must change nothing in the tree.
*/
std::string documentLinkAlongside(kvdoc::CompositeItem& tree, const std::function<void()>& alongside,
                                  const std::function<void(const std::string& link)>& checkLink);

/**
    A RIPEMD-160 digest that keeps the result of its last successful final
    step, so that a digest the document model already took over a whole
    content is not taken a second time.
*/
class KeptDigest : public kvdoc::RIPEMD160_HashAlgorithm
{
public:
    int hashFinal(std::string& digest) override;

    /** The last result, or empty when the last final step failed or none ran. */
    const std::string& lastResult() const { return kept; }

private:
    std::string kept;
};
} // namespace kvservice
