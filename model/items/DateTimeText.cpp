#include "model/items/DateTimeText.h"

#include <cstdlib>

namespace kvdoc
{
namespace
{
int groupNumber(const boost::xpressive::smatch& match, int group)
{
    return std::atoi(match[group].str().c_str());
}
} // namespace

const std::string& dateTimeValuePattern()
{
    // The offset's minutes take any value 00-59, as the date-time value
    // writes them (+05:45 must read back).
    static const std::string pattern =
        "(\\d{4})-([01]\\d)-([0123]\\d)T([012]\\d):([0-5]\\d):([0-5]\\d)([+-][01]\\d):([0-5]\\d)";
    return pattern;
}

kvutils::GeoDateTime dateTimeFromMatch(const boost::xpressive::smatch& match, int firstGroup)
{
    kvutils::GeoDateTime result;
    result.year = groupNumber(match, firstGroup);
    result.month = groupNumber(match, firstGroup + 1);
    result.day = groupNumber(match, firstGroup + 2);
    result.hour = groupNumber(match, firstGroup + 3);
    result.minute = groupNumber(match, firstGroup + 4);
    result.second = groupNumber(match, firstGroup + 5);
    const std::string offsetHours = match[firstGroup + 6].str();
    const int minutes = std::atoi(offsetHours.c_str() + 1) * 60 + groupNumber(match, firstGroup + 7);
    result.tzOffsetMinutes = offsetHours[0] == '-' ? -minutes : minutes;
    return result;
}
} // namespace kvdoc
