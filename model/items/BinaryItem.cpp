#include "model/items/BinaryItem.h"

#include "model/base/keException.h"
#include "model/items/EncryptedItem.h"
#include "model/items/StreamReading.h"
#include "security/crypto/SecureWipe.h"

namespace kvdoc
{
BinaryItem::BinaryItem() = default;

BinaryItem::BinaryItem(const std::string& tag, const char* data, std::int32_t length, int byteRepresentation)
    : AtomicItem(length > 0 && data != nullptr ? std::string(data, static_cast<std::size_t>(length)) : std::string())
{
    setTag(tag);
    representation = byteRepresentation;
}

BinaryItem::BinaryItem(const std::string& tag, const std::string& initial, int byteRepresentation) : AtomicItem(initial)
{
    setTag(tag);
    representation = byteRepresentation;
}

BinaryItem::~BinaryItem()
{
    if (decryptedPlainText)
    {
        secureWipe(value);
    }
}

std::unique_ptr<Item> BinaryItem::clone() const
{
    return std::unique_ptr<Item>(new BinaryItem(*this));
}

std::size_t BinaryItem::valueBytesBound() const
{
    return value.size();
}

std::string BinaryItem::getValueBytes(const DocumentSchema*) const
{
    return value;
}

void BinaryItem::appendValueBytes(std::string& out, const DocumentSchema*) const
{
    out += value;
}

void BinaryItem::setValueBytes(const std::string& bytes)
{
    value = bytes;
}

void BinaryItem::setValueBytes(std::istream& stream, std::uint32_t length)
{
    std::string bytes;
    const std::uint32_t got = readBoundedBytes(stream, length, bytes);
    if (got < length)
    {
        throw keCorruptedDocument(102, "unable to read all '%u'bytes from the input stream; got only '%u' bytes",
                                  length, got);
    }
    value.swap(bytes);
}

std::string BinaryItem::encryptValue(kvinterfaces::EncryptionAlgorithm& cipher) const
{
    std::string out;
    encryptItemBytes(cipher, tag, value, out);
    return out;
}
} // namespace kvdoc
