#include "model/items/IntegerItem.h"

#include "model/base/keException.h"
#include "model/items/StreamReading.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace kvdoc
{
namespace
{
/**
    Digits accumulate in 64 bits and stop at the 32-bit bounds, so a number
    outside the range saturates instead of overflowing.
*/
class DecimalAccumulator
{
public:
    /** Takes one byte at the given index; false when it is not allowed there. */
    bool take(char character, std::size_t index)
    {
        if (character == '-' && index == 0)
        {
            negative = true;
            return true;
        }
        if (character < '0' || character > '9')
        {
            return false;
        }
        magnitude = std::min(magnitude * 10 + (character - '0'), limit);
        return true;
    }

    std::int32_t value() const
    {
        if (negative)
        {
            return static_cast<std::int32_t>(-magnitude);
        }
        return static_cast<std::int32_t>(std::min<std::int64_t>(magnitude, std::numeric_limits<std::int32_t>::max()));
    }

private:
    // 2^31: the magnitude of the lowest value, one more than the highest.
    static constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    bool negative = false;
};
} // namespace

IntegerItem::IntegerItem() = default;

IntegerItem::IntegerItem(const std::string& tag, std::int32_t initial) : AtomicItem(initial)
{
    setTag(tag);
}

std::unique_ptr<Item> IntegerItem::clone() const
{
    return std::unique_ptr<Item>(new IntegerItem(*this));
}

std::string IntegerItem::getValueBytes(const DocumentSchema*) const
{
    return std::to_string(value);
}

void IntegerItem::appendValueBytes(std::string& out, const DocumentSchema*) const
{
    // What std::to_string gives, without a string of its own.
    char digits[12];
    out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

void IntegerItem::setValueBytes(const std::string& bytes)
{
    value = 0;
    DecimalAccumulator accumulator;
    for (std::size_t index = 0; index < bytes.size(); ++index)
    {
        if (!accumulator.take(bytes[index], index))
        {
            throw keCorruptedDocument(103, "at IntegerItem '%s' expected numerical value but got[%s]", tag.c_str(),
                                      bytes.c_str());
        }
    }
    value = accumulator.value();
}

void IntegerItem::setValueBytes(std::istream& stream, std::uint32_t length)
{
    value = 0;
    if (length == 0)
    {
        return;
    }
    std::streambuf* buffer = stream.rdbuf();
    DecimalAccumulator accumulator;
    for (std::uint32_t index = 0; index < length; ++index)
    {
        const int next = buffer != nullptr ? buffer->sbumpc() : std::char_traits<char>::eof();
        if (next == std::char_traits<char>::eof())
        {
            // A number cut short is a document cut short.
            stream.setstate(std::ios_base::eofbit);
            throw keCorruptedDocument(102, "unable to read all '%u'bytes from the input stream; got only '%u' bytes",
                                      length, index);
        }
        const char character = static_cast<char>(next);
        if (!accumulator.take(character, index))
        {
            throw keCorruptedDocument(104, "at IntegerItem '%s' expected numerical value but got[%c] inside value",
                                      tag.c_str(), character);
        }
        value = accumulator.value();
    }
}
} // namespace kvdoc
