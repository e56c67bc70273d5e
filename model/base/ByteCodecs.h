#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvutils
{
/**
    Printable forms of byte strings: the byte representations of the item
    byte format (upper-case hexadecimal, one-line base64, the percent table)
    and hexadecimal read from people. Decoders never fail: what they cannot
    read gives fewer bytes or none.
*/

/** Two upper-case digits per byte; with group > 0 a ':' before every byte at a non-zero multiple of group. */
std::string hexEncode(const std::string& bytes, unsigned group = 0);

/** Appends what hexEncode(bytes) gives for the size bytes at data to out, in place. */
void appendHex(std::string& out, const char* data, std::size_t size);

/** Bytes of hexadecimal digit pairs; ':', ' ', '.', TAB, CR and LF between pairs are skipped. */
std::string hexDecode(const std::string& text);

/**
    Bytes of hexadecimal text typed or listed by people: an optional 0x,
    digits counted in pairs across the separators ": .~" TAB CR LF. A text
    of another form gives no bytes.
*/
std::string parseHexString(const std::string& text);

/** Standard base64 (RFC 4648, '=' padding) on one line. */
std::string base64Encode(const std::string& bytes);

/** The bytes of a one-line base64 text; malformed text gives fewer bytes or none. */
std::string base64Decode(const std::string& text);

/** The percent table: '%' becomes "%%", bytes outside the safe set "%XX". */
std::string percentEncode(const std::string& bytes);

/** "%%" gives '%', '%' and two hexadecimal digits give that byte, everything else itself. */
std::string percentDecode(const std::string& text);

/** Exactly 16 upper-case hexadecimal digits, most significant first. */
std::string toHex64(uint64_t value);
} // namespace kvutils
