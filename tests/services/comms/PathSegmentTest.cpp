/*
 * Tests for the path-segment checks and for QuotedText. PathSegment::isAcceptable says whether a
 * value may stand as one segment of a request path. encode returns the value, percent-encoding
 * only the bytes that a caller's own pattern lets through and that would change what the request
 * names, or throws keCommunicationError 506 when the value is refused. isPlain and plain accept a
 * narrower set of name bytes. QuotedText::clean drops control characters and cuts text at a byte
 * limit without splitting a UTF-8 character, adding "..." when it cuts.
 */
#include "services/comms/PathSegment.h"
#include "model/base/keException.h"
#include "services/comms/QuotedText.h"

#include <gtest/gtest.h>

using kvcomm::PathSegment;
using kvcomm::QuotedText;

// Values are checked with no caller pattern: hex names, dotted numbers, colons, tildes,
// underscores, hyphens, "..." and 128 bytes all pass and encode to themselves.
TEST(PathSegmentTest, AcceptedValuesGoAsTheyStand)
{
    // ':', '~', '.' and '-' change nothing in a path: a portal routes on them as written.
    const std::pair<std::string, std::string> cases[] = {
        { "8F3A0C11D2E4B7A9.00001", "8F3A0C11D2E4B7A9.00001" },
        { "8.0.0.0.2", "8.0.0.0.2" },
        { "FEA0:0000~8.0.0.0.2", "FEA0:0000~8.0.0.0.2" },
        { "FEA0:0000:0000:00FA:0200:0000:0200:0000", "FEA0:0000:0000:00FA:0200:0000:0200:0000" },
        { "0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF" },
        { "a_b-c", "a_b-c" },
        { "...", "..." },
        { std::string(128, 'x'), std::string(128, 'x') },
    };
    for (const auto& [value, encoded] : cases)
    {
        EXPECT_TRUE(PathSegment::isAcceptable(value)) << value;
        EXPECT_EQ(encoded, PathSegment::encode(value));
    }
}

TEST(PathSegmentTest, RefusedValuesThrowBeforeAnythingIsBuilt)
{
    // Refused: empty, "." and "..", separators, query and fragment marks, '%', '*', '&', '=', ';',
    // non-ASCII bytes, a NUL, and 129 bytes, one over the 128 accepted above.
    const std::string refused[] = {
        "",
        ".",
        "..",
        "a/b",
        "a b",
        "a\nb",
        "a?b",
        "a#b",
        "%41",
        "*.*",
        "a&b",
        "a=b",
        "x;y",
        std::string(129, 'x'),
        "caf\xc3\xa9",
        std::string("a\0b", 3),
    };
    for (const std::string& value : refused)
    {
        SCOPED_TRACE(value);
        EXPECT_FALSE(PathSegment::isAcceptable(value));
        try
        {
            PathSegment::encode(value);
            ADD_FAILURE() << "accepted";
        }
        catch (const kvdoc::keCommunicationError& failure)
        {
            EXPECT_EQ(506, failure.getCode());
            const std::string what = failure.what();
            EXPECT_EQ(0u, what.rfind("kvdoc::keCommunicationError[506]: invalid parameters: 'path segment '", 0));
            // No newline appears before what()'s last character, so a value such as "a\nb" cannot
            // break the message across lines.
            EXPECT_EQ(std::string::npos, what.substr(0, what.size() - 1).find('\n'));
        }
    }
}

TEST(PathSegmentTest, OnlyBytesThatChangeTheRequestAreEncoded)
{
    // A caller's pattern may let through bytes that would change what the request names: those alone are encoded.
    const std::string anyByte = ".{1,64}";
    // Sub-delimiters pass as written; a space, '?', '#', '%', 0x7F and bytes over 0x7F become %XX
    // in upper-case hex, e.g. "caf\xc3\xa9" gives "caf%C3%A9".
    const std::pair<std::string, std::string> cases[] = {
        { "*.*", "*.*" },
        { "a:b~c-d.e_f*g!h$i&j'k(l)m+n,o;p=q@r", "a:b~c-d.e_f*g!h$i&j'k(l)m+n,o;p=q@r" },
        { "a b", "a%20b" },
        { "a?b#c%d", "a%3Fb%23c%25d" },
        { "caf\xc3\xa9", "caf%C3%A9" },
        { "a\x7f", "a%7F" },
    };
    for (const auto& [value, encoded] : cases)
        EXPECT_EQ(encoded, PathSegment::encode(value, anyByte)) << value;
}

TEST(PathSegmentTest, PlainValuesTakeOnlyNameBytes)
{
    // Plain takes letters of either case, digits, '-', '.', ':', '*', '~' and '_', up to 128
    // bytes; any sub-delimiter, backslash, space, tab, non-ASCII byte, empty value or a bare "."
    // or ".." fails, and plain() then throws.
    const struct
    {
        std::string value;
        bool plain;
    } cases[] = {
        { "8f3a-0c11.00001", true },
        { "A:B*C~D.E_F", true },
        { std::string(128, 'x'), true },
        { "..;", false },
        { "a;b", false },
        { "a\\b", false },
        { "x(1)", false },
        { "a+b", false },
        { "a,b", false },
        { "a=b", false },
        { "a@b", false },
        { "a!b", false },
        { "a$b", false },
        { "a&b", false },
        { "a'b", false },
        { "", false },
        { ".", false },
        { "..", false },
        { "a/b", false },
        { "a?b", false },
        { "a#b", false },
        { "a%41", false },
        { "a b", false },
        { "a\tb", false },
        { "caf\xc3\xa9", false },
        { std::string(129, 'x'), false },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.value);
        EXPECT_EQ(PathSegment::isPlain(testCase.value), testCase.plain);
        if (testCase.plain)
        {
            EXPECT_EQ(PathSegment::plain(testCase.value), testCase.value);
        }
        else
        {
            EXPECT_THROW(PathSegment::plain(testCase.value), kvdoc::keCommunicationError);
        }
    }
}

TEST(PathSegmentTest, CallerPatternMustMatchTheWholeValue)
{
    // Sixteen upper-case hex digits, a dot, five digits.
    const std::string registeredName = "[0-9A-F]{16}\\.\\d{5}";
    EXPECT_EQ("8F3A0C11D2E4B7A9.00001", PathSegment::encode("8F3A0C11D2E4B7A9.00001", registeredName));
    // A trailing or leading extra byte fails, so the pattern must cover the whole value, not a
    // part of it.
    EXPECT_FALSE(PathSegment::isAcceptable("8F3A0C11D2E4B7A9.00001x", registeredName));
    EXPECT_FALSE(PathSegment::isAcceptable("x8F3A0C11D2E4B7A9.00001", registeredName));
    // ".." fits "\\.+" yet is refused, so the dot-segment rule holds whatever pattern the caller
    // gives.
    EXPECT_FALSE(PathSegment::isAcceptable("..", "\\.+"));
    // Lower-case hex is outside [0-9A-F], so encode throws rather than pass it.
    EXPECT_THROW(PathSegment::encode("8f3a0c11d2e4b7a9.00001", registeredName), kvdoc::keCommunicationError);
}

TEST(QuotedTextTest, DropsControlCharactersAndCutsAtCharacterBoundaries)
{
    struct Case
    {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The limit counts kept bytes: "abcdef" at 3 gives "abc...", "abc" at 3 fits with no "...",
    // and "ab\xc3\xa9" at 3 gives "ab..." because é takes bytes 3 and 4. ESC is dropped but the
    // "[0m" after it stays.
    const Case cases[] = {
        { "plain text", 200, "plain text" },
        { "a\r\nb\tc\x7f"
          "d\x1b[0m",
          200, "abcd[0m" },
        { "abcdef", 3, "abc..." },
        { "abc", 3, "abc" },
        { "ab\xc3\xa9", 3, "ab..." },          // é would be cut in half
        { "ab\xc3\xa9z", 4, "ab\xc3\xa9..." }, // é complete at the cut
        { "a\xe2\x82\xac"
          "b",
          3, "a..." }, // € cut after two of three bytes
        { "\x01\x02\x03", 200, "" },
        { "\xc3\xa9\xc3\xa9", 2, "\xc3\xa9..." },
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(testCase.expected, QuotedText::clean(testCase.text, testCase.limit)) << testCase.text;
}
