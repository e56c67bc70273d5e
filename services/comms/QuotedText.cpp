/*
 * Makes outside text quotable by dropping control bytes and cutting it to a byte limit without
 * splitting a UTF-8 character. clean does the cut, and completeUtf8Prefix trims any sequence the
 * cut left open.
 */
#include "services/comms/QuotedText.h"

namespace kvcomm
{
namespace
{
bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

std::size_t sequenceLength(unsigned char leadByte)
{
    if (leadByte >= 0xF0)
        return 4;
    if (leadByte >= 0xE0)
        return 3;
    return 2;
}

/** The length of text without a UTF-8 sequence left unfinished at its end. */
std::size_t completeUtf8Prefix(const std::string& text)
{
    std::size_t start = text.size();
    while (start > 0 && isContinuationByte(static_cast<unsigned char>(text[start - 1])))
        --start;
    if (start == 0)
        return text.size();
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    if (lead < 0xC0)
        return text.size();
    const std::size_t have = text.size() - (start - 1);
    // For "ab\xE2\x82", start stops at 3. The lead 0xE2 needs 3 bytes but only 2 are there, so 2
    // is returned and "ab" remains.
    return have < sequenceLength(lead) ? start - 1 : text.size();
}
} // namespace

std::string QuotedText::clean(const std::string& text, std::size_t maxBytes)
{
    std::string printable;
    printable.reserve(text.size() < maxBytes ? text.size() : maxBytes + 1);
    bool cut = false;
    for (char character : text)
    {
        if (isControl(static_cast<unsigned char>(character)))
            continue;
        // The cut happens only when another printable byte follows a full buffer, so exactly
        // maxBytes printable bytes get no "...".
        if (printable.size() == maxBytes)
        {
            cut = true;
            break;
        }
        printable += character;
    }
    if (cut)
    {
        printable.resize(completeUtf8Prefix(printable));
        printable += "...";
    }
    return printable;
}
} // namespace kvcomm
