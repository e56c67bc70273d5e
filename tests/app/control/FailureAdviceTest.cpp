// How a failure's cause is read for the holder: which advice it gets, what of the portal's words is quoted, and
// what a one-line status shows of it.

#include "app/control/common/FailureAdvice.h"
#include "app/control/common/ShownCause.h"

#include <gtest/gtest.h>

namespace
{
using failureadvice::Kind;

// The path opens with a single quote, which each cause below closes after the portal's part,
// matching how the communication errors quote it.
const juce::String portalPath = "'/account/owner/8.0.0.0.2/store/1/tarnil/A7E372/accept";

// Both a user's cancel and a stopped transfer are cancelled, and a 503, an empty reply, no
// connection and a time-out are noAnswer. A 409 page is refused, a security failure is untrusted,
// and the two causes without the portal path are other. Only the text after an HTTP status is
// quoted, with its tags dropped and runs of whitespace folded to single spaces.
TEST(FailureAdvice, TheCauseDecidesTheAdviceAndThePortalsWordsAreQuotedOnOneLine)
{
    const struct
    {
        const char* name;
        juce::String cause;
        Kind kind;
        juce::String words;
    } rows[] = {
        { "cancel at the progress window", "ERROR: request stopped: cancelled by the user", Kind::cancelled, "" },
        { "stopped transfer",
          "kvdoc::keCommunicationError[504]: communication failure: " + portalPath +
              " - request stopped [CURL code 42]'\n",
          Kind::cancelled, "" },
        { "service unavailable",
          "ERROR: kvdoc::keCommunicationError[506]: invalid parameters: " + portalPath + " - HTTP_503 maintenance'\n",
          Kind::noAnswer, "maintenance" },
        { "empty reply",
          "kvdoc::keCommunicationError[504]: communication failure: " + portalPath +
              " - Empty reply from server [CURL code 52]'\n",
          Kind::noAnswer, "" },
        { "no connection", "kvdoc::keCommunicationError[502]: no connection to server: " + portalPath + "'\n",
          Kind::noAnswer, "" },
        { "time-out", "kvdoc::keCommunicationError[505]: server time out: " + portalPath + "'\n", Kind::noAnswer, "" },
        { "refusal with an error page",
          "ERROR: kvdoc::keCommunicationError[506]: invalid parameters: " + portalPath +
              " - HTTP_409 <html><body>\n<h1>Conflict</h1>\n<p>copy   is not\taccepted</p></body></html>'\n",
          Kind::refused, "Conflict copy is not accepted" },
        { "TLS", "kvdoc::keCommunicationError[507]: security failure: " + portalPath + "'\n", Kind::untrusted, "" },
        { "refused before sending", "kvdoc::keCommunicationError[506]: invalid parameters: 'a b'\n", Kind::other, "" },
        { "the program's own", "ERROR: 'Open' Logic failure - document data not initialized", Kind::other, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failureadvice::kindOf(row.cause), row.kind);
        EXPECT_EQ(failureadvice::portalWords(row.cause), row.words);
        // For a refusal, the advice is a fixed lead followed by the quoted words.
        if (row.kind == Kind::refused)
        {
            EXPECT_EQ(failureadvice::adviceFor(row.cause), "The portal refused the request: " + row.words);
        }
    }
}

// The heading comes first, then the advice for the kind, then the cause after a blank line; the
// cause loses its leading ERROR: and trailing newline but keeps its closing quote.
TEST(FailureAdvice, TheMessageLeadsWithWhatFailedAndEndsWithTheCauseWithoutItsPrefix)
{
    const juce::String cause =
        "ERROR: kvdoc::keCommunicationError[506]: invalid parameters: " + portalPath + " - HTTP_503 maintenance'\n";
    EXPECT_EQ(failureadvice::alertMessage("Document cannot be sealed:\n", cause),
              "Document cannot be sealed:\nThe portal did not answer; try again later\n\nCause: "
              "kvdoc::keCommunicationError[506]: invalid parameters: " +
                  portalPath + " - HTTP_503 maintenance'");
    EXPECT_EQ(failureadvice::withCauseBelow("Partial listing.", "ERROR: unreliable server connection"),
              "Partial listing.\n\nCause: unreliable server connection");
    // A portal's words are bounded however long its page.
    const auto words = failureadvice::portalWords("HTTP_400 " + juce::String::repeatedString("word ", 2000));
    EXPECT_LE(words.length(), 300);
    EXPECT_TRUE(words.startsWith("word word"));
}

// The status shows the first non-blank line, trimmed, and a carriage return does not survive.
// Blank text gives an empty line, and a 500-character line is cut to 199 characters plus one
// marker character.
TEST(ShownCause, AStatusLineShowsTheFirstLineOfTheCauseBounded)
{
    const struct
    {
        const char* name;
        juce::String text;
        juce::String line;
    } rows[] = {
        { "one line", "Listing completed at 10:00:00", "Listing completed at 10:00:00" },
        { "error page", "\n\n  HTTP_500 <html>\r\n<body>oops</body>\n</html>", "HTTP_500 <html>" },
        { "blank", " \n\t\n", "" },
        { "long", juce::String::repeatedString("x", 500),
          juce::String::repeatedString("x", 199) + juce::String::fromUTF8("\xe2\x80\xa6") },
    };
    for (const auto& row : rows)
        EXPECT_EQ(showncause::lineOf(row.text), row.line) << row.name;
}
} // namespace
