#include "model/items/TextItem.h"

#include "model/base/Utf8Codec.h"
#include "model/items/StreamReading.h"
#include "security/crypto/SecureWipe.h"

#include <cstring>

namespace kvdoc
{
namespace
{
/** One converter per thread: each conversion starts from the initial state, and a locale is costly to build. */
kvutils::wstring_convert& converter()
{
    thread_local kvutils::wstring_convert perThread;
    return perThread;
}
} // namespace

TextItem::TextItem() = default;

TextItem::TextItem(const std::string& tag, const std::u16string& initial) : AtomicItem(initial)
{
    setTag(tag);
}

TextItem::TextItem(const std::string& tag, const std::string& utf8Text)
{
    setTag(tag);
    value = converter().from_bytes(utf8Text.c_str());
}

TextItem::~TextItem()
{
    if (decryptedPlainText && !value.empty())
    {
        secureWipe(&value[0], value.size() * sizeof(char16_t));
    }
}

std::unique_ptr<Item> TextItem::clone() const
{
    return std::unique_ptr<Item>(new TextItem(*this));
}

std::size_t TextItem::valueBytesBound() const
{
    // Each 16-bit unit takes at most three UTF-8 bytes.
    return 3 * value.size();
}

std::string TextItem::getValueBytes(const DocumentSchema*) const
{
    return converter().to_bytes(value);
}

void TextItem::appendValueBytes(std::string& out, const DocumentSchema*) const
{
    kvutils::appendUtf8(out, value);
}

void TextItem::setValueBytes(const std::string& bytes)
{
    value = converter().from_bytes(bytes);
}

void TextItem::setValueBytes(std::istream& stream, std::uint32_t length)
{
    std::string bytes;
    readTextBytes(stream, length, bytes);
    // The bytes may be plain text of a decrypted part.
    try
    {
        setValueBytes(bytes);
    }
    catch (...)
    {
        secureWipe(bytes);
        throw;
    }
    secureWipe(bytes);
    // An overlong form can still decode to U+0000, which this form could
    // never give back: the text ends there too, so it reads as it writes.
    const std::size_t zeroUnit = value.find(u'\0');
    if (zeroUnit != std::u16string::npos)
    {
        value.resize(zeroUnit);
    }
}
} // namespace kvdoc
