// Where a message's lines break for a width: at blanks and after the marks of
// addresses and paths, a word cut only when it is longer than a whole line.
// Measured in a monospaced font, so that a width reads as a number of columns.
#include "views/look/WrappedMessageText.h"

#include <gtest/gtest.h>

namespace
{
juce::String withBreaks(const juce::String& text, const juce::Array<int>& breaks)
{
    juce::String pieces;
    int from = 0;
    for (int index : breaks)
    {
        pieces << text.substring(from, index) << "|";
        from = index;
    }
    return pieces + text.substring(from);
}

TEST(WrappedMessageText, LinesBreakAtBlanksAndAfterTheMarksOfAddressesAndPaths)
{
    const juce::Font font(juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
    const float column = font.getStringWidthFloat("n");
    ASSERT_FLOAT_EQ(font.getStringWidthFloat("i"), column) << "no monospaced font";

    const struct
    {
        const char* text;
        int columns;
        const char* lines; // the text with a bar where a line break goes
    } cases[] = {
        { "Cause : http://127.0.0.1:47080/portal/signature - Recv failure", 40,
          "Cause : http://127.0.0.1:47080/portal/|signature - Recv failure" },
        { "see /usr/share/tarnil - done", 10, "see /usr/|share/|tarnil - |done" },
        { "token?id=42&x=1", 9, "token?id=|42&x=1" },
        { "first line\nsecond-part", 8, "first |line\nsecond-|part" },
        { "nnnnnnnnnnnnnnnnnnnnnnnnn", 10, "nnnnnnnnnn|nnnnnnnnnn|nnnnn" },
        { "C:\\Users\\alice\\contract.kvx", 16, "C:\\Users\\alice\\|contract.kvx" },
        { "short", 10, "short" },
        { "", 10, "" },
        // A line narrower than one character: one character a line, and the breaking ends.
        { "ab cd", 0, "a|b |c|d" },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.text);
        const juce::String text(row.text);
        const auto breaks = WrappedMessageText::lineBreaks(text, font, float(row.columns) * column + 0.5f);
        EXPECT_EQ(withBreaks(text, breaks), juce::String(row.lines));
    }
}
} // namespace

namespace
{
// The width that keeps a text's own lines whole is its widest line that can fit within the widest allowed, with
// what the editor keeps beside its lines: one pixel less breaks that line. A line too long for the widest width
// is left to break and does not count.
TEST(WrappedMessageText, TheWidthKeepsTheTextsOwnLinesThatCanFitWhole)
{
    WrappedMessageText text;
    text.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain));
    text.setIndents(50, 0);
    const juce::String question("Would you like to sign it first?");
    const auto message = question + "\n(signing is optional)";
    const int width = text.widthKeepingOwnLines(message, 600);
    text.setSize(width, 400);
    text.setMessage(message);
    EXPECT_EQ(text.getText(), message);
    text.setSize(width - 1, 400);
    EXPECT_NE(text.getText(), message) << "wider than its widest line needs";

    const auto tooLong = juce::String::repeatedString("word ", 60).trimEnd() + "\n" + question;
    EXPECT_EQ(text.widthKeepingOwnLines(tooLong, 600), text.widthKeepingOwnLines(question, 600));
    EXPECT_EQ(text.widthKeepingOwnLines(tooLong + "\n", 100), 0) << "no line fits: no width of its own";
}
} // namespace
