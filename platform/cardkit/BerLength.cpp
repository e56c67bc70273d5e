/*
 * Decodes one BER-TLV length from a string, advancing the caller's position.
 */
#include "platform/cardkit/BerLength.h"

#include <cstdint>

namespace kvcardkit
{
bool readBerLength(const std::string& data, std::size_t& position, std::size_t& length)
{
    if (position >= data.size())
        return false;
    const auto first = static_cast<uint8_t>(data[position++]);
    if (first < 0x80)
    {
        length = first;
        return true;
    }
    // The low seven bits count the length bytes: 82 01 2C gives 1 × 256 + 44 = 300, and 80 or 83
    // upward fail.
    const int count = first & 0x7F;
    if (count < 1 || count > 2 || position + count > data.size())
        return false;
    length = 0;
    for (int index = 0; index < count; ++index)
        length = length * 256 + static_cast<uint8_t>(data[position++]);
    return true;
}
} // namespace kvcardkit
