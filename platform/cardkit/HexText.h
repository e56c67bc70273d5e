#pragma once

#include <string>

namespace kvcardkit
{
/** Upper-case hexadecimal of bytes, two digits a byte, no separators. */
std::string toHexText(const std::string& bytes);

/**
    Bytes of hexadecimal text (either case; blanks, ':' and line breaks between
    pairs allowed). Returns false, leaving bytes empty, for any other text.
*/
bool fromHexText(const std::string& text, std::string& bytes);
} // namespace kvcardkit
