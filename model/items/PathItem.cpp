/*
 * Stores a path item's value as a byte string: getValueBytes and setValueBytes copy it out and in
 * unchanged, stream input goes through readTextBytes, and the destructor wipes the bytes only when
 * they are decrypted plain text.
 */
#include "model/items/PathItem.h"

#include "model/items/StreamReading.h"
#include "security/crypto/SecureWipe.h"

namespace kvdoc
{
PathItem::PathItem() = default;

PathItem::PathItem(const std::string& tag, const std::string& initial) : AtomicItem(initial)
{
    setTag(tag);
}

PathItem::~PathItem()
{
    if (decryptedPlainText)
    {
        secureWipe(value);
    }
}

std::unique_ptr<Item> PathItem::clone() const
{
    return std::unique_ptr<Item>(new PathItem(*this));
}

std::size_t PathItem::valueBytesBound() const
{
    return value.size();
}

std::string PathItem::getValueBytes(const DocumentSchema*) const
{
    return value;
}

void PathItem::setValueBytes(const std::string& bytes)
{
    value = bytes;
}

void PathItem::setValueBytes(std::istream& stream, std::uint32_t length)
{
    std::string bytes;
    // Reading into a local first means a read that throws leaves the old value in place.
    readTextBytes(stream, length, bytes);
    value.swap(bytes);
}
} // namespace kvdoc
