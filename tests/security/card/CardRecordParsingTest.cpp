// The card's record texts, data-store directory and number fields, parsed
// without a card.
#include "security/card/CardBasicInfo.h"
#include "security/card/CardHolderInfo.h"
#include "security/card/CardPublicKey.h"
#include "security/card/CardRecordText.h"
#include "security/card/DataStoreDirectory.h"
#include "security/card/UserCertificate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kvcard;

namespace
{
// Builds a byte string from ints, so bytes such as 0xE9 can be written without string escapes.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}
} // namespace

TEST(CardRecords, BasicRecordTakesItsKeysAndEmptiesMissingOnes)
{
    CardBasicInfo info;
    info.DATE_CREATED = "left over";
    // Keys may be followed by '=' or ':' with spaces around them, lines may end in CRLF, and
    // unknown keys such as ZZ are passed over.
    info.assignFromRecord("# card record\nCV = 1.0\r\nPX: FEA0:0000\nSN=KVC7-0001-0002-00000003\nUU = 8.1.2.3.4\n"
                          "ZZ = ignored\nCV = 2.0\n");
    EXPECT_EQ(info.VERSION, "1.0"); // the first occurrence wins
    EXPECT_EQ(info.PREFIX, "FEA0:0000");
    EXPECT_EQ(info.SERIAL_NUMBER, "KVC7-0001-0002-00000003");
    EXPECT_EQ(info.OWNER_ID, "8.1.2.3.4");
    // A key absent from the record is emptied, not left with its earlier value.
    EXPECT_EQ(info.DATE_CREATED, "");
}

TEST(CardRecords, HolderRecordKeepsUtf8AndLeavesTheNotificationTexts)
{
    CardHolderInfo info;
    info.NOTIFY1 = "from the identity card";
    info.ALIAS = "old alias";
    // The literal is UTF-8 source text; the expectations below spell the same bytes with escapes.
    info.assignFromRecord("CT=Mme\nN1=Hélène\nN2=Marie\nN3=Claire\nS1=Dupré\nS2=de la Tour\nSX=Jr\nCC=250\n"
                          "IN=X123\nIQ=PASSPORT\nDC=20240229\nDU=20250228\nMN=7\nCP=291\n");
    EXPECT_EQ(info.CIVILITY, "Mme");
    EXPECT_EQ(info.FIRST_NAME, "H\xC3\xA9l\xC3\xA8ne");
    EXPECT_EQ(info.SECOND_NAME, "Marie");
    EXPECT_EQ(info.THIRD_NAME, "Claire");
    EXPECT_EQ(info.SURNAME, "Dupr\xC3\xA9");
    EXPECT_EQ(info.SURNAME_EXTENSION, "de la Tour");
    EXPECT_EQ(info.SUFFIX, "Jr");
    // ALIAS has no key in the record, so it is emptied, while NOTIFY1 is not a record field and
    // keeps its value.
    EXPECT_EQ(info.ALIAS, "");
    EXPECT_EQ(info.NUMERIC_COUNTRY_CODE, "250");
    EXPECT_EQ(info.IDENTIFICATION_NUMBER, "X123");
    EXPECT_EQ(info.IDENTIFICATION_QUALIFIER, "PASSPORT");
    EXPECT_EQ(info.DATE_CREATED, "20240229");
    EXPECT_EQ(info.VALID_UNTIL, "20250228");
    EXPECT_EQ(info.MN, "7");
    EXPECT_EQ(info.CP, "291");
    EXPECT_EQ(info.NOTIFY1, "from the identity card");
}

TEST(CardRecords, DataStoreDirectoryTakesWholeEntriesOnly)
{
    struct Case
    {
        const char* name;
        std::string directory;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> expected;
    };
    // Entries are five bytes each, so 12 bytes give two entries and 2 left-over bytes that are
    // dropped.
    const std::vector<Case> cases = {
        { "empty", "", {} },
        { "partial only", bytes({ 0, 0, 1, 0x0B }), {} },
        { "two and a partial",
          bytes({ 0x00, 0x00, 0x00, 0x0B, 0x00, 0xAB, 0xCD, 0xEF, 0x0B, 0x01, 0x12, 0x34 }),
          { { 0, 0x0B00 }, { 0xABCDEF, 0x0B01 } } },
        { "duplicate keys stay in order",
          bytes({ 0, 0, 7, 0x0B, 0x00, 0, 0, 7, 0x0B, 0x01 }),
          { { 7, 0x0B00 }, { 7, 0x0B01 } } },
    };
    for (const Case& c : cases)
    {
        const auto entries = parseDataStoreDirectory(c.directory);
        ASSERT_EQ(entries.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(entries[i].key, c.expected[i].first) << c.name;
            EXPECT_EQ(entries[i].fileId, c.expected[i].second) << c.name;
        }
    }
}

TEST(CardRecords, CardTextBecomesUtf8FromTheFirstByteOfEachUnit)
{
    // Seven bytes give three characters; the odd byte is not read.
    const std::string source = bytes({ 'A', 0x00, 0xE9, 0x00, 0xB5, 0x77, 'Z' });
    // Three units can need two UTF-8 bytes each, hence six bytes; 0xFF fill shows which bytes were
    // written.
    std::vector<std::uint8_t> target(6, 0xFF);
    std::size_t length = 0;
    cardTextToUtf8(reinterpret_cast<const std::uint8_t*>(source.data()), source.size() / 2, target.data(), length);
    // 'A' stays one byte, 0xE9 becomes C3 A9 and 0xB5 becomes C2 B5, for a length of 5; the 0x77
    // after 0xB5 is a second unit byte and is not used.
    EXPECT_EQ(std::string(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(length)),
              bytes({ 'A', 0xC3, 0xA9, 0xC2, 0xB5 }));
}

TEST(CardRecords, SerialOfProductionDataHasFixedGroupWidths)
{
    // A two-byte tag, a length byte of 0x2A (42), then 42 data bytes counting up from 0, so the
    // byte at tag offset n holds n - 3.
    std::string answer = bytes({ 0x9F, 0x7F, 0x2A });
    for (int i = 0; i < 42; ++i)
        answer.push_back(static_cast<char>(i));
    // bytes 21-22 fabricator, 19-20 batch, 15-18 IC serial, counted from the tag.
    EXPECT_EQ(serialNumberFromProductionData(answer), "KVC7-1213-1011-0C0D0E0F");
    // 23 bytes are just enough to reach the fabricator's last byte, at offset 22.
    EXPECT_EQ(serialNumberFromProductionData(std::string(23, '\0')), "KVC7-0000-0000-00000000");
    // With 22 bytes the fabricator field is incomplete, and the result is empty.
    EXPECT_EQ(serialNumberFromProductionData(std::string(22, '\x01')), "");
}

TEST(CardRecords, OneYearOnKeepsTheDay)
{
    struct Case
    {
        int year, month, day;
        const char* expected;
    };
    // The year is increased with the month and day kept, so 29 February 2024 gives 20250229.
    const Case cases[] = { { 2024, 2, 29, "20250229" }, { 2023, 12, 31, "20241231" }, { 2025, 1, 1, "20260101" } };
    for (const Case& c : cases)
    {
        kvutils::GeoDateTime day;
        day.year = c.year;
        day.month = c.month;
        day.day = c.day;
        EXPECT_EQ(compactDateOneYearOn(day), c.expected);
    }
}

// Digits only, with no sign or spaces, and the value must not exceed the given maximum.
TEST(CardRecords, CardDecimalsAreDigitsOnlyWithinTheirWidth)
{
    EXPECT_EQ(parseCardDecimal("250", UINT32_MAX), 250u);
    EXPECT_EQ(parseCardDecimal("4294967295", UINT32_MAX), 4294967295u);
    EXPECT_EQ(parseCardDecimal("18446744073709551615", UINT64_MAX), UINT64_MAX);
    EXPECT_THROW(parseCardDecimal("", UINT32_MAX), std::invalid_argument);
    EXPECT_THROW(parseCardDecimal(" 12", UINT32_MAX), std::invalid_argument);
    EXPECT_THROW(parseCardDecimal("-1", UINT32_MAX), std::invalid_argument);
    EXPECT_THROW(parseCardDecimal("12a", UINT32_MAX), std::invalid_argument);
    EXPECT_THROW(parseCardDecimal("4294967296", UINT32_MAX), std::out_of_range);
    EXPECT_THROW(parseCardDecimal("18446744073709551616", UINT64_MAX), std::out_of_range);
}

TEST(CardRecords, CertificateSerialOfCardSerial)
{
    struct Case
    {
        const char* cardSerial;
        bool parsed;
        std::int32_t serial;
    };
    // The fourth group's last eight hex digits are taken as a two's-complement int32; shorter
    // groups such as 0A are allowed.
    const Case cases[] = {
        { "KVC7-0001-0002-00000003", true, 3 },
        { "KVC7-0001-0002-7FFFFFFF", true, 0x7FFFFFFF },
        { "KVC7-0001-0002-80000000", true, INT32_MIN },
        { "KVC7-0001-0002-FFFFFFFE", true, -2 },
        { "KVC7-0001-0002-0A", true, 10 },
        { "KVC7-0001-0002-AABBCCDD11223344", true, 0x11223344 }, // the last eight digits count
        { "KVC7-0001-0002", false, 0 },
        { "KVC7-0001--0002-03", false, 0 },
        { "", false, 0 },
    };
    for (const Case& c : cases)
    {
        std::int32_t serial = 0;
        EXPECT_EQ(certificateSerialOfCardSerial(c.cardSerial, serial), c.parsed) << c.cardSerial;
        if (c.parsed)
        {
            EXPECT_EQ(serial, c.serial) << c.cardSerial;
        }
    }
}

TEST(CardRecords, PublicKeyDataObjectNeedsItsWholeLengthAndTags)
{
    // A 140-byte object with tag bytes 7F 49 at offsets 0 and 1, 81 at offset 4 and 82 at offset
    // 135; all other bytes are 01.
    std::string object(140, '\x01');
    object[0] = '\x7F';
    object[1] = '\x49';
    object[4] = '\x81';
    object[135] = '\x82';
    EXPECT_TRUE(isPublicKeyDataObject(object));
    // Bytes after the 140 are allowed, but 139 bytes are not enough.
    EXPECT_TRUE(isPublicKeyDataObject(object + "trailing"));
    EXPECT_FALSE(isPublicKeyDataObject(object.substr(0, 139)));
    for (const std::size_t tagOffset : { 0, 1, 4, 135 })
    {
        std::string broken = object;
        broken[tagOffset] = '\x00';
        EXPECT_FALSE(isPublicKeyDataObject(broken)) << tagOffset;
        // An object that fails the check also gives no PEM.
        EXPECT_EQ(publicKeyPemFromDataObject(broken), "") << tagOffset;
    }
}
