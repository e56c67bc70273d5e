#pragma once

#include <cstddef>
#include <string>

namespace kvcardkit
{
/**
    Reads the BER-TLV length at position in data (the short form, or the 81
    and 82 long forms) and moves position past it. False when the length
    runs past the end of data or has any other form; position is then
    unspecified.
*/
bool readBerLength(const std::string& data, std::size_t& position, std::size_t& length);
} // namespace kvcardkit
