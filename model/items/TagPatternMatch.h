#pragma once

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <string>

namespace kvdoc
{
/**
    The compiled form of a constant pattern (shared regex cache), looked up
    through a per-thread index so that hot loops take no lock.
*/
const boost::xpressive::sregex& cachedPattern(const std::string& pattern);

/** True when the regex matches the whole of text; reuses per-thread match state. */
bool matchesWholeText(const std::string& text, const boost::xpressive::sregex& regex);
} // namespace kvdoc
