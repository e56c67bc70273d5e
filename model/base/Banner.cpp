#include "model/base/Banner.h"

#include "model/base/ByteCodecs.h"
#include "model/base/RegexCache.h"
#include "model/base/Utf8Codec.h"

#include <algorithm>
#include <cstring>

namespace kvutils
{
namespace
{
// The prefix before '~' is the 9-character PX text, "XXXX:XXXX".
const std::string dottedPattern = "^(?:[A-Fa-f0-9]{4}:[A-Fa-f0-9]{4}~)?(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)$";
const std::string bannerPattern = "^[A-Fa-f0-9]{4}(?::[A-Fa-f0-9]{4}){7}$";

constexpr std::size_t userIdOffset = 8;
constexpr uint64_t userIdMask = (uint64_t(1) << 40) - 1;

void storeBigEndian(uint8_t* target, uint64_t value, std::size_t byteCount)
{
    for (std::size_t i = byteCount; i > 0; --i)
    {
        target[i - 1] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

uint64_t readBigEndian(const uint8_t* source, std::size_t byteCount)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < byteCount; ++i)
        value = (value << 8) | source[i];
    return value;
}

std::u16string widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

/** Finds the dotted form; only texts of 9 to 29 characters can have it. */
bool findDotted(const std::string& text, boost::xpressive::smatch& match)
{
    return text.size() >= 9 && text.size() <= 29 &&
           boost::xpressive::regex_search(text, match, compiledRegex(dottedPattern));
}

/** The 16 bytes of a banner text, or false for any other text. */
bool decodeBannerText(const std::string& text, std::string& bytes)
{
    if (text.size() != 39 || !matchesWhole(text, bannerPattern))
        return false;
    bytes = hexDecode(text);
    return bytes.size() == Banner::byteCount;
}

int dottedNumber(const boost::xpressive::smatch& match, int group)
{
    return std::stoi(match[group].str()); // std::out_of_range when it does not fit an int
}
} // namespace

void Banner::pack(uint64_t px, uint64_t cc, uint64_t userId, uint32_t cp)
{
    storeBigEndian(bytes.data(), px & 0xFFFFFFFF, 4);
    storeBigEndian(bytes.data() + 4, cc & 0xFFFFFFFF, 4);
    storeBigEndian(bytes.data() + userIdOffset, userId & userIdMask, 5);
    storeBigEndian(bytes.data() + 13, cp & 0xFFFFFF, 3);
}

void Banner::assign(const std::string& source)
{
    bytes.fill(0);
    std::memcpy(bytes.data(), source.data(), std::min(source.size(), bytes.size()));
}

uint32_t Banner::getPX() const
{
    return static_cast<uint32_t>(readBigEndian(bytes.data(), 4));
}

uint32_t Banner::getCC() const
{
    return static_cast<uint32_t>(readBigEndian(bytes.data() + 4, 4));
}

uint64_t Banner::getUserId() const
{
    return readBigEndian(bytes.data() + userIdOffset, 5);
}

std::string Banner::formatBanner() const
{
    return hexEncode(toBytes(), 2);
}

std::u16string Banner::formatBannerW() const
{
    return widen(formatBanner());
}

std::string formatBanner(const Banner& banner)
{
    return banner.formatBanner();
}

std::u16string formatBannerW(const Banner& banner)
{
    return banner.formatBannerW();
}

int codeField12(uint8_t byte13, uint8_t byte14)
{
    const int code = ((byte13 & 0x0F) << 8) | byte14;
    if (code < 0x100)
        return 0;
    if (code >= 0xF00)
        return 15;
    return code;
}

int codeField12(const Banner& banner)
{
    return codeField12(banner.data()[13], banner.data()[14]);
}

int parseBannerText(uint8_t* banner, const std::string& text)
{
    std::string bytes;
    if (banner == nullptr || !decodeBannerText(text, bytes))
        return 0;
    std::memcpy(banner, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

std::string formatUserIdNarrow(const uint8_t* userIdBytes)
{
    const unsigned a = (unsigned(userIdBytes[0]) << 2) | (userIdBytes[1] >> 6);
    const unsigned b = userIdBytes[1] & 0x3F;
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(userIdBytes[2]) + "." +
           std::to_string(userIdBytes[3]) + "." + std::to_string(userIdBytes[4]);
}

std::u16string formatUserId(const uint8_t* userIdBytes)
{
    return widen(formatUserIdNarrow(userIdBytes));
}

std::u16string bannerUserIdText(const std::string& bytes)
{
    if (bytes.size() != Banner::byteCount)
        return u"0.0.0.0.0";
    return formatUserId(reinterpret_cast<const uint8_t*>(bytes.data()) + userIdOffset);
}

uint64_t parseUserId(const std::string& text)
{
    boost::xpressive::smatch match;
    if (findDotted(text, match))
    {
        const uint64_t value = (uint64_t(dottedNumber(match, 1) % 1024) << 30) +
                               (uint64_t(dottedNumber(match, 2)) << 24) + (uint64_t(dottedNumber(match, 3)) << 16) +
                               (uint64_t(dottedNumber(match, 4)) << 8) + uint64_t(dottedNumber(match, 5));
        return value & userIdMask;
    }
    std::string bytes;
    if (decodeBannerText(text, bytes))
        return readBigEndian(reinterpret_cast<const uint8_t*>(bytes.data()) + userIdOffset, 5);
    return 0;
}

bool testUserIdFlag(const std::string& text)
{
    boost::xpressive::smatch match;
    if (findDotted(text, match))
        return (dottedNumber(match, 1) & 8) != 0;
    std::string bytes;
    if (decodeBannerText(text, bytes))
        return (static_cast<uint8_t>(bytes[userIdOffset]) & 2) != 0;
    return false;
}

std::u16string normalizeUserId(const std::u16string& text)
{
    const std::string utf8 = toUtf8(text);
    boost::xpressive::smatch match;
    if (findDotted(utf8, match))
        return text;
    std::string bytes;
    if (!decodeBannerText(utf8, bytes))
        return text;

    const auto* userId = reinterpret_cast<const uint8_t*>(bytes.data()) + userIdOffset;
    const std::string dotted = formatUserIdNarrow(userId);
    const bool standsAlone = (userId[0] & 2) != 0;
    return widen(standsAlone ? dotted : utf8.substr(0, 9) + "~" + dotted);
}
} // namespace kvutils
