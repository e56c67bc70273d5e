/*
 * Checks the text helpers. toLower lowers in place and also returns the result, format works like
 * printf with its output capped at 4999 characters, and flattenForMessage replaces line breaks.
 * getLine walks lines by offset, and parseKeyValueText refills a map from key-value lines, keeping
 * the first value of each key.
 */
#include "model/base/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvutils;

TEST(TextHelpers, ToLowerChangesTheCallersStringAndReturnsACopy)
{
    std::string narrow = "AbC-9%Z";
    const std::string narrowResult = toLower(narrow);
    EXPECT_EQ(narrowResult, "abc-9%z");
    EXPECT_EQ(narrow, "abc-9%z");

    std::u16string wide = u"MiXeD \u00C9\U0001F600";
    const std::u16string wideResult = toLower(wide);
    EXPECT_EQ(wide, wideResult);
    EXPECT_EQ(wide.substr(0, 6), u"mixed ");
    EXPECT_EQ(wide.substr(7), u"\U0001F600"); // surrogates are left alone
}

TEST(TextHelpers, FormatIsBoundedPrintf)
{
    EXPECT_EQ(format("%s[%03d]: %c %%", "kvdoc", 7, 'x'), "kvdoc[007]: x %");
    EXPECT_EQ(format("%s", ""), "");

    const std::string longText(6000, 'y');
    // A 6000-character argument gives 4999 characters: the '<' and 4998 'y', with the closing '>'
    // cut off rather than the call failing.
    const std::string formatted = format("<%s>", longText.c_str());
    EXPECT_EQ(formatted.size(), 4999u);
    EXPECT_EQ(formatted.front(), '<');
    EXPECT_EQ(formatted.back(), 'y');
    EXPECT_EQ(format("%s", std::string(4999, 'z').c_str()).size(), 4999u);
}

TEST(TextHelpers, FlattenForMessage)
{
    // A carriage return becomes '?' and a line feed '~'; the three-byte case shows that a zero
    // byte passes through unchanged.
    EXPECT_EQ(flattenForMessage("a\r\nb"), "a?~b");
    EXPECT_EQ(flattenForMessage(std::string("\n\0\r", 3)), std::string("~\0?", 3));
}

TEST(TextHelpers, GetLineWalksLinesDroppingCarriageReturns)
{
    const std::string text = "ab\r\ncd";
    std::string line = "stale";
    // The returned offset is just past the line break, here 4 after "ab\r\n"; a start at or past
    // the end gives -1 and leaves line empty.
    EXPECT_EQ(getLine(text, 0, line), 4);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(getLine(text, 4, line), 6);
    EXPECT_EQ(line, "cd");
    EXPECT_EQ(getLine(text, 6, line), -1);
    EXPECT_EQ(line, "");

    EXPECT_EQ(getLine("x\n\ny\r\r\n", 0, line), 2);
    EXPECT_EQ(getLine("x\n\ny\r\r\n", 2, line), 3);
    EXPECT_EQ(line, "");
    // Both carriage returns before the line feed are dropped, so offsets 3 to 7 give "y".
    EXPECT_EQ(getLine("x\n\ny\r\r\n", 3, line), 7);
    EXPECT_EQ(line, "y");
    EXPECT_EQ(getLine("", 0, line), -1);
    EXPECT_EQ(getLine("abc", 99, line), -1);
}

TEST(TextHelpers, ParseKeyValueTextKeepsFirstOccurrenceAndSkipsTheRest)
{
    std::map<std::string, std::string> values = { { "old", "entry" } };
    // The earlier entry "old" is gone, so the map is emptied first. Comment lines and lines
    // without '=' or ':' are skipped, and CV keeps its first value, 1.0.
    parseKeyValueText(values, "# x\nCV = 1.0\r\nPX: FEA0:0000\nCV=2\njunk\n");
    const std::map<std::string, std::string> expected = { { "CV", "1.0" }, { "PX", "FEA0:0000" } };
    EXPECT_EQ(values, expected);

    parseKeyValueText(values, "  # comment = not a key\n"
                              "  Key_1 =  a = b: c # d  \n"
                              "empty=\n"
                              "key_1 = lower case is another key\n"
                              "bad key = x\n"
                              "-dash = x\n"
                              "tab\t:\tvalue\t\n");
    // Only the first separator splits the line, so the value keeps any later '=', ':' or '#'.
    // Spaces and tabs around key and value are trimmed, and keys are case-sensitive. A key with a
    // space or a leading dash drops the line.
    const std::map<std::string, std::string> expectedSecond = {
        { "Key_1", "a = b: c # d" },
        { "empty", "" },
        { "key_1", "lower case is another key" },
        { "tab", "value" },
    };
    EXPECT_EQ(values, expectedSecond);

    // Even an empty text empties the map.
    parseKeyValueText(values, "");
    EXPECT_TRUE(values.empty());
}
