/*
 * Tests each item class one behaviour at a time. Covered are tag validation, defaults and
 * value-type letters, reading and writing each kind's value through strings and streams, cloning,
 * and the failures of the base item and of serializeItem. Failures are caught with failureOf and
 * compared by class name and code. Where the wording matters, the full message built by messageOf
 * is compared. Stream cases check both the value read and where the stream is left afterwards.
 */
#include "ItemTestSupport.h"

#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DateTimeRangeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/PathItem.h"
#include "model/items/TextItem.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>

using namespace kvdoc;
using tarniltest::failureOf;

namespace
{
// One row: a tag to try and whether setTag must accept it.
struct TagCase
{
    const char* tag;
    bool valid;
};

TEST(ItemTree, TagRule)
{
    // Rejected here: one-character tags, the empty tag, a leading or trailing '_' or '%', spaces,
    // dashes and a non-ASCII byte.
    const TagCase cases[] = {
        { "At", true },         { "Doc%Content", true }, { "Snd%ServiceOrder", true },
        { "Local%Note", true }, { "a_b%1", true },       { "Record%0012", true },
        { "A", false },         { "7", false },          { "", false },
        { "_ab", false },       { "%ab", false },        { "ab%", false },
        { "ab_", false },       { "a b", false },        { "a-b", false },
        { "Tag\xE9", false },
    };
    for (const auto& testCase : cases)
    {
        // A fresh item tagged Old for each case shows that a rejected tag leaves the old one in
        // place.
        IntegerItem item("Old", 0);
        const auto failure = failureOf([&] { item.setTag(testCase.tag); });
        if (testCase.valid)
        {
            EXPECT_EQ(failure.code, -1) << testCase.tag;
            EXPECT_EQ(item.getTag(), testCase.tag);
        }
        else
        {
            // Code 1 of keInvalidOperation appears as "001" in the message.
            EXPECT_EQ(failure.code, 1) << testCase.tag;
            EXPECT_EQ(failure.className, "keInvalidOperation");
            EXPECT_EQ(item.getTag(), "Old") << testCase.tag;
        }
    }
}

TEST(ItemTree, InvalidTagInConstructorMakesNoItemAndNamesTheTag)
{
    // A one-character tag fails inside the constructor, and the message quotes the tag.
    const auto failure = failureOf([] { TextItem item("x", u"text"); });
    EXPECT_EQ(failure.message,
              tarniltest::messageOf("keInvalidOperation", "001",
                                    "item::setTag() got invalid tag value 'x'. Tag must be minimum one char from the "
                                    "subset [a-zA-Z0-9_%], not starting and not ending in a '%' or '_'"));
    // A leading '%' is rejected by the BinaryItem constructor too.
    EXPECT_EQ(failureOf([] { BinaryItem item("%Body", std::string("x"), 'B'); }).code, 1);
}

TEST(ItemTree, DefaultsAndValueTypes)
{
    TextItem text;
    EXPECT_EQ(text.getTag(), "NOTAG");
    EXPECT_EQ(text.byteRepresentation(), 'B');
    EXPECT_EQ(text.marker, '~');
    EXPECT_EQ(IntegerItem().valueType(), 'I');
    EXPECT_EQ(BinaryItem().valueType(), 'B');
    EXPECT_EQ(PathItem().valueType(), 'P');
    EXPECT_EQ(TextItem().valueType(), 'T');
    EXPECT_EQ(DateTimeItem().valueType(), 'U');
    EXPECT_TRUE(DateTimeItem().value.isNull());
    EXPECT_EQ(DateTimeRangeItem().valueType(), 'R');
    // A default range starts with a non-null first value, unlike the null value of a default
    // DateTimeItem.
    EXPECT_FALSE(DateTimeRangeItem().value.first.isNull());
    EXPECT_EQ(Item().valueType(), '~');
    // The base Item cannot be cloned and yields null.
    EXPECT_EQ(Item().clone(), nullptr);
    EncryptedItem encrypted;
    EXPECT_EQ(encrypted.marker, '*');
    // Reports '~' until originalValueType is set; the clone test shows 'T' once it is.
    EXPECT_EQ(encrypted.valueType(), '~');
    // Built from a date-time alone, the item takes the tag At.
    EXPECT_EQ(DateTimeItem(kvutils::GeoDateTime()).getTag(), "At");
    // The std::string constructor of TextItem stops at the first NUL, while BinaryItem with an
    // explicit length keeps all five bytes.
    EXPECT_EQ(TextItem("Name", std::string("ab\0cd", 5)).value, u"ab");
    EXPECT_EQ(BinaryItem("Data", "ab\0cd", 5, 'H').value, std::string("ab\0cd", 5));
    EXPECT_EQ(BinaryItem("Data", "ab\0cd", 5, 'H').byteRepresentation(), 'H');
    EXPECT_EQ(TextItem("Name", u"x").getWideTag(), u"Name");
}

struct IntegerCase
{
    std::string bytes;
    int expectedCode; // -1: reads
    std::int32_t value;
};

TEST(ItemTree, IntegerFromBytes)
{
    // Leading zeros, "-0", a lone "-" and the empty string all read; the last two give 0.
    const IntegerCase cases[] = {
        { "007", -1, 7 },
        { "-0", -1, 0 },
        { "-", -1, 0 },
        { "", -1, 0 },
        { "-42", -1, -42 },
        { "2147483647", -1, std::numeric_limits<std::int32_t>::max() },
        { "-2147483648", -1, std::numeric_limits<std::int32_t>::min() },
        // Outside the range the value saturates instead of overflowing.
        { "99999999999999999999", -1, std::numeric_limits<std::int32_t>::max() },
        { "-99999999999999999999", -1, std::numeric_limits<std::int32_t>::min() },
        { "+5", 103, 0 },
        { "5 ", 103, 0 },
        { "1-2", 103, 0 },
        { "--1", 103, 0 },
        { "12a", 103, 0 },
    };
    for (const auto& testCase : cases)
    {
        IntegerItem item("Count", 99);
        const auto failure = failureOf([&] { item.setValueBytes(testCase.bytes); });
        // Code 103 covers a '+' sign, a trailing space, an inner or doubled minus and letters.
        EXPECT_EQ(failure.code, testCase.expectedCode) << testCase.bytes;
        if (testCase.expectedCode == -1)
        {
            EXPECT_EQ(item.value, testCase.value) << testCase.bytes;
        }
        else
        {
            // The message quotes the bytes exactly as given.
            EXPECT_EQ(failure.message,
                      tarniltest::messageOf("keCorruptedDocument", "103",
                                            "at IntegerItem 'Count' expected numerical value but got[" +
                                                testCase.bytes + "]"));
        }
    }
    // Written without a plus sign or leading zeros.
    EXPECT_EQ(IntegerItem("Count", -42).getValueBytes(nullptr), "-42");
    EXPECT_EQ(IntegerItem("Count", 0).getValueBytes(nullptr), "0");
    EXPECT_EQ(IntegerItem("Count", std::numeric_limits<std::int32_t>::min()).getValueBytes(nullptr), "-2147483648");
}

TEST(ItemTree, IntegerFromStream)
{
    IntegerItem item("Count", 5);
    std::istringstream digits("1-2");
    // From a stream, a minus after the first byte is code 104, and the message names that
    // character.
    const auto failure = failureOf([&] { item.setValueBytes(digits, 3); });
    EXPECT_EQ(failure.message, tarniltest::messageOf("keCorruptedDocument", "104",
                                                     "at IntegerItem 'Count' expected numerical value but got[-] "
                                                     "inside value"));

    std::istringstream untouched("123");
    // Length 0 sets the value to 0 and reads nothing, so tellg stays at 0.
    item.setValueBytes(untouched, 0);
    EXPECT_EQ(item.value, 0);
    EXPECT_EQ(untouched.tellg(), 0);

    std::istringstream negative("-17}");
    item.setValueBytes(negative, 3);
    EXPECT_EQ(item.value, -17);
    // Reads exactly three bytes, leaving '}' as the next character.
    EXPECT_EQ(negative.get(), '}');

    // A number cut short is a document cut short.
    std::istringstream shortStream("12");
    // Four bytes requested from a two-byte stream gives code 102.
    EXPECT_EQ(failureOf([&] { item.setValueBytes(shortStream, 4); }).code, 102);
}

TEST(ItemTree, TextBytesAreUtf8OfEachUnit)
{
    TextItem accented("Name", u"\u00E9");
    // U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(accented.getValueBytes(nullptr), "\xC3\xA9");
    // A surrogate pair must come back unchanged after writing and reading.
    TextItem pair("Name", u"\xD83D\xDE00");
    TextItem back;
    back.setValueBytes(pair.getValueBytes(nullptr));
    EXPECT_EQ(back.value, pair.value);

    TextItem kept("Name", u"kept");
    // A lone continuation byte throws std::range_error rather than a keException, and the old
    // value stays.
    EXPECT_THROW(kept.setValueBytes(std::string("\x80", 1)), std::range_error);
    EXPECT_EQ(kept.value, u"kept");
}

TEST(ItemTree, StreamValuesStopAtZeroExceptBinary)
{
    const std::string bytes("ab\0cd", 5);
    {
        std::istringstream stream(bytes);
        TextItem text;
        text.setValueBytes(stream, 5);
        // All five bytes are read, but the text ends at the NUL.
        EXPECT_EQ(text.value, u"ab");
    }
    {
        std::istringstream stream(bytes);
        PathItem path;
        path.setValueBytes(stream, 5);
        EXPECT_EQ(path.value, "ab");
    }
    {
        std::istringstream stream(bytes);
        BinaryItem binary;
        binary.setValueBytes(stream, 5);
        // Binary keeps every byte, NUL included.
        EXPECT_EQ(binary.value, bytes);
    }
    {
        // An overlong zero ends the text as a zero byte does, so it reads as it writes.
        std::istringstream stream("ab\xC0\x80"
                                  "cd");
        TextItem text;
        text.setValueBytes(stream, 6);
        // C0 80 is the two-byte overlong form of zero.
        EXPECT_EQ(text.value, u"ab");
    }
    {
        // A short stream gives a text or path the shorter value.
        std::istringstream stream("abc");
        PathItem path;
        path.setValueBytes(stream, 10);
        // Ten requested from three bytes gives "abc" without failing, unlike the binary case
        // below.
        EXPECT_EQ(path.value, "abc");
    }
}

TEST(ItemTree, BinaryShortStreamFailsAndKeepsOldValue)
{
    BinaryItem binary("Data", std::string("old"), 'B');
    std::istringstream stream("xyz");
    // Binary needs every requested byte: 5 asked, 3 available gives code 102.
    const auto failure = failureOf([&] { binary.setValueBytes(stream, 5); });
    EXPECT_EQ(failure.message,
              tarniltest::messageOf("keCorruptedDocument", "102",
                                    "unable to read all '5'bytes from the input stream; got only '3' bytes"));
    // The failed read leaves the old value in place.
    EXPECT_EQ(binary.value, "old");

    EncryptedItem encrypted;
    std::istringstream cipherBytes("12");
    // Encrypted items fail the same way on a short stream.
    EXPECT_EQ(failureOf([&] { encrypted.setValueBytes(cipherBytes, 3); }).code, 102);
}

struct DateTimeCase
{
    std::string text;
    int year, month, day, hour, minute, second, offset;
};

TEST(ItemTree, DateTimeFromText)
{
    // Days, months and hours are not range-checked on reading (Feb 30, month 19, hour 29), and
    // surrounding text is ignored. The offset is sign × (hours × 60 + minutes), e.g. -05:30 gives
    // -330 and -16:07 gives -967. Per these rows, a candidate with month 31 or offset +20:00 is
    // passed over for a later match.
    const DateTimeCase cases[] = {
        { "xx2020-02-30T10:00:00+01:00yy", 2020, 2, 30, 10, 0, 0, 60 },
        { "2020-19-39T29:59:59-05:30", 2020, 19, 39, 29, 59, 59, -330 },
        { "2021-01-01T00:00:00-00:30", 2021, 1, 1, 0, 0, 0, -30 },
        { "2021-01-01T00:00:00+00:30", 2021, 1, 1, 0, 0, 0, 30 },
        // Offsets with any minutes, as the date-time value writes them.
        { "2021-06-01T12:00:00+05:45", 2021, 6, 1, 12, 0, 0, 345 },
        { "2021-06-01T12:00:00-09:59", 2021, 6, 1, 12, 0, 0, -599 },
        // The first match counts, at the start or after a near miss there.
        { "2022-01-02T03:04:05+06:07 and 2023-01-01T00:00:00+00:00", 2022, 1, 2, 3, 4, 5, 367 },
        { "2021-31-01T00:00:00+00:00 2022-01-02T03:04:05-16:07", 2022, 1, 2, 3, 4, 5, -967 },
        { "2021-01-01T00:00:00+20:00/2022-01-02T03:04:05+06:07", 2022, 1, 2, 3, 4, 5, 367 },
    };
    for (const auto& testCase : cases)
    {
        DateTimeItem item("At");
        item.setValueBytes(testCase.text);
        const auto& value = item.value;
        EXPECT_EQ(value.year, testCase.year) << testCase.text;
        EXPECT_EQ(value.month, testCase.month) << testCase.text;
        EXPECT_EQ(value.day, testCase.day) << testCase.text;
        EXPECT_EQ(value.hour, testCase.hour) << testCase.text;
        EXPECT_EQ(value.minute, testCase.minute) << testCase.text;
        EXPECT_EQ(value.second, testCase.second) << testCase.text;
        EXPECT_EQ(value.tzOffsetMinutes, testCase.offset) << testCase.text;
    }
    DateTimeItem item("At");
    // An offset without its colon fails with 107, and the message quotes the input.
    const auto failure = failureOf([&] { item.setValueBytes("2021-06-01T12:00:00+0545"); });
    EXPECT_EQ(failure.message, tarniltest::messageOf("keCorruptedDocument", "107",
                                                     "expected date time in format 'YYYY-MM-DDThh:mm:ss{+/-}hh:mm' "
                                                     "with realistic ranges but got [2021-06-01T12:00:00+0545]"));
}

TEST(ItemTree, DateTimeWithOddOffsetRoundTrips)
{
    DateTimeItem item("At");
    // 345 minutes is +05:45.
    item.value.tzOffsetMinutes = 345;
    DateTimeItem back;
    back.setValueBytes(item.getValueBytes(nullptr));
    EXPECT_EQ(back.getValueBytes(nullptr), item.getValueBytes(nullptr));
    EXPECT_EQ(back.value.tzOffsetMinutes, 345);
}

TEST(ItemTree, DateTimeFromStreamNeedsTwentyFiveBytes)
{
    DateTimeItem item;
    std::istringstream stream("2021-01-01T00:00:00+00:00");
    // The stream form needs exactly 25 bytes; 24 gives 108 and leaves the stream at 0.
    const auto failure = failureOf([&] { item.setValueBytes(stream, 24); });
    EXPECT_EQ(failure.message,
              tarniltest::messageOf("keCorruptedDocument", "108",
                                    "expected 25 bytes date time formatted as 'YYYY-MM-DDThh:mm:ss{+/-}hh:mm' but "
                                    "got to read '24' bytes"));
    EXPECT_EQ(stream.tellg(), 0);
    item.setValueBytes(stream, 25);
    EXPECT_EQ(item.value.year, 2021);

    std::istringstream cut("2021-01-01T00:00");
    // 25 requested but only 16 available gives 107, not the short-stream 102.
    EXPECT_EQ(failureOf([&] { item.setValueBytes(cut, 25); }).code, 107);
}

TEST(ItemTree, DateTimeOutOfRangeFieldWritesZeros)
{
    DateTimeItem item;
    item.setValueBytes("2020-19-10T10:00:00+00:00");
    // Month 19, accepted on reading, is written as 00.
    EXPECT_EQ(item.getValueBytes(nullptr), "2020-00-10T10:00:00+00:00");
}

TEST(ItemTree, DateTimeRange)
{
    DateTimeRangeItem range;
    range.value.first.parseIso("2021-01-02T03:04:05+01:00");
    range.value.second.parseIso("2022-06-07T08:09:10-02:30");
    const std::string bytes = range.getValueBytes(nullptr);
    // 25 bytes per date-time plus the '/' separator give 51.
    ASSERT_EQ(bytes.size(), 51u);
    EXPECT_EQ(bytes[25], '/');

    DateTimeRangeItem back;
    std::istringstream stream(bytes);
    back.setValueBytes(stream, 51);
    EXPECT_EQ(back.getValueBytes(nullptr), bytes);
    // -02:30 reads back as -150 minutes.
    EXPECT_EQ(back.value.second.tzOffsetMinutes, -150);

    std::istringstream wrongLength(bytes);
    // A stream length other than 51 gives 110; a string cut to 40 bytes gives 109.
    EXPECT_EQ(failureOf([&] { back.setValueBytes(wrongLength, 50); }).code, 110);
    EXPECT_EQ(failureOf([&] { back.setValueBytes(bytes.substr(0, 40)); }).code, 109);
}

TEST(ItemTree, CloneIsDeepAndStartsPlain)
{
    TextItem text("Subject", u"Hi");
    text.marker = '#';
    text.representation = 'H';
    const auto copy = text.clone();
    ASSERT_NE(dynamic_cast<TextItem*>(copy.get()), nullptr);
    // The clone resets the marker to '~' but keeps the tag, representation and value.
    EXPECT_EQ(copy->marker, '~');
    EXPECT_EQ(copy->getTag(), "Subject");
    EXPECT_EQ(copy->byteRepresentation(), 'H');
    EXPECT_EQ(copy->getValueBytes(nullptr), "Hi");
    text.value = u"changed";
    // Changing the original afterwards leaves the copy alone.
    EXPECT_EQ(copy->getValueBytes(nullptr), "Hi");

    EncryptedItem encrypted;
    encrypted.setTag("Body");
    encrypted.originalValueType = 'T';
    encrypted.value = "cipher";
    encrypted.representation = '6';
    const auto encryptedCopy = encrypted.clone();
    ASSERT_NE(dynamic_cast<EncryptedItem*>(encryptedCopy.get()), nullptr);
    // The encrypted clone keeps its '*' marker and its original type.
    EXPECT_EQ(encryptedCopy->marker, '*');
    EXPECT_EQ(encryptedCopy->valueType(), 'T');
    EXPECT_EQ(encryptedCopy->byteRepresentation(), '6');
    EXPECT_EQ(encryptedCopy->getValueBytes(nullptr), "cipher");
}

TEST(ItemTree, BaseItemHasNoValueOperations)
{
    Item item;
    const auto getFailure = failureOf([&] { item.getValueBytes(nullptr); });
    EXPECT_EQ(getFailure.className, "keSystemError");
    EXPECT_EQ(getFailure.code, 302);
    // The message names the item's tag and the unsupported method.
    EXPECT_NE(getFailure.message.find("item with Tag 'NOTAG' of class '"), std::string::npos);
    EXPECT_NE(getFailure.message.find("'getValueBytes(...)'"), std::string::npos);
    std::istringstream stream("x");
    EXPECT_EQ(failureOf([&] { item.setValueBytes(stream, 1); }).code, 302);
    EXPECT_EQ(failureOf([&] { item.setValueBytes(std::string("x")); }).code, 302);
}

TEST(ItemTree, SerializeItemNeedsAnInstalledWriter)
{
    TextItem text("Subject", u"Hi");
    // With the binary writer installed: tag, marker, type, representation, length, then the value
    // bytes.
    EXPECT_EQ(serializeItem(text, nullptr), "{Subject~TB 2 Hi}");
    const auto installed = itemWriter;
    // With the global writer cleared, serializeItem fails with 301; it is restored afterwards
    // because EXPECT does not stop the test and later tests need it.
    itemWriter = nullptr;
    EXPECT_EQ(failureOf([&] { serializeItem(text, nullptr); }).code, 301);
    itemWriter = installed;
}
} // namespace
