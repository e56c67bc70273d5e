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
