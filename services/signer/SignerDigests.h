#pragma once

#include "model/items/CompositeItem.h"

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

/** Over the item's own value bytes (hashValue). */
std::string digestOfItem(kvdoc::Item& item, const char* itemName);

/** Over bytes. */
std::string digestOfBytes(const std::string& bytes, const char* itemName);
} // namespace kvservice
