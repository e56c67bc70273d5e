#pragma once

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <string>

namespace kvutils
{
/**
    Every pattern of the program is a constant compiled once: this returns
    the compiled form of a pattern text, compiling it on first use. Safe to
    call from any thread; the returned regex lives until the process ends.

    Patterns use Boost.Xpressive's default (Perl-like) syntax, in which '^'
    and '$' also match at line breaks and '.' matches every character.
    Never build a pattern from outside text.
*/
const boost::xpressive::sregex& compiledRegex(const std::string& pattern);

/** True when the whole of text matches the pattern. */
bool matchesWhole(const std::string& text, const std::string& pattern);

/** True when the pattern is found anywhere in text. */
bool searchIn(const std::string& text, const std::string& pattern);
} // namespace kvutils
