#include "services/stores/StoreListing.h"

#include "model/base/keException.h"
#include "services/stores/DeliveryNotice.h"

#include "model/base/Utf8Codec.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct ExpectedEntry
{
    std::string name;
    std::uint32_t size;
    int year, month, day, hour, minute, second;
};

struct ListingCase
{
    const char* label;
    std::string listing;
    std::vector<ExpectedEntry> expected;
};

std::vector<kvinterfaces::FileProperties> read(const std::string& listing)
{
    std::vector<kvinterfaces::FileProperties> entries;
    kvservice::readStoreListing(entries, listing);
    return entries;
}

TEST(StoreListing, ReadsTheLinesThatHoldThreeFields)
{
    const std::vector<ListingCase> cases {
        { "offset read and dropped, CR LF and a lone CR line",
          "A.KVX,12,2020-01-02T03:04:05+01:00\r\n\r\n",
          { { "A.KVX", 12, 2020, 1, 2, 3, 4, 5 } } },
        { "portal listing with its comment line, last line without LF",
          "# store 1 of 8.0.0.0.2: 2 documents\n8F3A0C11D2E4B7A9.00001,48213,2026-12-13T10:15:02+01:00\n"
          "8F3A0C11D2E4B7A9.00002,7,2026-12-13T10:16:00-05:30",
          { { "8F3A0C11D2E4B7A9.00001", 48213, 2026, 12, 13, 10, 15, 2 },
            { "8F3A0C11D2E4B7A9.00002", 7, 2026, 12, 13, 10, 16, 0 } } },
        { "comment lines are skipped", "#C,1,2020-01-02T03:04:05\n# store 0: 0 documents\n", {} },
        { "only skipped lines", "# nothing\n\n\r\n", {} },
        { "empty listing", "", {} },
        { "size read up to its first non-digit, after blanks",
          "B,12abc,x\nC,  7,x\n",
          { { "B", 12, 0, 0, 0, 0, 0, 0 }, { "C", 7, 0, 0, 0, 0, 0, 0 } } },
        { "date without seconds is the null date", "D,1,2020-01-02T03:04\n", { { "D", 1, 0, 0, 0, 0, 0, 0 } } },
        { "date without offset",
          "E,4294967295,1999-12-31T23:59:59\n",
          { { "E", 4294967295u, 1999, 12, 31, 23, 59, 59 } } },
        { "out-of-range day rolls over", "F,0,2020-01-32T00:00:00+02:00\n", { { "F", 0, 2020, 2, 1, 0, 0, 0 } } },
        { "name in UTF-8", "caf\xC3\xA9.kvx,3,2021-06-07T08:09:10Z\n", { { "caf\xC3\xA9.kvx", 3, 0, 0, 0, 0, 0, 0 } } },
        { "wildcard summary line", "*.*,3,2026-12-13T10:15:02+01:00\n", { { "*.*", 3, 2026, 12, 13, 10, 15, 2 } } },
    };
    for (const ListingCase& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        const auto entries = read(testCase.listing);
        ASSERT_EQ(entries.size(), testCase.expected.size());
        for (std::size_t index = 0; index < entries.size(); ++index)
        {
            const ExpectedEntry& expected = testCase.expected[index];
            EXPECT_EQ(kvutils::toUtf8(entries[index].getName()), expected.name);
            EXPECT_EQ(entries[index].getSize(), expected.size);
            kvutils::GeoDateTime date;
            date.tzOffsetMinutes = 17;
            entries[index].getDate(date);
            EXPECT_EQ(date.year, expected.year);
            EXPECT_EQ(date.month, expected.month);
            EXPECT_EQ(date.day, expected.day);
            EXPECT_EQ(date.hour, expected.hour);
            EXPECT_EQ(date.minute, expected.minute);
            EXPECT_EQ(date.second, expected.second);
            EXPECT_EQ(date.tzOffsetMinutes, 17) << "the caller's offset is left alone";
        }
    }
}

TEST(StoreListing, RefusesSizesThatAreNoThirtyTwoBitNumber)
{
    EXPECT_THROW(read("A,abc,2020-01-02T03:04:05\n"), std::invalid_argument);
    EXPECT_THROW(read("A,4294967296,2020-01-02T03:04:05\n"), std::out_of_range);
    EXPECT_THROW(read("A,-1,2020-01-02T03:04:05\n"), std::out_of_range);
    EXPECT_THROW(read("A,99999999999999999999999,2020-01-02T03:04:05\n"), std::out_of_range);
}

TEST(StoreListing, LinesThatAreNoEntryAreSkipped)
{
    // Text whose lines are not three fields gives no entry for them; the other lines still count.
    const struct
    {
        const char* listing;
        std::size_t entries;
    } cases[] = {
        { "A,1,2,3\n", 0 },
        { "# store\nA,1,2020-01-02T03:04:05\nB,,2020-01-02T03:04:05\n", 1 },
        { ",1,2020-01-02T03:04:05", 0 },
        { "A,1,2020-01-02T03:04:05,\nB,2,2020-01-02T03:04:05\n", 1 },
        { "#A,1,2020-01-02T03:04:05\n", 0 },
        { "<html><body>maintenance</body></html>\n", 0 },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.listing);
        EXPECT_EQ(read(testCase.listing).size(), testCase.entries);
    }
}

TEST(StoreListing, BytesThatAreNoTextAreABadReply)
{
    const std::string cases[] = {
        std::string("A,1,2020-01-02T03:04:05\n\0", 25),
        "\x89PNG\r\n\x1A\n\x01\x02",
        "\xFF\xFE,1,x\n",
        "A\xC3,1,x\n",
    };
    for (const std::string& listing : cases)
    {
        SCOPED_TRACE(listing);
        try
        {
            read(listing);
            ADD_FAILURE() << "read as a listing";
        }
        catch (const kvdoc::keCommunicationError& failure)
        {
            EXPECT_EQ(failure.getCode(), 508);
            EXPECT_NE(std::string(failure.what()).find("not a store listing: the reply is no text"), std::string::npos)
                << failure.what();
        }
    }
}

TEST(StoreListing, EmptiesTheVectorFirst)
{
    std::vector<kvinterfaces::FileProperties> entries(3);
    kvservice::readStoreListing(entries, "A,1,x\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].getName(), u"A");
}

TEST(DeliveryNotice, RecognisesTheNoticeHead)
{
    const std::string head = "{Doc%RegisteredDeliveryNotice";
    const struct
    {
        const char* label;
        std::string trailer;
        bool notice;
    } cases[] = {
        { "head then more bytes", head + "~C 10 {}}", true },
        { "brace at index 28", std::string(28, ' ') + head + "}", true },
        { "brace at index 29", std::string(29, ' ') + head + "}", false },
        { "exactly the head", head, false },
        { "head and one byte", head + "x", true },
        { "an earlier brace decides", "{Doc%Journal~C 1 }" + head + "}", false },
        { "no brace", std::string(40, 'x'), false },
        { "case matters", "{doc%RegisteredDeliveryNotice~C 1 x}", false },
        { "empty", "", false },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(kvservice::isDeliveryNotice(testCase.trailer), testCase.notice) << testCase.label;
}
} // namespace
