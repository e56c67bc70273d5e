/*
 * Holds the text and number helpers for card records. They decode two-byte card characters to
 * UTF-8, build a national-identity card serial from production data, date a validity one year on
 * and parse record decimals against a bound.
 */
#include "security/card/CardRecordText.h"

#include <stdexcept>

#include "model/base/ByteCodecs.h"

namespace kvcard
{
std::string valueOrEmpty(const std::map<std::string, std::string>& values, const std::string& key)
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

void cardTextToUtf8(const std::uint8_t* source, std::size_t unitCount, std::uint8_t* target, std::size_t& length)
{
    std::size_t written = 0;
    for (std::size_t unit = 0; unit < unitCount; ++unit)
    {
        const std::uint8_t latin1 = source[2 * unit];
        // ASCII passes through as one byte; 0x80-0xFF becomes two, so é (0xE9) is written as C3 A9
        // and 0xA0 as C2 A0.
        if (latin1 < 0x80)
        {
            target[written++] = latin1;
        }
        else
        {
            target[written++] = latin1 < 0xC0 ? 0xC2 : 0xC3;
            target[written++] = static_cast<std::uint8_t>((latin1 & 0x3F) | 0x80);
        }
    }
    length = written;
}

std::string serialNumberFromProductionData(const std::string& answer)
{
    if (answer.size() < productionDataMinimumLength)
        return std::string();
    // The answer holds IC serial, batch and fabricator in that order; the string reverses it.
    return "KVC7-" + kvutils::hexEncode(answer.substr(21, 2)) + "-" + kvutils::hexEncode(answer.substr(19, 2)) + "-" +
           kvutils::hexEncode(answer.substr(15, 4));
}

std::string compactDateOneYearOn(const kvutils::GeoDateTime& day)
{
    kvutils::GeoDateTime later = day;
    later.year += 1;
    return later.formatCompact();
}

std::uint64_t parseCardDecimal(const std::string& text, std::uint64_t maximum)
{
    if (text.empty())
        throw std::invalid_argument("card record number is empty");
    std::uint64_t value = 0;
    for (const char digit : text)
    {
        if (digit < '0' || digit > '9')
            throw std::invalid_argument("card record number is not decimal");
        const std::uint64_t next = static_cast<std::uint64_t>(digit - '0');
        // Checks before multiplying so the value never wraps: with maximum 255, "255" passes (25 ≤
        // (255-5)/10) but "256" throws (25 > 24).
        if (value > (maximum - next) / 10)
            throw std::out_of_range("card record number is too large");
        value = value * 10 + next;
    }
    return value;
}
} // namespace kvcard
