#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace kvportal
{
/** The text with its letters in capitals, byte by byte. */
inline std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char byte) { return static_cast<char>(std::toupper(byte)); });
    return text;
}
} // namespace kvportal
