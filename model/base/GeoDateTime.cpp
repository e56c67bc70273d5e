#include "model/base/GeoDateTime.h"

#include "model/base/RegexCache.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

namespace kvutils
{
namespace
{
constexpr int64_t secondsPerDay = 86400;

int64_t floorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

/** Days since 1970-01-01 of a proleptic Gregorian date (month 1-12). */
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = floorDivide(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate
{
    int64_t year;
    int month;
    int day;
};

CivilDate civilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = floorDivide(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

/**
    Seconds since the epoch of broken-down fields read as UTC, fields out of
    their ranges carried over as the C library's calendar functions do.
*/
int64_t civilSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    const int64_t yearCarry = floorDivide(month - 1, 12);
    const int64_t days = daysFromCivil(year + yearCarry, month - yearCarry * 12, 1) + (day - 1);
    return days * secondsPerDay + hour * 3600 + minute * 60 + second;
}

/** The UTC instant of a value: its fields minus its offset. */
int64_t utcSeconds(const GeoDateTime& value)
{
    return civilSeconds(value.year, value.month, value.day, value.hour, value.minute, value.second) -
           int64_t(value.tzOffsetMinutes) * 60;
}

/** The instant when it lies from the start of 1970 to the end of 3000, else nothing. */
std::optional<int64_t> comparableInstant(const GeoDateTime& value)
{
    static const int64_t firstInstant = 0;
    static const int64_t lastInstant = civilSeconds(3001, 1, 1, 0, 0, 0) - 1;
    const int64_t instant = utcSeconds(value);
    if (instant < firstInstant || instant > lastInstant)
        return std::nullopt;
    return instant;
}

int inRange(int value, int lowest, int highest)
{
    return value >= lowest && value <= highest ? value : 0;
}
} // namespace

GeoDateTime::GeoDateTime() = default;

GeoDateTime& GeoDateTime::setNow()
{
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    std::tm universal {};
    ::localtime_r(&now, &local);
    ::gmtime_r(&now, &universal);

    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;

    // The whole current offset, daylight saving included: local wall clock minus UTC wall clock.
    const int64_t localSeconds = civilSeconds(int64_t(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday,
                                              local.tm_hour, local.tm_min, local.tm_sec);
    const int64_t universalSeconds =
        civilSeconds(int64_t(universal.tm_year) + 1900, universal.tm_mon + 1, universal.tm_mday, universal.tm_hour,
                     universal.tm_min, universal.tm_sec);
    tzOffsetMinutes = static_cast<int>((localSeconds - universalSeconds) / 60);
    return *this;
}

std::string GeoDateTime::formatIso() const
{
    const long long magnitude = tzOffsetMinutes < 0 ? -(long long)tzOffsetMinutes : tzOffsetMinutes;
    const long long offsetHours = magnitude / 60;
    // Real offsets run up to 14 hours; anything larger prints as 00 to keep the width.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", inRange(year, 1900, 9999),
                  inRange(month, 1, 12), inRange(day, 1, 31), inRange(hour, 0, 23), inRange(minute, 0, 59),
                  inRange(second, 0, 59), tzOffsetMinutes < 0 ? '-' : '+', int(offsetHours <= 14 ? offsetHours : 0),
                  int(magnitude % 60));
    return text;
}

std::string GeoDateTime::formatShort() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", inRange(year, 1900, 9999), inRange(month, 1, 12),
                  inRange(day, 1, 31), inRange(hour, 0, 23), inRange(minute, 0, 59));
    return text;
}

std::string GeoDateTime::formatCompact() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", inRange(year, 1900, 9999), inRange(month, 1, 12),
                  inRange(day, 1, 31));
    return text;
}

GeoDateTime& GeoDateTime::parseIso(const std::string& text)
{
    clearFields();
    const auto& pattern =
        compiledRegex("^(\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)(?:([+-])(\\d\\d):([0-5]\\d))?$");
    boost::xpressive::smatch match;
    if (!boost::xpressive::regex_search(text, match, pattern))
        return *this;

    year = std::stoi(match[1].str());
    month = std::stoi(match[2].str());
    day = std::stoi(match[3].str());
    hour = std::stoi(match[4].str());
    minute = std::stoi(match[5].str());
    second = std::stoi(match[6].str());
    if (match[7].matched)
    {
        const int offset = std::stoi(match[8].str()) * 60 + std::stoi(match[9].str());
        tzOffsetMinutes = match[7].str() == "+" ? offset : -offset;
    }
    return *this;
}

bool GeoDateTime::compare(const GeoDateTime& other) const
{
    const auto mine = comparableInstant(*this);
    const auto theirs = comparableInstant(other);
    if (!mine)
        return false;
    return !theirs || *mine > *theirs;
}

GeoDateTime& GeoDateTime::normalize()
{
    if (isNull())
        return *this;
    const int64_t instant = utcSeconds(*this);
    const int64_t days = floorDivide(instant, secondsPerDay);
    const int64_t secondOfDay = instant - days * secondsPerDay;
    const CivilDate date = civilFromDays(days);
    year = static_cast<int>(date.year);
    month = date.month;
    day = date.day;
    hour = static_cast<int>(secondOfDay / 3600);
    minute = static_cast<int>(secondOfDay % 3600 / 60);
    second = static_cast<int>(secondOfDay % 60);
    tzOffsetMinutes = 0;
    return *this;
}

bool GeoDateTime::isNull() const
{
    return year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0 && tzOffsetMinutes == 0;
}

GeoDateTime& GeoDateTime::clearFields()
{
    year = month = day = hour = minute = second = 0;
    return *this;
}
} // namespace kvutils
