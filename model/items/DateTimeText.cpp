/*
 * Turns date-time values into their fixed 25-character text and back. appendIsoText writes digits
 * straight into a character template. dateTimeAtStart checks the same layout by hand, one position
 * at a time. dateTimeValuePattern gives the same layout as a regular expression with eight groups,
 * and dateTimeFromMatch rebuilds a value from those groups, so the pattern and the reader of its
 * groups must keep one group order.
 */
#include "model/items/DateTimeText.h"

#include <cstdlib>

namespace kvdoc
{
namespace
{
int groupNumber(const boost::xpressive::smatch& match, int group)
{
    // An unmatched group's str() is empty, and atoi of an empty string gives 0.
    return std::atoi(match[group].str().c_str());
}
/** Two digits, the first within [low, high], as a number; -1 when they are not. */
int twoDigits(const char* text, char low, char high)
{
    // Reads only text[0] and text[1], which the caller must supply. Example: "17" with low '0' and
    // high '1' gives 17, while "27" gives -1.
    const bool digits = text[0] >= low && text[0] <= high && text[1] >= '0' && text[1] <= '9';
    return digits ? (text[0] - '0') * 10 + (text[1] - '0') : -1;
}
} // namespace

void appendIsoText(std::string& out, const kvutils::GeoDateTime& value)
{
    // Each field as formatIso prints it: out of its range it is 0.
    const auto field = [](int number, int lowest, int highest)
    { return number >= lowest && number <= highest ? number : 0; };
    // The sign is written apart from the digits: -345 minutes gives magnitude 345, hours 5,
    // minutes 45 and the text "-05:45".
    const long long magnitude = value.tzOffsetMinutes < 0 ? -static_cast<long long>(value.tzOffsetMinutes)
                                                          : static_cast<long long>(value.tzOffsetMinutes);
    const long long offsetHours = magnitude / 60;
    // A year outside 1900..9999 is written as "0000".
    const int year = field(value.year, 1900, 9999);
    const int numbers[] = { field(value.month, 1, 12),       field(value.day, 1, 31),
                            field(value.hour, 0, 23),        field(value.minute, 0, 59),
                            field(value.second, 0, 59),      static_cast<int>(offsetHours <= 14 ? offsetHours : 0),
                            static_cast<int>(magnitude % 60) };
    // The template already holds every separator and a '+' sign, so only the digits change, plus
    // position 19 when the offset is negative.
    char text[25] = { '0', '0', '0', '0', '-', '0', '0', '-', '0', '0', 'T', '0', '0',
                      ':', '0', '0', ':', '0', '0', '+', '0', '0', ':', '0', '0' };
    text[0] = static_cast<char>('0' + year / 1000);
    text[1] = static_cast<char>('0' + year / 100 % 10);
    text[2] = static_cast<char>('0' + year / 10 % 10);
    text[3] = static_cast<char>('0' + year % 10);
    // The start positions of MM, DD, hh, mm, ss, the offset hours and the offset minutes, in the
    // order of numbers[].
    const int at[] = { 5, 8, 11, 14, 17, 20, 23 };
    for (int index = 0; index < 7; ++index)
    {
        text[at[index]] = static_cast<char>('0' + numbers[index] / 10);
        text[at[index] + 1] = static_cast<char>('0' + numbers[index] % 10);
    }
    if (value.tzOffsetMinutes < 0)
    {
        text[19] = '-';
    }
    out.append(text, sizeof text);
}

bool dateTimeAtStart(const std::string& text, kvutils::GeoDateTime& value)
{
    // The pattern below, by hand: YYYY-MM-DDThh:mm:ss followed by [+-]hh:mm.
    if (text.size() < 25)
    {
        return false;
    }
    // Positions follow YYYY-MM-DDThh:mm:ss+hh:mm. The size check above keeps all 25 reads inside
    // the text.
    const char* at = text.data();
    const int yearHigh = twoDigits(at, '0', '9');
    const int yearLow = twoDigits(at + 2, '0', '9');
    // Bounding only the first digit gives a coarse range, as the pattern does, so month "19" or
    // day "39" still pass.
    const int month = twoDigits(at + 5, '0', '1');
    const int day = twoDigits(at + 8, '0', '3');
    const int hour = twoDigits(at + 11, '0', '2');
    const int minute = twoDigits(at + 14, '0', '5');
    const int second = twoDigits(at + 17, '0', '5');
    const int offsetHours = twoDigits(at + 20, '0', '1');
    const int offsetMinutes = twoDigits(at + 23, '0', '5');
    const bool separators = at[4] == '-' && at[7] == '-' && at[10] == 'T' && at[13] == ':' && at[16] == ':' &&
                            (at[19] == '+' || at[19] == '-') && at[22] == ':';
    if (!separators || yearHigh < 0 || yearLow < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
        offsetHours < 0 || offsetMinutes < 0)
    {
        return false;
    }
    kvutils::GeoDateTime result;
    result.year = yearHigh * 100 + yearLow;
    result.month = month;
    result.day = day;
    result.hour = hour;
    result.minute = minute;
    result.second = second;
    const int offset = offsetHours * 60 + offsetMinutes;
    // The sign covers hours and minutes together: "-05:45" gives -345.
    result.tzOffsetMinutes = at[19] == '-' ? -offset : offset;
    // value is written only here and is left as it was on every failing path.
    value = result;
    return true;
}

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
    // The sign comes from the text, not from atoi. With "-00" and 30 minutes, atoi would give 0
    // and the sign would be lost; skipping the sign character and negating at the end gives -30.
    const int minutes = std::atoi(offsetHours.c_str() + 1) * 60 + groupNumber(match, firstGroup + 7);
    result.tzOffsetMinutes = offsetHours[0] == '-' ? -minutes : minutes;
    return result;
}
} // namespace kvdoc
