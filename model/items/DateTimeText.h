#pragma once

#include "model/base/GeoDateTime.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <string>

namespace kvdoc
{
/**
    The pattern by which date-time items find their value in a text (eight
    groups: year, month, day, hour, minute, second, signed offset hours,
    offset minutes), and the value that a match gives.
*/
const std::string& dateTimeValuePattern();

/** The value from the eight groups that begin at firstGroup. */
kvutils::GeoDateTime dateTimeFromMatch(const boost::xpressive::smatch& match, int firstGroup);

/**
    Appends the 25 characters of value.formatIso() to out, byte for byte,
    without formatting through printf: a journal writes one per record.
*/
void appendIsoText(std::string& out, const kvutils::GeoDateTime& value);

/** True when the pattern matches at the start of text; value is then what the match gives. */
bool dateTimeAtStart(const std::string& text, kvutils::GeoDateTime& value);
} // namespace kvdoc
