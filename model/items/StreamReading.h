#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace kvdoc
{
/**
    Reads up to length bytes from the stream into out (replacing it), in
    bounded chunks: memory grows with the bytes actually read, never with a
    length announced by the input. Returns how many bytes were read; a short
    read sets the stream's eofbit.
*/
std::uint32_t readBoundedBytes(std::istream& stream, std::uint32_t length, std::string& out);

/** Reads as readBoundedBytes does and cuts the bytes before their first zero byte, where a text value ends. */
void readTextBytes(std::istream& stream, std::uint32_t length, std::string& out);

/** The stream's read position counted from its start, or 4294967295 when it has none. */
std::uint32_t streamOffset(std::istream& stream);

/** The offset that failure messages give when the stream has ended or failed. */
constexpr std::uint32_t unknownStreamOffset = 4294967295u;
} // namespace kvdoc
