/*
 * Exercises DirectoryEntryReader::read, which turns directory text into a list of entries. Lines
 * of the form number.KEY=value are grouped into entries by growing numbers, while comments, blank
 * lines and lines of other forms are skipped. The tests check the count and order of entries, each
 * field a key fills, the person type rule and UTF-8 decoding with replacement. They also check
 * which texts throw DirectorySpill or std::out_of_range instead of giving entries; the local read
 * helper hides the output parameter for cases that must not throw.
 */
#include "services/explorer/DirectoryEntryReader.h"

#include "model/base/Utf8Codec.h"
#include "services/directory/DirectoryRecordReader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using kvservice::DirectoryEntryReader;

// Type, surname and first name expected of one entry, compared in order with what read produced.
struct ExpectedEntry
{
    int type;
    std::u16string surname;
    std::u16string firstName;
};

// Any exception from read propagates here and fails the calling test, so only texts that read
// whole may use it.
DirectoryEntryReader::Entries read(const std::string& text)
{
    DirectoryEntryReader::Entries entries;
    DirectoryEntryReader::read(text, entries);
    return entries;
}

TEST(DirectoryEntryReader, GroupsLinesIntoEntriesByGrowingNumbers)
{
    // A jump from 1 to 3 starts the next entry instead of failing. An entry whose only keys are
    // ignored, like "2.#2", still counts, and so does the last case, which has no entry lines and
    // gives none. "1.FIRST_NAME_X" is an unknown key, so the first name stays empty, and " 2 " is
    // trimmed to type 2.
    const struct
    {
        const char* label;
        std::string text;
        std::vector<ExpectedEntry> expected;
    } cases[] = {
        { "a gap in the numbers starts the next entry",
          "1.TYPE=2\n1.SURNAME=Doe\n3.SURNAME=Roe\n",
          { { 2, u"Doe", u"" }, { 0, u"Roe", u"" } } },
        { "blanks, colon, CR and comments",
          "# Kavro directory\r\n\r\n 1.SURNAME=x\n1.SURNAME :  Doe  \r\n# between\n\n1.FIRST_NAME_X=y\r\n",
          { { 0, u"Doe", u"" } } },
        { "a key with '#' is a key like any other, and ignored",
          "1.SURNAME=Doe\n1.#1=x\n2.#2=y\n",
          { { 0, u"Doe", u"" }, { 0, u"", u"" } } },
        { "type 1 is moral, anything but 1 and 2 is 0",
          "1.TYPE=1\n2.TYPE=3\n3.TYPE= 2 \n",
          { { 1, u"", u"" }, { 0, u"", u"" }, { 2, u"", u"" } } },
        { "no line at all", "# empty\n", {} },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        const auto entries = read(testCase.text);
        // The size is asserted first so the index loop never reads past either list.
        ASSERT_EQ(entries.size(), testCase.expected.size());
        for (std::size_t index = 0; index < entries.size(); ++index)
        {
            EXPECT_EQ(entries[index]->getPersonType(), testCase.expected[index].type);
            EXPECT_EQ(entries[index]->getSurname(), testCase.expected[index].surname);
            EXPECT_EQ(entries[index]->getFirstName(), testCase.expected[index].firstName);
        }
    }
}

// The directory is read as one verdict: every entry as the portal wrote it, whatever its keys' order, or nobody
// when its lines show a value spilt where it could hide a genuine person, or an entry cannot be read (a banner
// that is none, a certificate that is not base64). A value that is not UTF-8 leaves its entry with what it has.
TEST(DirectoryEntryReader, ReadsTheWholeTextOrNobody)
{
    const std::string banner = "FEA0:0000:0000:00FA:0200:0000:0100:0000";
    // whole means read returned normally; spill and outOfRange name the exception caught.
    enum class Verdict
    {
        whole,
        spill,
        outOfRange
    };
    // A number that is not higher continues the current entry, so 2 then 1 both feed the first. A
    // jump ahead that later falls back, or an entry whose lines are apart, throws DirectorySpill,
    // while a number beyond 32 bits throws out_of_range. Banners must be 16 bytes in bare, colon
    // or 0x form, or empty. A banner too long or too short, an extra digit, words, or a
    // certificate that is not base64 all throw DirectorySpill.
    const struct
    {
        const char* label;
        std::string text;
        Verdict verdict;
        std::vector<std::u16string> surnames;
    } cases[] = {
        { "a number that does not grow continues the first entry",
          "2.SURNAME=Late\n1.SURNAME=Ann\n3.SURNAME=Poe\n",
          Verdict::whole,
          { u"Ann", u"Poe" } },
        { "lines numbered 0 and 1 fill the first entry",
          "0.SURNAME=Nobody\n1.SURNAME=Doe\n2.SURNAME=Roe\n",
          Verdict::whole,
          { u"Doe", u"Roe" } },
        { "a key given again replaces the earlier value",
          "1.SURNAME=Doe\n1.SURNAME=Roe\n2.SURNAME=Poe\n",
          Verdict::whole,
          { u"Roe", u"Poe" } },
        { "keys in any order",
          "1.SURNAME=Doe\n1.PUB_KEY_CERT=AAEC\n1.BANNER=" + banner + "\n2.SURNAME=Poe\n2.TYPE=2\n",
          Verdict::whole,
          { u"Doe", u"Poe" } },
        { "lines of another form are skipped, wherever they come",
          "1.SURNAME=Doe and\nmore of it\n1.BANNER=" + banner + "\n2.SURNAME=Roe\n3.SURNAME=Poe\ntail of a value\n",
          Verdict::whole,
          { u"Doe and", u"Roe", u"Poe" } },
        // Lines that read as the next entry's, in another order: nothing tells them from a genuine entry.
        { "a value spilt into the next entry, ahead of its keys",
          "1.SURNAME=Doe\n1.FOR=x\n2.PUB_KEY_CERT=AAEC\n2.TYPE=2\n2.SURNAME=Roe\n3.SURNAME=Poe\n",
          Verdict::whole,
          { u"Doe", u"Roe", u"Poe" } },
        { "a number far ahead, then the genuine entries",
          "1.SURNAME=Doe\n9.SURNAME=Ahead\n2.SURNAME=Roe\n3.SURNAME=Poe\n",
          Verdict::spill,
          {} },
        { "an entry whose lines are apart",
          "1.SURNAME=Doe\n2.SURNAME=Roe\n1.BANNER=" + banner + "\n3.SURNAME=Poe\n",
          Verdict::spill,
          {} },
        { "a value spilt into the next entry, then its own again",
          "1.SURNAME=Doe\n2.BANNER=" + banner + "\n1.FOR=x\n2.SURNAME=Roe\n3.SURNAME=Poe\n",
          Verdict::spill,
          {} },
        { "a number beyond 32 bits",
          "1.SURNAME=Doe\n4294967297.SURNAME=Big\n2.SURNAME=Roe\n",
          Verdict::outOfRange,
          {} },
        { "banners of 16 bytes, in any form, or none",
          "1.SURNAME=Bare\n1.BANNER=FEA00000000000FA0200000001000000\n"
          "2.SURNAME=None\n2.BANNER=\n"
          "3.SURNAME=Hex\n3.BANNER=0x" +
              banner + "\n",
          Verdict::whole,
          { u"Bare", u"None", u"Hex" } },
        { "a banner too long",
          "1.SURNAME=Doe\n2.SURNAME=Long\n2.BANNER=" + banner + ":0000\n3.SURNAME=Poe\n",
          Verdict::spill,
          {} },
        { "a banner too short",
          "1.SURNAME=Short\n1.BANNER=FEA0:0000:0000:00FA:0200:0000:0100\n2.SURNAME=Poe\n",
          Verdict::spill,
          {} },
        { "a banner with a digit left over",
          "1.SURNAME=Doe\n2.SURNAME=Odd\n2.BANNER=" + banner + "0\n",
          Verdict::spill,
          {} },
        { "a banner of words", "1.SURNAME=Doe\n2.SURNAME=Words\n2.BANNER=not a banner\n", Verdict::spill, {} },
        { "a certificate that is not base64",
          "1.SURNAME=Doe\n2.SURNAME=Roe\n2.PUB_KEY_CERT=not base64!\n",
          Verdict::spill,
          {} },

        { "a value that is not UTF-8",
          "1.SURNAME=Doe\n2.FIRST_NAME=\xFF\n2.SURNAME=R\xC3\n3.SURNAME=Poe\n",
          Verdict::whole,
          { u"Doe", u"R\uFFFD", u"Poe" } },
        { "lines of another form before the first entry",
          "hello\n1SURNAME=No\n.SURNAME=No\n1.SURNAME=Yes\n",
          Verdict::whole,
          { u"Yes" } },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        DirectoryEntryReader::Entries entries;
        // Stays whole unless a catch below changes it; entries is declared outside the try so it
        // can be checked after a throw.
        Verdict verdict = Verdict::whole;
        try
        {
            DirectoryEntryReader::read(testCase.text, entries);
        }
        catch (const kvservice::DirectorySpill&)
        {
            verdict = Verdict::spill;
        }
        catch (const std::out_of_range&)
        {
            verdict = Verdict::outOfRange;
        }
        EXPECT_EQ(verdict, testCase.verdict);
        std::vector<std::u16string> surnames;
        // After a throw entries must be empty, which is why every failing case expects no
        // surnames.
        for (const auto& entry : entries)
            surnames.push_back(entry->getSurname());
        EXPECT_EQ(surnames, testCase.surnames);
    }
}

TEST(DirectoryEntryReader, FillsEveryFieldOfItsKeys)
{
    // ROLE and SURNAME_X are keys the reader does not take, so the role stays empty and the
    // surname is not overwritten.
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
    // The certificate is stored base64-decoded as raw bytes; the explicit length keeps the leading
    // zero byte.
    EXPECT_EQ(entry.getCertificate(), std::string("\x00\x01\x02\xFF", 4));
    EXPECT_TRUE(entry.getRole().empty());
}

TEST(DirectoryEntryReader, ReadsValuesAsUtf8)
{
    // As the expected alias shows, each byte that is not valid UTF-8 becomes one U+FFFD, while the
    // valid two-byte sequence in the surname decodes to é.
    const auto entries = read("1.SURNAME=Ren\xC3\xA9\n1.ALIAS=\xFF\xFE Al\x80\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->getSurname(), u"Ren\u00E9");
    EXPECT_EQ(entries[0]->getAlias(), u"\uFFFD\uFFFD Al\uFFFD") << "a byte that is not UTF-8 is replaced";
}

} // namespace
