/*
 * Checks the text that kvdoc exceptions build: each derived class writes its qualified name, its
 * code padded to three digits, a colon, the printf-style formatted message and one line feed.
 * messageOf throws each type with the same format and arguments and returns what() from a catch by
 * the base class, so every type tested must derive from keException. Further cases cover the
 * getters, the last error text set on construction, the default object, the cap on formatted
 * length, and that argument text is never formatted again.
 */
#include "model/base/keException.h"

#include <gtest/gtest.h>

#include <string>

using namespace kvdoc;

namespace
{
struct MessageCase
{
    int code;
    std::string expected;
};

template <typename ExceptionType> std::string messageOf(int code)
{
    try
    {
        // The format mixes %s, %u, %c and an escaped %%, which must come out as a single percent
        // sign.
        throw ExceptionType(code, "value %s at '%u' is %c%%", "x", 17u, 'Y');
    }
    catch (const keException& e)
    {
        return e.what();
    }
}
} // namespace

TEST(keException, MessagesCarryClassPaddedCodeAndOneLineFeed)
{
    // Codes are zero-padded to three digits, so 1 becomes 001 and 12 becomes 012, while a wider
    // code such as 12345 prints in full.
    EXPECT_EQ(messageOf<keInvalidOperation>(1), "kvdoc::keInvalidOperation[001]: value x at '17' is Y%\n");
    EXPECT_EQ(messageOf<keCorruptedDocument>(12), "kvdoc::keCorruptedDocument[012]: value x at '17' is Y%\n");
    EXPECT_EQ(messageOf<keSchemaViolation>(208), "kvdoc::keSchemaViolation[208]: value x at '17' is Y%\n");
    EXPECT_EQ(messageOf<keInvalidPath>(5), "kvdoc::keInvalidPath[005]: value x at '17' is Y%\n");
    EXPECT_EQ(messageOf<keSystemError>(301), "kvdoc::keSystemError[301]: value x at '17' is Y%\n");
    EXPECT_EQ(messageOf<keSmartCardError>(401), "kvdoc::keSmartCardError[401]: value x at '17' is Y%\n");
    EXPECT_EQ(messageOf<keCommunicationError>(501), "kvdoc::keCommunicationError[501]: value x at '17' is Y%\n");
    EXPECT_EQ(messageOf<keSecurityBreach>(12345), "kvdoc::keSecurityBreach[12345]: value x at '17' is Y%\n");
}

TEST(keException, SpecimenFromTheCatalogue)
{
    keCorruptedDocument e(202, "expected '{' to mark start of item at offset '%u'", 17u);
    EXPECT_STREQ(e.what(), "kvdoc::keCorruptedDocument[202]: expected '{' to mark start of item at offset '17'\n");
    EXPECT_EQ(e.getCode(), 202);
    EXPECT_EQ(e.getClassName(), "keCorruptedDocument");
}

TEST(keException, FormatEndingInLineFeedGivesTwo)
{
    keSystemError e(301, "broken\n");
    // The formatted text is not trimmed: its own line feed stays and one more is appended.
    EXPECT_EQ(std::string(e.what()), "kvdoc::keSystemError[301]: broken\n\n");
}

TEST(keException, LastErrorTextFollowsConstructionNotCopies)
{
    keInvalidOperation first(3, "first %s", "one");
    EXPECT_EQ(lastErrorText(), first.getMessage());
    keSecurityBreach second(602, "second");
    // Copying does not touch the last error text, so after copy is made it still reads second's
    // message.
    keInvalidOperation copy(first);
    EXPECT_EQ(lastErrorText(), second.getMessage());
    EXPECT_STREQ(copy.what(), first.what());
    const char* once = copy.what();
    // what() hands back the same buffer on each call rather than a fresh one.
    EXPECT_EQ(once, copy.what());
}

TEST(keException, BaseObjectIsUnqualifiedAndEmptiesLastError)
{
    keSystemError before(301, "x");
    // A default-constructed exception empties the last error text that before had set.
    keException base;
    EXPECT_EQ(base.getClassName(), "exception");
    EXPECT_STREQ(base.what(), "unqualified exception - ");
    EXPECT_EQ(base.getCode(), 0);
    EXPECT_EQ(lastErrorText(), "");
}

TEST(keException, FormattedTextIsCutAt4999Characters)
{
    const std::string longText(6000, 'a');
    keCommunicationError e(504, "communication failure: '%s'", longText.c_str());
    const std::string prefix = "kvdoc::keCommunicationError[504]: ";
    const std::string message = e.what();
    // The 6000-character argument is cut so the formatted part holds exactly maxFormattedLength
    // characters before the line feed; the class and code prefix is not counted against the cap.
    ASSERT_EQ(message.size(), prefix.size() + keException::maxFormattedLength + 1);
    EXPECT_EQ(message.back(), '\n');
    EXPECT_EQ(message.substr(prefix.size(), 24), "communication failure: '");
}

TEST(keException, OutsideTextWithPercentSignsIsNeverAFormat)
{
    // Percent signs inside an argument are copied literally; only the format string itself is
    // interpreted.
    keCommunicationError e(502, "no connection to server: '%s'", "%s%n%x");
    EXPECT_STREQ(e.what(), "kvdoc::keCommunicationError[502]: no connection to server: '%s%n%x'\n");
}
