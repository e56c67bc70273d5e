/*
 * Tests GeoDateTime's ISO, short and compact formats, ISO parsing, compare, normalize and
 * clearFields. Each test runs once per zone in a list of five: the fixture's ScopedTimeZone sets
 * TZ before the test body and restores it after, so the results must hold whatever the local zone
 * is. The setNow test also confirms each zone's data is installed by checking its January offset.
 * make sets every field directly without checks, and parsed returns a fresh value after parseIso.
 */
#include "model/base/GeoDateTime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using kvutils::GeoDateTime;

namespace
{
/** Runs a test in one time zone and puts the previous zone back afterwards. */
class ScopedTimeZone
{
public:
    // Saves the current TZ, if any, before overwriting it; tzset makes the C library reread TZ so
    // localtime_r uses the new zone at once.
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* current = std::getenv("TZ"))
            previous = current;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts the saved TZ back, or unsets TZ when there was none, so each test leaves the
    // environment as it found it.
    ~ScopedTimeZone()
    {
        if (previous)
            ::setenv("TZ", previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Copying is deleted so that only one object ever restores the saved zone.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // Empty when TZ was unset, so the destructor unsets it rather than setting it.
    std::optional<std::string> previous;
};

// No range checks, so tests can build null, out-of-range and extreme values directly.
GeoDateTime make(int year, int month, int day, int hour, int minute, int second, int offset)
{
    GeoDateTime value;
    value.year = year;
    value.month = month;
    value.day = day;
    value.hour = hour;
    value.minute = minute;
    value.second = second;
    value.tzOffsetMinutes = offset;
    return value;
}

GeoDateTime parsed(const std::string& text)
{
    GeoDateTime value;
    value.parseIso(text);
    return value;
}

struct Zone
{
    const char* name;
    int januaryOffset; // minutes east of UTC in mid-January 2021
};

// gtest calls this to print a Zone parameter by its name in failure messages.
void PrintTo(const Zone& zone, std::ostream* out)
{
    *out << zone.name;
}

class GeoDateTimeInZone : public ::testing::TestWithParam<Zone>
{
protected:
    // Member initialisation runs before each test body, so the zone is in force for the whole test
    // and restored when the fixture is destroyed.
    ScopedTimeZone zone { GetParam().name };
};

TEST_P(GeoDateTimeInZone, SetNowGivesLocalClockAndWholeOffset)
{
    GeoDateTime now;
    const std::time_t before = std::time(nullptr);
    now.setNow();
    const std::time_t after = std::time(nullptr);

    std::tm local {};
    ::localtime_r(&before, &local);
    // tm_gmtoff is in seconds east of UTC; in Kathmandu 20700 seconds give 345 minutes.
    EXPECT_EQ(now.tzOffsetMinutes, local.tm_gmtoff / 60);
    EXPECT_EQ(now.year, local.tm_year + 1900);

    // The fields minus the offset are the UTC instant of now.
    std::tm universal {};
    universal.tm_year = now.year - 1900;
    universal.tm_mon = now.month - 1;
    universal.tm_mday = now.day;
    universal.tm_hour = now.hour;
    universal.tm_min = now.minute;
    universal.tm_sec = now.second;
    // timegm reads the fields as UTC, so subtracting the offset gives the real instant: 12:00 at
    // +60 is 11:00 UTC, which must fall between the two clock readings.
    const std::time_t instant = ::timegm(&universal) - std::time_t(now.tzOffsetMinutes) * 60;
    EXPECT_GE(instant, before);
    EXPECT_LE(instant, after);
    // 19 characters of date and time plus six for the sign, hours, colon and minutes of the
    // offset.
    EXPECT_EQ(now.formatIso().size(), 25u);

    // The zone really is in force (its data is installed), so the other tests run where they claim to.
    std::time_t january = 1610668800; // 2021-01-15T00:00:00Z
    ::localtime_r(&january, &local);
    EXPECT_EQ(local.tm_gmtoff / 60, GetParam().januaryOffset);
}

TEST_P(GeoDateTimeInZone, FormatsPrintFieldsInRangeAndRealOffsets)
{
    const GeoDateTime null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.formatIso(), "0000-00-00T00:00:00+00:00");
    EXPECT_EQ(null.formatShort(), "0000-00-00 00:00");
    EXPECT_EQ(null.formatCompact(), "00000000");
    // An offset alone makes a value non-null, so isNull needs every field and the offset at zero.
    EXPECT_FALSE(make(0, 0, 0, 0, 0, 0, 60).isNull());

    struct OffsetCase
    {
        int offset;
        const char* suffix;
    };
    // 59 prints as +00:59 and -90 as -01:30, while 900 minutes lies outside the accepted range and
    // prints as +00:00.
    const std::vector<OffsetCase> offsets = {
        { -90, "-01:30" }, { 0, "+00:00" },    { 345, "+05:45" },  { 780, "+13:00" }, { 825, "+13:45" },
        { 840, "+14:00" }, { -780, "-13:00" }, { -720, "-12:00" }, { 59, "+00:59" },  { 900, "+00:00" },
    };
    for (const auto& testCase : offsets)
    {
        const std::string text = make(2021, 3, 4, 5, 6, 7, testCase.offset).formatIso();
        EXPECT_EQ(text, std::string("2021-03-04T05:06:07") + testCase.suffix) << testCase.offset;
    }

    EXPECT_EQ(make(2021, 3, 4, 5, 6, 7, 0).formatShort(), "2021-03-04 05:06");
    EXPECT_EQ(make(2021, 3, 4, 5, 6, 7, 0).formatCompact(), "20210304");
    // Each field outside its range prints as zeros on its own: 1900 is printed, 1899 and 10000 are
    // not, and month 13, day 32 and hour 24 all become zero.
    EXPECT_EQ(make(1899, 13, 32, 24, 60, 60, 0).formatIso(), "0000-00-00T00:00:00+00:00");
    EXPECT_EQ(make(10000, 12, 31, 23, 59, 59, 0).formatShort(), "0000-12-31 23:59");
    EXPECT_EQ(make(1900, 1, 1, 0, 0, 0, 0).formatCompact(), "19000101");
    // Even the lowest int as an offset keeps the text at its fixed 25 characters.
    EXPECT_EQ(make(2021, 1, 1, 0, 0, 0, -2147483647 - 1).formatIso().size(), 25u);
}

TEST_P(GeoDateTimeInZone, ParseIsoWithAndWithoutOffset)
{
    const GeoDateTime value = parsed("2021-03-04T05:06:07+01:30");
    EXPECT_EQ(value.formatIso(), "2021-03-04T05:06:07+01:30");
    EXPECT_EQ(value.tzOffsetMinutes, 90);
    EXPECT_EQ(parsed("2021-03-04T05:06:07-00:30").tzOffsetMinutes, -30);
    EXPECT_EQ(parsed("2021-03-04T05:06:07+05:45").tzOffsetMinutes, 345);

    // Text without an offset leaves the stored offset as it was, here 120 minutes.
    GeoDateTime keeps = make(0, 0, 0, 0, 0, 0, 120);
    keeps.parseIso("2021-03-04T05:06:07");
    EXPECT_EQ(keeps.formatIso(), "2021-03-04T05:06:07+02:00");

    // No match clears the date and time, keeping the offset.
    GeoDateTime cleared = make(2020, 1, 2, 3, 4, 5, 60);
    // Single-digit month and day do not match the expected pattern.
    cleared.parseIso("2021-3-4T05:06:07");
    EXPECT_EQ(cleared.year + cleared.month + cleared.day + cleared.hour + cleared.minute + cleared.second, 0);
    EXPECT_EQ(cleared.tzOffsetMinutes, 60);
    EXPECT_TRUE(parsed("2021-03-04T05:06:07+01:60").isNull()); // minutes of an offset run to 59
    EXPECT_TRUE(parsed("").isNull());

    // parseIso stores out-of-range numbers as they are; only formatting zeroes them, and the
    // offset stays at its default of 0.
    const GeoDateTime unchecked = parsed("2021-13-40T99:99:99");
    EXPECT_EQ(unchecked.month, 13);
    EXPECT_EQ(unchecked.day, 40);
    EXPECT_EQ(unchecked.formatIso(), "2021-00-00T00:00:00+00:00");

    // With several lines in the text, the value comes from the last line, not the first one found.
    EXPECT_EQ(parsed("junk\n2022-05-06T07:08:09Z\n2023-01-02T03:04:05-02:00\n").formatIso(),
              "2023-01-02T03:04:05-02:00");

    // Offsets that are not whole hours, such as 779 and -779, must survive the round trip
    // unchanged.
    for (int offset : { -840, -779, -90, 0, 1, 345, 779, 780, 825, 840 })
    {
        const GeoDateTime original = make(2024, 2, 29, 23, 59, 58, offset);
        const GeoDateTime back = parsed(original.formatIso());
        EXPECT_EQ(back.formatIso(), original.formatIso()) << offset;
        EXPECT_EQ(back.tzOffsetMinutes, offset);
    }
}

TEST_P(GeoDateTimeInZone, CompareOrdersUtcInstants)
{
    // 10:00 at +01:00 is 09:00 UTC, earlier than 09:30 at +00:00; compare is true only when this
    // value is the later instant.
    const GeoDateTime earlier = make(2021, 1, 1, 10, 0, 0, 60);
    const GeoDateTime later = make(2021, 1, 1, 9, 30, 0, 0);
    EXPECT_FALSE(earlier.compare(later));
    EXPECT_TRUE(later.compare(earlier));

    // 14:45 at +05:45 is 09:00 UTC, so neither value is later than the other.
    const GeoDateTime same = make(2021, 1, 1, 14, 45, 0, 345);
    const GeoDateTime sameUtc = make(2021, 1, 1, 9, 0, 0, 0);
    EXPECT_FALSE(same.compare(sameUtc));
    EXPECT_FALSE(sameUtc.compare(same));

    // Across the spring change in Brussels: 01:30 at +01:00 is an hour before 03:30 at +02:00.
    const GeoDateTime beforeChange = parsed("2021-03-28T01:30:00+01:00");
    const GeoDateTime afterChange = parsed("2021-03-28T03:30:00+02:00");
    EXPECT_TRUE(afterChange.compare(beforeChange));
    EXPECT_FALSE(beforeChange.compare(afterChange));
    // A wall-clock time that does not exist locally still has its instant.
    EXPECT_TRUE(parsed("2021-03-28T02:30:00+00:00").compare(parsed("2021-03-28T02:29:59+00:00")));

    const GeoDateTime null;
    // Each value inside the 1970 to 3000 range is later than the null value.
    for (const char* text : { "1970-01-01T00:00:00+00:00", "2021-06-01T12:00:00-09:30", "3000-12-31T23:59:59+00:00" })
    {
        EXPECT_TRUE(parsed(text).compare(null)) << text;
        EXPECT_FALSE(null.compare(parsed(text))) << text;
    }
    // Outside 1970-3000 every value is the same instant as the null value.
    for (const char* text : { "1969-12-31T23:59:59+00:00", "1970-01-01T00:30:00+01:00", "3001-01-01T00:00:00+00:00" })
    {
        // 00:30 at +01:00 is 23:30 UTC the day before 1970, so it counts as out of range even
        // though its own year is 1970.
        EXPECT_FALSE(parsed(text).compare(null)) << text;
        EXPECT_FALSE(null.compare(parsed(text))) << text;
        EXPECT_FALSE(parsed(text).compare(parsed("1900-01-01T00:00:00+00:00"))) << text;
    }
}

TEST_P(GeoDateTimeInZone, NormalizeGivesTheSameInstantInUtc)
{
    struct NormalizeCase
    {
        const char* input;
        const char* expected;
    };
    // These cross day, month and year edges and daylight-saving changes, and 02:30 on 31 October
    // gives 00:30 or 01:30 depending only on the stored offset, so normalize uses that offset, not
    // the local zone's rules; the 1960 case lies outside the range compare uses.
    const std::vector<NormalizeCase> cases = {
        { "2021-01-01T00:30:00+01:00", "2020-12-31T23:30:00+00:00" },
        { "2021-03-28T03:30:00+02:00", "2021-03-28T01:30:00+00:00" },
        { "2021-10-31T02:30:00+02:00", "2021-10-31T00:30:00+00:00" },
        { "2021-10-31T02:30:00+01:00", "2021-10-31T01:30:00+00:00" },
        { "2024-02-29T23:00:00-02:00", "2024-03-01T01:00:00+00:00" },
        { "2023-12-31T23:59:59-00:01", "2024-01-01T00:00:59+00:00" },
        { "2021-01-01T05:00:00+05:45", "2020-12-31T23:15:00+00:00" },
        { "1960-03-01T00:10:00+13:00", "1960-02-29T11:10:00+00:00" },
    };
    for (const auto& testCase : cases)
    {
        GeoDateTime value = parsed(testCase.input);
        value.normalize();
        EXPECT_EQ(value.formatIso(), testCase.expected) << testCase.input;
    }
    // Out-of-range fields carry over.
    GeoDateTime overflowing = make(2021, 2, 30, 25, 61, 61, 0);
    // 30 February is 2 March, and 25:61:61 is one day plus 02:02:01, giving 3 March at 02:02:01;
    // normalize returns the value itself, so calls can be chained.
    EXPECT_EQ(overflowing.normalize().formatIso(), "2021-03-03T02:02:01+00:00");

    GeoDateTime null;
    // A null value stays null rather than turning into some real instant.
    EXPECT_TRUE(null.normalize().isNull());

    // Normalising keeps the order that compare sees.
    GeoDateTime first = parsed("2021-03-28T01:59:00+01:00");
    GeoDateTime second = parsed("2021-03-28T03:01:00+02:00");
    EXPECT_TRUE(second.compare(first));
    // first is 00:59 UTC and second is 01:01 UTC, so their order survives normalising.
    EXPECT_TRUE(second.normalize().compare(first.normalize()));
}

TEST_P(GeoDateTimeInZone, ClearFieldsKeepsTheOffset)
{
    GeoDateTime value = make(2021, 3, 4, 5, 6, 7, 345);
    // Only date and time are zeroed; the 345-minute offset survives, so the value is not null
    // until the offset is also set to 0.
    value.clearFields();
    EXPECT_EQ(value.formatIso(), "0000-00-00T00:00:00+05:45");
    EXPECT_FALSE(value.isNull());
    value.tzOffsetMinutes = 0;
    EXPECT_TRUE(value.isNull());
}

// gtest test names allow only letters, digits and underscores, so Europe/Brussels becomes
// Europe_Brussels.
std::string zoneTestName(const ::testing::TestParamInfo<Zone>& zone)
{
    std::string name = zone.param.name;
    for (auto& character : name)
        if (!std::isalnum(static_cast<unsigned char>(character)))
            character = '_';
    return name;
}

// UTC, two zones with daylight saving, one on each side of the equator, and two zones whose
// offsets are not whole hours (345 and -210 minutes in January).
INSTANTIATE_TEST_SUITE_P(TimeZones, GeoDateTimeInZone,
                         ::testing::Values(Zone { "UTC", 0 }, Zone { "Europe/Brussels", 60 },
                                           Zone { "Pacific/Auckland", 780 }, Zone { "Asia/Kathmandu", 345 },
                                           Zone { "America/St_Johns", -210 }),
                         zoneTestName);

} // namespace
