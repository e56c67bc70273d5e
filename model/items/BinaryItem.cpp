#include "model/items/BinaryItem.h"

#include "model/base/keException.h"
#include "model/items/ByteViewStreamBuffer.h"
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

BinaryItem::BinaryItem(const BinaryItem& other) : AtomicItem(other)
{
    if (other.viewsLentBytes())
        value.assign(other.lent.data(), other.lent.size());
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
    return valueView().size();
}

bool BinaryItem::viewHeldValue(std::string_view& bytes) const noexcept
{
    bytes = valueView();
    return true;
}

std::string BinaryItem::getValueBytes(const DocumentSchema*) const
{
    return std::string(valueView());
}

void BinaryItem::appendValueBytes(std::string& out, const DocumentSchema*) const
{
    out += valueView();
}

void BinaryItem::viewBytes(std::string_view bytes)
{
    std::string().swap(value);
    lent = bytes;
}

std::string& BinaryItem::ownValue()
{
    if (viewsLentBytes())
    {
        value.assign(lent.data(), lent.size());
        lent = std::string_view();
    }
    return value;
}

void BinaryItem::setValueBytes(const std::string& bytes)
{
    value = bytes;
    lent = std::string_view();
}

void BinaryItem::setValueBytes(std::istream& stream, std::uint32_t length)
{
    auto* view = dynamic_cast<ByteViewStreamBuffer*>(stream.rdbuf());
    if (view != nullptr && view->lendsBytes() && length >= smallestLentValue)
    {
        const char* data = nullptr;
        const std::size_t got = view->takeView(data, length);
        if (got < length)
        {
            stream.setstate(std::ios_base::eofbit);
            throw keCorruptedDocument(102, "unable to read all '%u'bytes from the input stream; got only '%u' bytes",
                                      length, static_cast<std::uint32_t>(got));
        }
        std::string().swap(value);
        lent = std::string_view(data, got);
        return;
    }
    std::string bytes;
    const std::uint32_t got = readBoundedBytes(stream, length, bytes);
    if (got < length)
    {
        throw keCorruptedDocument(102, "unable to read all '%u'bytes from the input stream; got only '%u' bytes",
                                  length, got);
    }
    value.swap(bytes);
    lent = std::string_view();
}

std::string BinaryItem::encryptValue(kvinterfaces::EncryptionAlgorithm& cipher) const
{
    std::string out;
    encryptItemBytes(cipher, tag, valueView(), out);
    return out;
}
} // namespace kvdoc
