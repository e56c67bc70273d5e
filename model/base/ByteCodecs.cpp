#include "model/base/ByteCodecs.h"

#include "model/base/RegexCache.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace kvutils
{
namespace
{
constexpr char upperDigits[] = "0123456789ABCDEF";

/** The value of a hexadecimal digit of either case, or -1. */
int hexDigitValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return -1;
}

bool isPairSeparator(char character)
{
    return character == ':' || character == ' ' || character == '.' || character == '\t' || character == '\r' ||
           character == '\n';
}

struct BioFree
{
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioPointer = std::unique_ptr<BIO, BioFree>;

/** The bytes one read through OpenSSL's one-line base64 filter yields; used for text off the common form. */
std::string base64DecodeThroughFilter(const std::string& text)
{
    const int length = text.size() > std::size_t(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
    BioPointer chain(BIO_new(BIO_f_base64()));
    BIO* source = BIO_new_mem_buf(text.data(), length);
    if (!chain || source == nullptr)
    {
        BIO_free(source);
        return {};
    }
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_push(chain.get(), source);

    std::string bytes(std::size_t(length), '\0');
    const int read = BIO_read(chain.get(), bytes.data(), length);
    bytes.resize(read > 0 ? std::size_t(read) : 0);
    return bytes;
}

bool isBase64Letter(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '+' || character == '/';
}

/**
    Whether text has the outline of plain one-line base64: whole groups of
    four, '=' only as the padding of the last group, no white space at
    either end. The block decoder rejects any other character inside, and
    on such text it agrees with the filter.
*/
bool hasPlainBase64Outline(const std::string& text, std::size_t& padding)
{
    const std::size_t length = text.size();
    if (length % 4 != 0 || !isBase64Letter(text.front()))
        return false;
    const auto* firstPad = static_cast<const char*>(std::memchr(text.data(), '=', length));
    const std::size_t padPosition = firstPad == nullptr ? length : std::size_t(firstPad - text.data());
    padding = length - padPosition;
    if (padding > 2 || (padding == 2 && text[length - 1] != '='))
        return false;
    return padding > 0 || isBase64Letter(text.back());
}
} // namespace

std::string hexEncode(const std::string& bytes, unsigned group)
{
    std::string text;
    if (group == 0)
    {
        appendHex(text, bytes.data(), bytes.size());
        return text;
    }
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (i != 0 && i % group == 0)
            text += ':';
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += upperDigits[byte >> 4];
        text += upperDigits[byte & 0x0F];
    }
    return text;
}

void appendHex(std::string& out, const char* data, std::size_t size)
{
    const std::size_t at = out.size();
    out.resize(at + 2 * size);
    char* target = &out[0] + at;
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto byte = static_cast<unsigned char>(data[i]);
        *target++ = upperDigits[byte >> 4];
        *target++ = upperDigits[byte & 0x0F];
    }
}

std::string hexDecode(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 2);
    std::size_t position = 0;
    while (position < text.size())
    {
        if (isPairSeparator(text[position]))
        {
            ++position;
            continue;
        }
        // A last digit without a partner is dropped.
        if (position + 1 >= text.size())
            break;
        // A character that is no hexadecimal digit counts as 0.
        const int high = hexDigitValue(text[position]);
        const int low = hexDigitValue(text[position + 1]);
        bytes += static_cast<char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
        position += 2;
    }
    return bytes;
}

std::string parseHexString(const std::string& text)
{
    if (text.empty() || !matchesWhole(text, "^\\s*(0x|0X)?([A-Fa-f0-9:\r\n\t .~]+)$"))
        return {};

    std::string bytes;
    unsigned digitCount = 0;
    unsigned value = 0;
    for (char character : text)
    {
        if (character == 'x' || character == 'X')
        {
            digitCount = 0;
            continue;
        }
        const int digit = hexDigitValue(character);
        if (digit < 0)
            continue; // leading white space and separators
        ++digitCount;
        value = (value << 4) | unsigned(digit);
        if (digitCount % 2 == 0)
            bytes += static_cast<char>(value & 0xFF);
    }
    return bytes;
}

std::string base64Encode(const std::string& bytes)
{
    // Whole groups of three encode alike in any split, so large inputs go in int-sized pieces.
    constexpr std::size_t pieceSize = 3 * (1u << 26);
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += pieceSize)
    {
        const std::size_t count = std::min(pieceSize, bytes.size() - offset);
        written += std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[written]),
                                               reinterpret_cast<const unsigned char*>(bytes.data() + offset),
                                               static_cast<int>(count)));
    }
    text.resize(written);
    return text;
}

std::string base64Decode(const std::string& text)
{
    if (text.empty())
        return {};
    std::size_t padding = 0;
    if (!hasPlainBase64Outline(text, padding))
        return base64DecodeThroughFilter(text);

    constexpr std::size_t pieceSize = 4 * (1u << 26);
    std::string bytes(text.size() / 4 * 3, '\0');
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < text.size(); offset += pieceSize)
    {
        const std::size_t count = std::min(pieceSize, text.size() - offset);
        const int decoded =
            EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&bytes[written]),
                            reinterpret_cast<const unsigned char*>(text.data() + offset), static_cast<int>(count));
        if (decoded < 0)
            return base64DecodeThroughFilter(text);
        written += std::size_t(decoded);
    }
    // The block decoder counts the padding as zero bytes.
    bytes.resize(written - padding);
    return bytes;
}

std::string percentEncode(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    for (char character : bytes)
    {
        const auto byte = static_cast<unsigned char>(character);
        const bool standsForItself =
            (byte >= 0x20 && byte <= 0x7E && byte != '%' && byte != '&' && byte != '<' && byte != '>') ||
            byte == '\t' || byte == '\n';
        if (standsForItself)
            text += character;
        else if (byte == '%')
            text += "%%";
        else
        {
            text += '%';
            text += upperDigits[byte >> 4];
            text += upperDigits[byte & 0x0F];
        }
    }
    return text;
}

std::string percentDecode(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size())
    {
        const char character = text[position];
        if (character == '%' && position + 1 < text.size())
        {
            if (text[position + 1] == '%')
            {
                bytes += '%';
                position += 2;
                continue;
            }
            if (position + 2 < text.size())
            {
                const int high = hexDigitValue(text[position + 1]);
                const int low = hexDigitValue(text[position + 2]);
                if (high >= 0 && low >= 0)
                {
                    bytes += static_cast<char>((high << 4) | low);
                    position += 3;
                    continue;
                }
            }
        }
        // Anything else, an incomplete '%' group included, gives itself.
        bytes += character;
        ++position;
    }
    return bytes;
}

std::string toHex64(uint64_t value)
{
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i)
    {
        text[std::size_t(i)] = upperDigits[value & 0x0F];
        value >>= 4;
    }
    return text;
}
} // namespace kvutils
