/*
 * Checks that appendIsoText appends exactly the text GeoDateTime::formatIso gives: for edge values
 * of each field taken one at a time, for many random values, and through the date items that write
 * that text. dateOf builds a value from seven ints, and appendedText appends behind existing bytes
 * and strips them again. Every comparison uses formatIso as the reference.
 */
#include "model/items/DateTimeText.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DateTimeRangeItem.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>
#include <vector>

using kvdoc::appendIsoText;
using kvutils::GeoDateTime;

namespace
{
/** A value from its seven fields: year, month, day, hour, minute, second and offset in minutes. */
GeoDateTime dateOf(const std::array<int, 7>& fields)
{
    // Starts from a default GeoDateTime; the pointer table then sets the fields in the order the
    // array lists them.
    GeoDateTime value;
    int* const slots[] = { &value.year,   &value.month,          &value.day, &value.hour, &value.minute,
                           &value.second, &value.tzOffsetMinutes };
    for (std::size_t index = 0; index < fields.size(); ++index)
        *slots[index] = fields[index];
    return value;
}

/** What the hand-written form gives, appended behind bytes already there. */
std::string appendedText(const GeoDateTime& value)
{
    // Starting from five bytes checks that appending keeps what is already there; substr(5)
    // removes exactly those five.
    std::string out = "ahead";
    appendIsoText(out, value);
    return out.substr(5);
}

// Each field at and beyond the edges of its range, and far off.
const std::vector<int> years = {
    INT_MIN, -1, 0, 1, 999, 1899, 1900, 1901, 1999, 2000, 2024, 9998, 9999, 10000, INT_MAX
};
// As with years, the month and day values sit just inside and just outside the usual range, along
// with the int extremes.
const std::vector<int> months = { INT_MIN, -1, 0, 1, 9, 10, 12, 13, 100, INT_MAX };
const std::vector<int> days = { INT_MIN, -1, 0, 1, 9, 10, 31, 32, INT_MAX };
const std::vector<int> clockValues = { INT_MIN, -1, 0, 1, 9, 10, 23, 24, 59, 60, 99, 100, INT_MAX };
// Offsets are in minutes, clustered around several points of both signs, with INT_MIN, INT_MAX and
// their neighbours.
const std::vector<int> offsets = { INT_MIN, INT_MIN + 1, -901, -900, -899, -841, -840, -839, -781,        -61,    -60,
                                   -59,     -1,          0,    1,    9,    10,   59,   60,   61,          599,    600,
                                   780,     839,         840,  841,  899,  900,  901,  6000, INT_MAX - 1, INT_MAX };

TEST(DateTimeText, IsoTextIsTheBytesOfFormatIsoAtEveryEdge)
{
    // Each field is varied alone while the others stay ordinary, and the value under test is
    // streamed into the failure message.
    for (int year : years)
        EXPECT_EQ(appendedText(dateOf({ year, 6, 7, 8, 9, 10, 60 })), dateOf({ year, 6, 7, 8, 9, 10, 60 }).formatIso())
            << year;
    for (int month : months)
        EXPECT_EQ(appendedText(dateOf({ 2021, month, 7, 8, 9, 10, 0 })),
                  dateOf({ 2021, month, 7, 8, 9, 10, 0 }).formatIso())
            << month;
    for (int day : days)
        EXPECT_EQ(appendedText(dateOf({ 2021, 3, day, 8, 9, 10, 0 })),
                  dateOf({ 2021, 3, day, 8, 9, 10, 0 }).formatIso())
            << day;
    for (int value : clockValues)
    {
        EXPECT_EQ(appendedText(dateOf({ 2021, 3, 4, value, 9, 10, 0 })),
                  dateOf({ 2021, 3, 4, value, 9, 10, 0 }).formatIso())
            << "hour " << value;
        EXPECT_EQ(appendedText(dateOf({ 2021, 3, 4, 5, value, 10, 0 })),
                  dateOf({ 2021, 3, 4, 5, value, 10, 0 }).formatIso())
            << "minute " << value;
        EXPECT_EQ(appendedText(dateOf({ 2021, 3, 4, 5, 6, value, 0 })),
                  dateOf({ 2021, 3, 4, 5, 6, value, 0 }).formatIso())
            << "second " << value;
    }
    for (int offset : offsets)
        EXPECT_EQ(appendedText(dateOf({ 2021, 3, 4, 5, 6, 7, offset })),
                  dateOf({ 2021, 3, 4, 5, 6, 7, offset }).formatIso())
            << offset;
    // A default GeoDateTime writes every field as zeros, with a +00:00 offset.
    EXPECT_EQ(appendedText(GeoDateTime()), "0000-00-00T00:00:00+00:00");
    // -330 minutes is 5 hours and 30 minutes, written as -05:30 after the seconds.
    EXPECT_EQ(appendedText(dateOf({ 1999, 12, 31, 23, 59, 58, -330 })), "1999-12-31T23:59:58-05:30");
}

TEST(DateTimeText, IsoTextIsTheBytesOfFormatIsoOverManyValues)
{
    // Fields drawn a little beyond their ranges, so that every digit and the zero fill come up.
    std::mt19937 draw(27);
    // Seed 27 makes the 20000 draws the same on every run, so a failure can be repeated; the year
    // range reaches from four-digit into five-digit years.
    std::uniform_int_distribution<int> year(1850, 10050);
    std::uniform_int_distribution<int> month(-2, 14);
    std::uniform_int_distribution<int> day(-2, 33);
    std::uniform_int_distribution<int> clockField(-2, 61);
    std::uniform_int_distribution<int> offset(-1000, 1000);
    for (int round = 0; round < 20000; ++round)
    {
        const GeoDateTime value = dateOf(
            { year(draw), month(draw), day(draw), clockField(draw), clockField(draw), clockField(draw), offset(draw) });
        // ASSERT stops at the first mismatch instead of reporting thousands; year and offset are
        // printed to identify the case.
        ASSERT_EQ(appendedText(value), value.formatIso()) << value.year << " " << value.tzOffsetMinutes;
    }
}

TEST(DateTimeText, DateItemsWriteTheFormatIsoText)
{
    const GeoDateTime first = dateOf({ 2021, 3, 4, 5, 6, 7, -90 });
    // Every field of second lies past its usual range, so the range item is checked on such values
    // too.
    const GeoDateTime second = dateOf({ 10000, 13, 0, 24, 60, 60, 901 });
    kvdoc::DateTimeItem at(first);
    EXPECT_EQ(at.getValueBytes(nullptr), first.formatIso());
    std::string appended = "x";
    // appendValueBytes adds behind the existing "x" instead of replacing it.
    at.appendValueBytes(appended, nullptr);
    EXPECT_EQ(appended, "x" + first.formatIso());

    kvdoc::DateTimeRangeItem range;
    range.value = { first, second };
    // A range writes its two ends joined by '/'.
    EXPECT_EQ(range.getValueBytes(nullptr), first.formatIso() + "/" + second.formatIso());
}
} // namespace
