#include "services/explorer/DirectoryEntryReader.h"

#include "model/base/Utf8Codec.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using kvservice::DirectoryEntryReader;

struct ExpectedEntry
{
    int type;
    std::u16string surname;
    std::u16string firstName;
};

DirectoryEntryReader::Entries read(const std::string& text)
{
    DirectoryEntryReader::Entries entries;
    DirectoryEntryReader::read(text, entries);
    return entries;
}

TEST(DirectoryEntryReader, GroupsLinesIntoEntriesByGrowingNumbers)
{
    const struct
    {
        const char* label;
        std::string text;
        std::vector<ExpectedEntry> expected;
    } cases[] = {
        { "a gap in the numbers starts the next entry",
          "1.TYPE=2\n1.SURNAME=Doe\n3.SURNAME=Roe\n",
          { { 2, u"Doe", u"" }, { 0, u"Roe", u"" } } },
        { "a number that does not grow continues the entry",
          "2.SURNAME=Late\n1.FIRST_NAME=Ann\n",
          { { 0, u"Late", u"Ann" } } },
        { "lines numbered 0 before the first entry fill nothing",
          "0.SURNAME=Nobody\n1.SURNAME=Doe\n",
          { { 0, u"Doe", u"" } } },
        { "blanks, colon, CR and comments",
          "# Kavro directory\r\n\r\n 1.SURNAME=x\n1.SURNAME :  Doe  \r\n",
          { { 0, u"Doe", u"" } } },
        { "a key given twice keeps its last value", "1.SURNAME=Doe\n1.SURNAME=Roe\n", { { 0, u"Roe", u"" } } },
        { "a key with '#' is no directory line", "1.SURNAME=Doe\n1.#1=x\n2.#2=y\n", { { 0, u"Doe", u"" } } },
        { "type 1 is moral, anything but 1 and 2 is 0",
          "1.TYPE=1\n2.TYPE=3\n3.TYPE= 2 \n",
          { { 1, u"", u"" }, { 0, u"", u"" }, { 2, u"", u"" } } },
        { "no line at all", "# empty\n", {} },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        const auto entries = read(testCase.text);
        ASSERT_EQ(entries.size(), testCase.expected.size());
        for (std::size_t index = 0; index < entries.size(); ++index)
        {
            EXPECT_EQ(entries[index]->getPersonType(), testCase.expected[index].type);
            EXPECT_EQ(entries[index]->getSurname(), testCase.expected[index].surname);
            EXPECT_EQ(entries[index]->getFirstName(), testCase.expected[index].firstName);
        }
    }
}

TEST(DirectoryEntryReader, FillsEveryFieldOfItsKeys)
{
    const auto entries = read("1.TYPE=2\n1.CIVILITY=Mrs\n1.FIRST_NAME=Alice\n1.SURNAME=Durand\n1.SUFFIX=Jr\n"
                              "1.ALIAS=Al\n1.BANNER=FEA0:0000:0000:00FA:0200:0000:0100:0000\n"
                              "1.ADDRESS1=alice@example.org\n1.FUNCTION=Sales manager\n1.DIVISION=West\n"
                              "1.FOR=Durand Conseil\n1.PUB_KEY_CERT=AAEC/w==\n1.ROLE=ignored\n"
                              "1.SURNAME_X=ignored\n");
    ASSERT_EQ(entries.size(), 1u);
    const kvinterfaces::DirectoryEntry& entry = *entries[0];
    EXPECT_EQ(entry.getPersonType(), 2);
    EXPECT_EQ(entry.getCivility(), u"Mrs");
    EXPECT_EQ(entry.getFirstName(), u"Alice");
    EXPECT_EQ(entry.getSurname(), u"Durand");
    EXPECT_EQ(entry.getSuffix(), u"Jr");
    EXPECT_EQ(entry.getAlias(), u"Al");
    EXPECT_EQ(entry.getBanner(), u"FEA0:0000:0000:00FA:0200:0000:0100:0000");
    EXPECT_EQ(entry.getAddress(), u"alice@example.org");
    EXPECT_EQ(entry.getFunction(), u"Sales manager");
    EXPECT_EQ(entry.getDivision(), u"West");
    EXPECT_EQ(entry.getFunctionFor(), u"Durand Conseil");
    EXPECT_EQ(entry.getCertificate(), std::string("\x00\x01\x02\xFF", 4));
    EXPECT_TRUE(entry.getRole().empty());
}

TEST(DirectoryEntryReader, ReadsValuesAsUtf8)
{
    const auto entries = read("1.SURNAME=Ren\xC3\xA9\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->getSurname(), u"Ren\u00E9");
}

TEST(DirectoryEntryReader, KeepsTheCompletedEntriesWhenReadingFails)
{
    const struct
    {
        const char* label;
        std::string text;
        bool outOfRange;
    } cases[] = {
        { "value that is not UTF-8", "1.SURNAME=Doe\n2.SURNAME=Roe\n2.FIRST_NAME=\xFF\n3.SURNAME=Poe\n", false },
        { "entry number beyond 32 bits", "1.SURNAME=Doe\n2.SURNAME=Roe\n99999999999.SURNAME=Poe\n", true },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        DirectoryEntryReader::Entries entries;
        if (testCase.outOfRange)
            EXPECT_THROW(DirectoryEntryReader::read(testCase.text, entries), std::out_of_range);
        else
            EXPECT_THROW(DirectoryEntryReader::read(testCase.text, entries), std::range_error);
        ASSERT_EQ(entries.size(), 1u) << "the entry being read is dropped";
        EXPECT_EQ(entries[0]->getSurname(), u"Doe");
    }
}
} // namespace
