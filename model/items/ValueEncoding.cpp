#include "model/items/ValueEncoding.h"

#include "model/base/ByteCodecs.h"
#include "model/base/LargeBuffer.h"
#include "model/items/Item.h"

#include <charconv>
#include <cstring>

namespace kvdoc
{
namespace
{
// Whole groups of three bytes, four characters each; small enough that the
// pieces' own buffers come and go inside the allocator's heap.
constexpr std::size_t bytesPerPiece = 3 * (std::size_t(1) << 13);
constexpr std::size_t charactersPerPiece = 4 * (std::size_t(1) << 13);

bool isBase64Letter(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '+' || character == '/';
}

/**
    Whether text is whole groups of four with '=' only as the last group's
    padding: then each piece of whole groups decodes as its slice of the
    whole, unless a piece holds a character outside the alphabet, which its
    short result shows.
*/
bool splitsIntoGroups(const char* text, std::size_t length, std::size_t& padding)
{
    if (length == 0 || length % 4 != 0 || !isBase64Letter(text[0]))
    {
        return false;
    }
    const auto* firstPad = static_cast<const char*>(std::memchr(text, '=', length));
    padding = firstPad == nullptr ? 0 : length - static_cast<std::size_t>(firstPad - text);
    if (padding > 2 || (padding == 2 && text[length - 1] != '='))
    {
        return false;
    }
    return padding > 0 || isBase64Letter(text[length - 1]);
}

std::string decodeBase64InPieces(const char* text, std::size_t length)
{
    std::size_t padding = 0;
    if (length <= charactersPerPiece || !splitsIntoGroups(text, length, padding))
    {
        return kvutils::base64Decode(std::string(text, length));
    }
    std::string bytes;
    reserveLargeBuffer(bytes, length / 4 * 3);
    std::string piece;
    for (std::size_t offset = 0; offset < length; offset += charactersPerPiece)
    {
        const std::size_t count = std::min(charactersPerPiece, length - offset);
        const bool last = offset + count == length;
        piece.assign(text + offset, count);
        const std::string decoded = kvutils::base64Decode(piece);
        if (decoded.size() != count / 4 * 3 - (last ? padding : 0))
        {
            // Something outside the alphabet: the codec decides for the whole text.
            return kvutils::base64Decode(std::string(text, length));
        }
        bytes += decoded;
    }
    return bytes;
}
} // namespace

void appendEncodedValue(std::string& out, const std::string& bytes, int representation)
{
    if (representation == ByteRepresentation_Escaped)
    {
        const std::string text = kvutils::percentEncode(bytes);
        out += std::to_string(text.size());
        out += ' ';
        out += text;
        return;
    }
    if (representation == ByteRepresentation_Hex)
    {
        // Written in place, digit by digit: no piece, no second copy of a large value.
        char lengthField[24];
        char* const digitsEnd = std::to_chars(lengthField, lengthField + sizeof lengthField - 1, 2 * bytes.size()).ptr;
        *digitsEnd = ' ';
        const auto lengthSize = static_cast<std::size_t>(digitsEnd + 1 - lengthField);
        reserveLargeBuffer(out, lengthSize + 2 * bytes.size());
        out.append(lengthField, lengthSize);
        kvutils::appendHex(out, bytes.data(), bytes.size());
        return;
    }
    // The length is known from the size for base64; it is checked against
    // what the pieces gave.
    const std::size_t expected = 4 * ((bytes.size() + 2) / 3);
    const std::string lengthField = std::to_string(expected) + ' ';
    const std::size_t lengthAt = out.size();
    reserveLargeBuffer(out, lengthField.size() + expected);
    out += lengthField;
    const std::size_t valueAt = out.size();
    std::string piece;
    for (std::size_t offset = 0; offset < bytes.size(); offset += bytesPerPiece)
    {
        piece.assign(bytes, offset, bytesPerPiece);
        out += kvutils::base64Encode(piece);
    }
    const std::size_t written = out.size() - valueAt;
    if (written != expected)
    {
        out.replace(lengthAt, lengthField.size(), std::to_string(written) + ' ');
    }
}

std::string decodeValue(const char* data, std::size_t size, int representation)
{
    switch (representation)
    {
    case ByteRepresentation_Base64:
        return decodeBase64InPieces(data, size);
    case ByteRepresentation_Hex:
        return kvutils::hexDecode(std::string(data, size));
    default:
        return kvutils::percentDecode(std::string(data, size));
    }
}
} // namespace kvdoc
