/*
 * Converts bytes to hexadecimal text through kvutils::hexEncode and parses such text back, two
 * digits per byte, with separators allowed only between pairs.
 */
#include "platform/cardkit/HexText.h"

#include "model/base/ByteCodecs.h"

namespace kvcardkit
{
namespace
{
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isSeparator(char c)
{
    return c == ' ' || c == ':' || c == '\n' || c == '\r' || c == '\t';
}
} // namespace

std::string toHexText(const std::string& bytes)
{
    return kvutils::hexEncode(bytes);
}

bool fromHexText(const std::string& text, std::string& bytes)
{
    bytes.clear();
    std::string result;
    result.reserve(text.size() / 2);
    std::size_t position = 0;
    while (position < text.size())
    {
        // A separator is skipped only where a pair would start; one between two digits, as in "A
        // B", reaches digitValue and fails.
        if (isSeparator(text[position]))
        {
            ++position;
            continue;
        }
        // A lone trailing digit, as in "ABC", fails here instead of being dropped.
        if (position + 1 >= text.size())
            return false;
        const int high = digitValue(text[position]);
        const int low = digitValue(text[position + 1]);
        if (high < 0 || low < 0)
            return false;
        result += static_cast<char>(high * 16 + low);
        position += 2;
    }
    // Swapping in only at the end keeps bytes empty after every failure.
    bytes.swap(result);
    return true;
}
} // namespace kvcardkit
