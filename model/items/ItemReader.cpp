/*
 * Parses one item of the item byte format from an istream. A cursor reads characters straight from
 * the stream buffer. The head word gives the tag and the marker, value-type and representation
 * letters; a decimal length and one blank follow. The value then goes to the item, either raw from
 * the stream or decoded first. A thread-local depth counter bounds how deeply items may nest, and
 * each malformed part raises keCorruptedDocument with a code and an offset, or the unknown offset
 * once the stream has ended.
 */
#include "model/items/ItemReader.h"

#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/items/ByteViewStreamBuffer.h"
#include "model/items/CompositeItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DateTimeRangeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/PathItem.h"
#include "model/items/StreamReading.h"
#include "model/items/TextItem.h"
#include "model/items/ValueEncoding.h"
#include "security/crypto/SecureWipe.h"

namespace kvdoc
{
namespace
{
using Traits = std::char_traits<char>;

// Composites read their children through the reader, so the depth of the
// input is the depth of the call stack.
thread_local int nestingDepth = 0;

// Scope guard for nestingDepth: the constructor raises it and the destructor lowers it, so the
// count stays right when a throw leaves indentedSerializerIn early. Copying is deleted so that no
// count is undone twice.
class NestingLevel
{
public:
    NestingLevel() { ++nestingDepth; }
    ~NestingLevel() { --nestingDepth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

/** Character reading straight from the stream buffer, keeping the stream's eofbit in step. */
class ByteCursor
{
public:
    // buffer is null when the stream has no rdbuf; every read then behaves as the end of input.
    explicit ByteCursor(std::istream& source) : stream(source), buffer(source.rdbuf()) {}

    // sbumpc consumes the character; reading the buffer directly bypasses the stream's own state
    // keeping, so eofbit is set by hand, and only real characters are counted in taken.
    int next()
    {
        const int character = buffer != nullptr ? buffer->sbumpc() : Traits::eof();
        if (character == Traits::eof())
        {
            stream.setstate(std::ios_base::eofbit);
        }
        else
        {
            ++taken;
        }
        return character;
    }

    /** How many characters next() has taken. */
    std::uint32_t takenSoFar() const noexcept { return taken; }

    /** The offset before the last count characters that next() took: offsets are asked only on failure. */
    std::uint32_t offsetBefore(std::uint32_t count)
    {
        // An unknown stream offset is passed on unchanged rather than reduced: with offset 40 and
        // count 6 the result is 34.
        const std::uint32_t now = offset();
        return now == unknownStreamOffset ? now : now - count;
    }

    int peek()
    {
        // sgetc looks at the character without consuming it.
        const int character = buffer != nullptr ? buffer->sgetc() : Traits::eof();
        if (character == Traits::eof())
        {
            stream.setstate(std::ios_base::eofbit);
        }
        return character;
    }

    std::uint32_t offset() { return streamOffset(stream); }

    /** The first character that is not CR, LF, '|' or a blank; eof at the end. */
    int nextAfterSeparators()
    {
        for (;;)
        {
            const int character = next();
            // Tabs are not separators here, unlike in skipWhitespace: for "\r\n| {" this returns
            // '{'.
            if (character != '\r' && character != '\n' && character != '|' && character != ' ')
            {
                return character;
            }
        }
    }

    void skipWhitespace()
    {
        // Peeks before each next(), so the first non-whitespace character stays in the buffer for
        // the caller.
        for (int character = peek(); character != Traits::eof() && isWhitespace(character); character = peek())
        {
            next();
        }
    }

    static bool isWhitespace(int character)
    {
        return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
               character == '\r';
    }

    std::istream& stream;

private:
    std::streambuf* buffer;
    std::uint32_t taken = 0;
};

// Skips leading whitespace and collects up to the next whitespace or the end; for "  abc~XY 5" it
// returns "abc~XY", and at the end of input it returns an empty word.
std::string readHeadWord(ByteCursor& cursor)
{
    cursor.skipWhitespace();
    std::string word;
    for (int character = cursor.peek(); character != Traits::eof() && !ByteCursor::isWhitespace(character);
         character = cursor.peek())
    {
        word += static_cast<char>(cursor.next());
    }
    return word;
}

/** An unsigned decimal length; false when there are no digits or the number does not fit 32 bits. */
bool readLength(ByteCursor& cursor, std::uint32_t& length)
{
    cursor.skipWhitespace();
    std::uint64_t number = 0;
    bool anyDigit = false;
    bool overflow = false;
    // Stops at the first non-digit and leaves it unread, so the caller can check it as the
    // separator.
    for (int character = cursor.peek(); character >= '0' && character <= '9'; character = cursor.peek())
    {
        cursor.next();
        anyDigit = true;
        number = number * 10 + static_cast<std::uint64_t>(character - '0');
        // Clamping keeps the sum from growing while the remaining digits are still consumed:
        // "4294967296" exceeds 32 bits by one, so length becomes 0xFFFFFFFF and the result is
        // false.
        if (number > 0xFFFFFFFFull)
        {
            overflow = true;
            number = 0xFFFFFFFFull;
        }
    }
    length = static_cast<std::uint32_t>(number);
    return anyDigit && !overflow;
}

void readEncodedValue(Item& item, std::istream& stream, std::uint32_t length, int representation)
{
    std::string decoded;
    if (auto* view = dynamic_cast<ByteViewStreamBuffer*>(stream.rdbuf()))
    {
        // The encoded text is decoded where it lies.
        const char* encoded = nullptr;
        // takeView may give fewer bytes than length when the stream is shorter; the shorter text
        // is still decoded.
        const std::size_t got = view->takeView(encoded, length);
        if (got < length)
        {
            stream.setstate(std::ios_base::eofbit);
        }
        decoded = decodeValue(encoded, got, representation);
    }
    else
    {
        std::string encoded;
        readBoundedBytes(stream, length, encoded);
        decoded = decodeValue(encoded.data(), encoded.size(), representation);
    }
    if (auto* binary = dynamic_cast<BinaryItem*>(&item))
    {
        // What setValueBytes does for raw bytes, without a second copy.
        binary->value.swap(decoded);
        return;
    }
    // The decoded bytes may be plain text of a decrypted part.
    try
    {
        // The decoded copy is wiped whether setValueBytes succeeds or throws, so it does not
        // outlive this call.
        item.setValueBytes(decoded);
    }
    catch (...)
    {
        secureWipe(decoded);
        throw;
    }
    secureWipe(decoded);
}
} // namespace

// Maps each value-type letter to a new empty item of that kind; for an unknown letter the null
// result becomes error 205 in the reader.
std::unique_ptr<Item> createPlainItem(int valueType)
{
    switch (valueType)
    {
    case ValueType_Binary:
        return std::make_unique<BinaryItem>();
    case ValueType_Composite:
        return std::make_unique<CompositeItem>();
    case ValueType_Integer:
        return std::make_unique<IntegerItem>();
    case ValueType_Path:
        return std::make_unique<PathItem>();
    case ValueType_DateTimeRange:
        return std::make_unique<DateTimeRangeItem>();
    case ValueType_Text:
        return std::make_unique<TextItem>();
    case ValueType_DateTime:
        return std::make_unique<DateTimeItem>();
    default:
        return nullptr;
    }
}

std::unique_ptr<Item> indentedSerializerIn(std::istream& stream)
{
    ByteCursor cursor(stream);
    // End of input before any '{' gives null rather than an error, so a caller can read items
    // until null.
    const int start = cursor.nextAfterSeparators();
    if (start == Traits::eof())
    {
        return nullptr;
    }
    if (start != '{')
    {
        // A 0xFF byte lands here too: a document must never end silently.
        throw keCorruptedDocument(202, "expected '{' to mark start of item at offset '%u'", cursor.offset());
    }
    // The level is raised before the check, so with maxNestingDepth 64 the 65th nested item raises
    // 207.
    const NestingLevel level;
    if (nestingDepth > maxNestingDepth)
    {
        // At the deepest level an item holds no further items: its end was due.
        throw keCorruptedDocument(207, "expected '}' to mark end of item at offset '%u'", cursor.offset());
    }

    // Lets error 203 name the offset just after '{', however much whitespace and text the head
    // word consumed.
    const std::uint32_t takenAtBrace = cursor.takenSoFar();
    const std::string word = readHeadWord(cursor);
    // A tag of at least two characters plus the three suffix letters is the shortest head that is
    // accepted.
    if (word.size() < 5)
    {
        throw keCorruptedDocument(203, "expected minimal 'TT*XX' at offset '%u', read [%s]",
                                  cursor.offsetBefore(cursor.takenSoFar() - takenAtBrace), word.c_str());
    }
    // For "abc~XY" the marker is '~', the value type 'X', the representation 'Y' and the tag
    // "abc".
    const char marker = word[word.size() - 3];
    const char valueType = word[word.size() - 2];
    const char representation = word[word.size() - 1];

    std::unique_ptr<Item> item;
    if (marker == ItemMarker_Plain || marker == ItemMarker_Hashed)
    {
        item = createPlainItem(valueType);
        if (!item)
        {
            // The cursor stands just after the head word, so offset - 2 points at the value-type
            // letter and offset - 3 at the marker.
            throw keCorruptedDocument(205, "expected valueType C,S,B,I,P or T at offset'%u', got [%c]",
                                      cursor.offset() - 2, valueType);
        }
    }
    else if (marker == ItemMarker_Encrypted)
    {
        // An encrypted item keeps the value-type letter without checking it.
        auto encrypted = std::make_unique<EncryptedItem>();
        encrypted->originalValueType = static_cast<unsigned char>(valueType);
        item = std::move(encrypted);
    }
    else
    {
        throw keCorruptedDocument(204, "expected tag suffix like '~XX', '#XX', or '*XX' at offset '%u', got [%s]",
                                  cursor.offset() - 3, word.substr(word.size() - 3).c_str());
    }

    // The tag is the head word without its three suffix letters.
    item->setTag(word.substr(0, word.size() - 3));
    if (marker == ItemMarker_Hashed && item->marker != ItemMarker_Encrypted)
    {
        item->marker = ItemMarker_Hashed;
    }
    item->representation = static_cast<unsigned char>(representation);

    std::uint32_t length = 0;
    const bool lengthRead = readLength(cursor, length);
    // The separator is read only after a valid length, so missing digits, an overflowing length
    // and the end of input all give 206 with the unknown offset.
    const int separator = lengthRead ? cursor.next() : Traits::eof();
    if (separator == Traits::eof())
    {
        throw keCorruptedDocument(206, "expected space char next to item '%s' length field at offset '%u'",
                                  item->getTag().c_str(), unknownStreamOffset);
    }
    if (separator != ' ')
    {
        throw keCorruptedDocument(206, "expected space char next to item '%s' length field at offset '%u'",
                                  item->getTag().c_str(), cursor.offset());
    }

    // Raw values are read by the item from the stream itself; encoded ones are decoded first, and
    // any other representation letter raises 301.
    switch (item->representation)
    {
    case ByteRepresentation_Raw:
        item->setValueBytes(stream, length);
        break;
    case ByteRepresentation_Base64:
    case ByteRepresentation_Hex:
    case ByteRepresentation_Escaped:
        readEncodedValue(*item, stream, length, item->representation);
        break;
    default:
    {
        const std::string letter = std::string("ByteRepresentation::=") + representation;
        throw keSystemError(301,
                            "item with Tag '%s' of class '%s' is missing an implementation for the member "
                            "function '%s(%s)'",
                            "TARNIL", "Tarnil", "indentedSerializerIn", letter.c_str());
    }
    }

    // Separators may stand between the value and '}', as they may before '{'.
    const int end = cursor.nextAfterSeparators();
    if (end != '}')
    {
        // At the end of the input no offset is named: the format's readers give the unknown one.
        throw keCorruptedDocument(207, "expected '}' to mark end of item at offset '%u'",
                                  end == Traits::eof() ? unknownStreamOffset : cursor.offset());
    }
    return item;
}
} // namespace kvdoc
