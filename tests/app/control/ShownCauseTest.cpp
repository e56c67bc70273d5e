// Failure texts as alerts quote them: whatever bytes a portal put in its reply.

#include "app/control/common/ShownCause.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

TEST(ShownCause, ControlBytesGoLinesStayAndBadSequencesAreMarked)
{
    const struct
    {
        const char* name;
        std::string bytes;
        juce::String shown;
    } rows[] = {
        { "plain text", "HTTP_500 desk on fire", "HTTP_500 desk on fire" },
        { "line ends", "a\r\nb\rc\nd\te", "a\nb\nc\nd\te" },
        { "escape and bell", "\x1b[31mred\x1b[0m\x07", "[31mred[0m" },
        { "NUL, DEL and C1",
          std::string("a\0b\x7f"
                      "c\xc2\x85"
                      "d",
                      8),
          "abcd" },
        { "accents kept", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", utf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac") },
        { "lone continuation",
          "a\x80"
          "b",
          utf8("a\xef\xbf\xbd"
               "b") },
        { "cut sequence", "a\xe2\x82", utf8("a\xef\xbf\xbd") },
        { "overlong slash", "\xc0\xaf", utf8("\xef\xbf\xbd") },
        { "surrogate", "\xed\xa0\x80", utf8("\xef\xbf\xbd") },
    };
    for (const auto& row : rows)
        EXPECT_EQ(showncause::fromBytes(row.bytes), row.shown) << row.name;
}

TEST(ShownCause, LongTextsAreCutAndMarked)
{
    const auto shown = showncause::fromBytes(std::string(10000, 'x'));
    EXPECT_EQ(shown.length(), showncause::maxCharacters + 1);
    EXPECT_TRUE(shown.endsWith(utf8("x\xe2\x80\xa6")));
    // Dropped control bytes do not count towards the length.
    EXPECT_EQ(showncause::fromBytes(std::string(showncause::maxCharacters, 'y') + "\x01\x02"),
              juce::String::repeatedString("y", showncause::maxCharacters));
}

TEST(ShownCause, AFailureWithoutTextIsNamedUnknown)
{
    EXPECT_EQ(showncause::of(std::runtime_error("")), "Unknown exception");
    EXPECT_EQ(showncause::of(std::runtime_error("lost\x1b")), "lost");
}
} // namespace
