#pragma once

#include "model/items/TagPattern.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <optional>
#include <string>

namespace kvdoc
{
/**
    The compiled form of a constant pattern (shared regex cache), looked up
    through a per-thread index so that hot loops take no lock.
*/
const boost::xpressive::sregex& cachedPattern(const std::string& pattern);

/** A character that a tag may hold, which a pattern takes as itself. */
inline bool isTagCharacter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '_' || character == '%';
}

/**
    Whether the whole of text fits a pattern made only of tag characters and
    "\d+" runs (such as "Record%\d+"), answered without the regex engine and
    exactly as it would answer; empty when the pattern holds anything else.
*/
std::optional<bool> fitsDigitRunPattern(const std::string& text, const std::string& pattern);

/** True when the regex matches the whole of text; reuses per-thread match state. */
bool matchesWholeText(const std::string& text, const boost::xpressive::sregex& regex);
} // namespace kvdoc
