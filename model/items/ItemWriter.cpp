#include "model/items/ItemWriter.h"

#include "model/base/LargeBuffer.h"
#include "model/base/keException.h"
#include "model/items/PlainTextUse.h"
#include "model/items/ValueEncoding.h"
#include "model/items/WritePlan.h"
#include "security/crypto/UnfilledGrowth.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace kvdoc
{
namespace
{
void raiseUnknownRepresentation(int representation)
{
    const std::string letter = std::string("ByteRepresentation::=") + static_cast<char>(representation);
    throw keSystemError(301,
                        "item with Tag '%s' of class '%s' is missing an implementation for the member "
                        "function '%s(%s)'",
                        "TARNIL", "Tarnil", "binarySerializerOut", letter.c_str());
}

std::size_t decimalDigits(std::size_t number)
{
    std::size_t digits = 1;
    for (; number >= 10; number /= 10)
    {
        ++digits;
    }
    return digits;
}

using LengthText = char[24];

/** Puts the decimal length and its blank into text; returns how many bytes that took. */
std::size_t lengthText(LengthText& text, std::size_t length)
{
    char* const digitsEnd = std::to_chars(text, text + sizeof text - 1, length).ptr;
    *digitsEnd = ' ';
    return static_cast<std::size_t>(digitsEnd + 1 - text);
}

/**
    Puts the length of the value written from valueStart to the end of out,
    and its blank, at lengthAt, where valueStart - lengthAt bytes were left
    for them: the value moves only when they need other room.
*/
void putLengthBefore(std::string& out, std::size_t lengthAt, std::size_t valueStart)
{
    const std::size_t valueSize = out.size() - valueStart;
    const std::size_t room = valueStart - lengthAt;
    LengthText length;
    const std::size_t lengthSize = lengthText(length, valueSize);
    if (lengthSize > room)
    {
        out.append(lengthSize - room, ' ');
    }
    char* const data = &out[0];
    if (lengthSize != room)
    {
        std::memmove(data + lengthAt + lengthSize, data + valueStart, valueSize);
    }
    std::memcpy(data + lengthAt, length, lengthSize);
    if (lengthSize < room)
    {
        out.resize(lengthAt + lengthSize + valueSize);
    }
}

/** Writes a raw value whose length is not known before it is written. */
void appendRawValueOfUnknownLength(std::string& out, const Item& item, const DocumentSchema* schema)
{
    // A large composite's length takes the digits of its bound, which are
    // nearly always its own; small values move behind their length.
    const std::size_t bound = WritePlan::largeValueBound(item);
    const std::size_t lengthAt = out.size();
    if (bound > 0)
    {
        out.append(decimalDigits(bound) + 1, ' ');
    }
    const std::size_t valueStart = out.size();
    item.appendValueBytes(out, schema);
    putLengthBefore(out, lengthAt, valueStart);
}

// The value whose place offsetOfValueWritten looks for on this thread, and what the writer throws when it comes there.
thread_local const char* valueLookedFor = nullptr;
struct ValueReached
{
    std::size_t offset;
};

/**
    Appends the length text and a value whose bytes were already put in
    out's spare room (past the length text, within out's capacity): where
    they lie right after it, nothing is copied; elsewhere in that room they
    are moved, not copied from a second buffer. False, and nothing appended,
    when the value lies elsewhere.
*/
bool appendValueFromSpareRoom(std::string& out, std::string_view lengthField, std::string_view value)
{
    const char* const end = out.data() + out.size() + lengthField.size();
    const char* const roomEnd = out.data() + out.capacity();
    if (value.empty() || value.data() >= roomEnd || value.data() + value.size() <= out.data())
        return false;
    if (value.data() < end || value.size() > static_cast<std::size_t>(roomEnd - value.data()))
        throw std::logic_error("a value put in the writer's room was written over before its place");
    // The string ends its bytes with a zero, here on the value's first byte.
    const char first = value.front();
    out += lengthField;
    const std::size_t start = out.size();
    if (!growthLeavesBytes())
    {
        std::string copy(value);
        copy.front() = first;
        out += copy;
        return true;
    }
    if (value.data() != end)
        std::memmove(&out[0] + start, value.data(), value.size());
    growUnfilled(out, start + value.size());
    out[start] = first;
    return true;
}

void appendLengthAndValue(std::string& out, std::string_view encoded)
{
    LengthText length;
    const std::string_view lengthField(length, lengthText(length, encoded.size()));
    if (valueLookedFor != nullptr && encoded.data() == valueLookedFor)
    {
        out += lengthField;
        throw ValueReached { out.size() };
    }
    if (!appendValueFromSpareRoom(out, lengthField, encoded))
    {
        out += lengthField;
        out += encoded;
    }
}

void appendItem(std::string& out, const Item& item, const DocumentSchema* schema)
{
    appendItemHead(out, item);
    const int representation = item.byteRepresentation();

    if (representation == ByteRepresentation_Raw)
    {
        std::string_view held;
        if (item.viewHeldValue(held))
        {
            appendLengthAndValue(out, held);
        }
        else
        {
            appendRawValueOfUnknownLength(out, item, schema);
        }
        out += '}';
        return;
    }

    if (representation != ByteRepresentation_Base64 && representation != ByteRepresentation_Hex &&
        representation != ByteRepresentation_Escaped)
    {
        std::string value;
        item.appendValueBytes(value, schema);
        raiseUnknownRepresentation(representation);
    }
    if (const std::string* held = item.heldValueBytes())
    {
        appendEncodedValue(out, *held, representation);
    }
    else
    {
        std::string value;
        item.appendValueBytes(value, schema);
        appendEncodedValue(out, value, representation);
    }
    out += '}';
}

} // namespace

void appendItemHead(std::string& out, const Item& item)
{
    if (item.holdsDecryptedPlainText() && !PlainTextUse::active())
    {
        throw keSecurityBreach(605, "data '%s' detected invalid at security step '%s' - '%s'", item.getTag().c_str(),
                               "serialization", "decrypted plain text is never written");
    }
    // Put together first and appended once: a document writes a head for each of its many small items.
    const std::string& tag = item.tagText();
    char head[64];
    std::size_t at = 0;
    if (tag.size() + 5 <= sizeof head)
    {
        head[at++] = '{';
        std::memcpy(head + at, tag.data(), tag.size());
        at += tag.size();
    }
    else
    {
        out += '{';
        out += tag;
    }
    head[at++] = static_cast<char>(item.marker);
    head[at++] = static_cast<char>(item.valueType());
    head[at++] = static_cast<char>(item.byteRepresentation());
    head[at++] = ' ';
    out.append(head, at);
}

void appendSerializedItem(std::string& out, const Item& item, const DocumentSchema* schema)
{
    const std::size_t start = out.size();
    try
    {
        appendItem(out, item, schema);
    }
    catch (...)
    {
        out.resize(start);
        throw;
    }
}

std::size_t offsetOfValueWritten(const char* value, const std::function<void(std::string&)>& write)
{
    std::string rehearsal;
    const char* const outer = valueLookedFor;
    valueLookedFor = value;
    try
    {
        write(rehearsal);
    }
    catch (const ValueReached& reached)
    {
        valueLookedFor = outer;
        return reached.offset;
    }
    catch (...)
    {
        valueLookedFor = outer;
        throw;
    }
    valueLookedFor = outer;
    return std::string::npos;
}

std::string binarySerializerOut(const Item& item, const DocumentSchema* schema)
{
    const WritePlan plan(item);
    std::string out;
    reserveLargeBuffer(out, plan.sizeBound());
    appendSerializedItem(out, item, schema);
    return out;
}
} // namespace kvdoc
