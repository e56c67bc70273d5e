#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kvutils
{
/**
    A person's banner: 16 bytes packing the prefix PX (bytes 0-3), the
    country code CC (4-7), the 40-bit user id (8-12) and CP (13-15), each
    big-endian. Its text is eight groups of four upper-case hexadecimal
    digits joined by ':' (39 characters). A plain value, all zero when new.
*/
class Banner
{
public:
    static constexpr std::size_t byteCount = 16;

    Banner() = default;

    /** Stores the low 32 bits of px and cc, the low 40 bits of userId and the low 24 bits of cp. */
    void pack(uint64_t px, uint64_t cc, uint64_t userId, uint32_t cp);

    /** Copies the first 16 bytes of bytes; a shorter string fills the rest with zeros. */
    void assign(const std::string& bytes);

    uint32_t getPX() const;
    uint32_t getCC() const;
    /** Bytes 8-12 as a 40-bit number. */
    uint64_t getUserId() const;

    /** The 39-character banner text. */
    std::string formatBanner() const;
    std::u16string formatBannerW() const;

    const uint8_t* data() const { return bytes.data(); }
    uint8_t* data() { return bytes.data(); }
    /** The 16 bytes as a byte string. */
    std::string toBytes() const { return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

    bool operator==(const Banner& other) const { return bytes == other.bytes; }
    bool operator!=(const Banner& other) const { return bytes != other.bytes; }

private:
    std::array<uint8_t, byteCount> bytes {};
};

/** The 39-character banner text. */
std::string formatBanner(const Banner& banner);
/** The 39-character banner text as wide text. */
std::u16string formatBannerW(const Banner& banner);

/**
    The 12-bit CP code of banner bytes 13 and 14 (the low nibble of byte 13,
    then byte 14): 0 below 0x100, 15 from 0xF00, else the code itself.
*/
int codeField12(uint8_t byte13, uint8_t byte14);
int codeField12(const Banner& banner);

/**
    Reads a 39-character banner text (eight groups of four hexadecimal
    digits joined by ':') into the 16 bytes at banner and returns 16.
    Any other text is no banner: nothing is copied and 0 is returned.
*/
int parseBannerText(uint8_t* banner, const std::string& text);

/** The dotted user id a.b.c.d.e of the five user-id bytes (banner bytes 8-12). */
std::u16string formatUserId(const uint8_t* userIdBytes);
std::string formatUserIdNarrow(const uint8_t* userIdBytes);

/** The dotted user id of banner bytes 8-12 when bytes holds exactly 16 bytes, else "0.0.0.0.0". */
std::u16string bannerUserIdText(const std::string& bytes);

/**
    The 40-bit user id of a dotted user id (optionally prefixed "XXXX:XXXX~")
    or of a banner text; 0 for any other text. A dotted number too large
    for an int throws std::out_of_range.
*/
uint64_t parseUserId(const std::string& text);

/** The standalone bit (bit 33) of the user id of a dotted user id or banner text; false for any other text. */
bool testUserIdFlag(const std::string& text);

/**
    The normalised user id of a banner text: the dotted user id alone when
    its standalone bit is set, else the banner's first 9 characters, '~'
    and the dotted user id. Every other text comes back unchanged.
*/
std::u16string normalizeUserId(const std::u16string& text);
} // namespace kvutils
