#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "model/base/GeoDateTime.h"

namespace kvcard
{
/** The value under key, or empty when the record lacks it. */
std::string valueOrEmpty(const std::map<std::string, std::string>& values, const std::string& key);

/**
    Converts unitCount 2-byte card characters to UTF-8: the first byte of
    each unit is an ISO 8859-1 character, the second is ignored. target
    must hold 2 * unitCount bytes; length receives the bytes written.
*/
void cardTextToUtf8(const std::uint8_t* source, std::size_t unitCount, std::uint8_t* target, std::size_t& length);

/**
    The card serial of a national-identity card from its production
    life-cycle data (the GET DATA answer, tag and length first):
    "KVC7-" fabricator (bytes 21-22) "-" batch (19-20) "-" IC serial (15-18).
    Empty when the answer is too short to hold those bytes.
*/
std::string serialNumberFromProductionData(const std::string& answer);

/** The smallest production life-cycle answer that holds the serial's bytes. */
constexpr std::size_t productionDataMinimumLength = 23;

/** YYYYMMDD of day with the year increased by one (29 February stays 29 February). */
std::string compactDateOneYearOn(const kvutils::GeoDateTime& day);

/**
    An unsigned decimal of the card records: digits only. Throws
    std::invalid_argument when text is empty or holds anything else, and
    std::out_of_range when the value exceeds maximum.
*/
std::uint64_t parseCardDecimal(const std::string& text, std::uint64_t maximum);
} // namespace kvcard
