/*
 * Checks the converter between UTF-8 bytes and UTF-16 units. Strict decoding accepts lenient forms
 * and throws std::range_error for anything else, and replacing decoding emits U+FFFD for each
 * failing byte. Encoding writes each 16-bit unit on its own, so a surrogate pair becomes six
 * bytes. Further tests cover the zero-byte behaviour of the shortcut functions and the facet's
 * steps called directly.
 */
#include "model/base/Utf8Codec.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using kvutils::fromUtf8;
using kvutils::toUtf8;
using kvutils::wstring_convert;

namespace
{
// A named input and the UTF-16 units it must decode to.
struct DecodeCase
{
    const char* name;
    std::string bytes;
    std::u16string units;
};

// A named input that strict decoding must reject.
struct FailureCase
{
    const char* name;
    std::string bytes;
};

// Passing a pointer range means embedded zero bytes are converted rather than ending the input.
std::u16string decode(const std::string& bytes)
{
    wstring_convert converter;
    return converter.from_bytes(bytes.data(), bytes.data() + bytes.size());
}

// Passing a pointer range means zero units are encoded rather than ending the input.
std::string encode(const std::u16string& units)
{
    wstring_convert converter;
    return converter.to_bytes(units.data(), units.data() + units.size());
}
} // namespace

TEST(Utf8Codec, DecodesValidAndLenientForms)
{
    // Overlong forms, encoded surrogates and a byte-order mark decode instead of failing. Code
    // points above U+FFFF, including the five-byte overlong U+10000, become a surrogate pair.
    const std::vector<DecodeCase> cases = {
        { "empty", "", u"" },
        { "ascii with zero byte", std::string("A\0B", 3), std::u16string(u"A\0B", 3) },
        { "two-byte", "\xC3\xA9", u"\u00E9" },
        { "three-byte", "\xE2\x82\xAC", u"\u20AC" },
        { "overlong zero", "\xC0\x80", std::u16string(1, u'\0') },
        { "overlong three-byte slash", "\xE0\x80\xAF", u"/" },
        { "byte-order mark kept", "\xEF\xBB\xBF\x41", u"\uFEFF\u0041" },
        { "encoded surrogate", "\xED\xA0\x80", std::u16string(1, char16_t(0xD800)) },
        { "four-byte becomes surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600" },
        { "highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF" },
        { "overlong five-byte above the 16-bit plane", "\xF8\x80\x90\x80\x80", u"\U00010000" },
        { "mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", u"a\u00E9\u20AC\U0001F600z" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(decode(testCase.bytes), testCase.units) << testCase.name;
}

TEST(Utf8Codec, RejectsWhatIsNotUtf8)
{
    // Truncated sequences, stray continuation bytes, a non-continuation byte where one is needed,
    // and code points above U+10FFFF must each fail.
    const std::vector<FailureCase> cases = {
        { "cut-off lead", "\xC3" },
        { "cut-off after good text", "abc\xE2\x82" },
        { "lone continuation", "\x80" },
        { "continuation after text", "ab\xBF" },
        { "bad continuation", "\xC3\x41" },
        { "bad third byte", "\xE2\x82\x41" },
        { "above U+10FFFF", "\xF4\x90\x80\x80" },
        { "six-byte far above range", "\xFC\x84\x80\x80\x80\x80" },
        { "cut-off four-byte", "\xF0\x9F\x98" },
    };
    for (const auto& testCase : cases)
    {
        // Reaching ADD_FAILURE means nothing was thrown; an exception of any type other than
        // range_error escapes and fails the test as well.
        try
        {
            decode(testCase.bytes);
            ADD_FAILURE() << testCase.name << " was accepted";
        }
        catch (const std::range_error& e)
        {
            EXPECT_STREQ(e.what(), "bad conversion") << testCase.name;
        }
    }
}

// Replacing decodes what the strict decoding decodes, and gives U+FFFD for each byte it would fail at, then goes on.
TEST(Utf8Codec, ReplacingGivesOneReplacementForEachByteThatIsNotUtf8)
{
    // For the value above U+10FFFF, F4 fails at its second byte and each following continuation
    // byte then fails alone, giving four replacements. A byte that breaks a sequence, like A after
    // C3, is read again as the start of a new one.
    const std::vector<DecodeCase> cases = {
        { "valid and lenient forms as strict decoding reads them",
          std::string("a\0\xC3\xA9\xC0\x80\xF0\x9F\x98\x80z", 11), std::u16string(u"a\0\u00E9\0\U0001F600z", 7) },
        { "lone continuation", "a\x80" "b", u"a\uFFFDb" },
        { "bad continuation keeps the byte after", "\xC3\x41", u"\uFFFDA" },
        { "above U+10FFFF", "\xF4\x90\x80\x80!", u"\uFFFD\uFFFD\uFFFD\uFFFD!" },
        { "cut off at the end", "abc\xE2\x82", u"abc\uFFFD\uFFFD" },
        { "cut-off four-byte", "\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD" },
        { "bytes no character starts with", "\xFF\xFE Alice", u"\uFFFD\uFFFD Alice" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(kvutils::fromUtf8Replacing(testCase.bytes), testCase.units) << testCase.name;
}

TEST(Utf8Codec, EncodesEachUnitOnItsOwn)
{
    EXPECT_EQ(encode(u""), "");
    EXPECT_EQ(encode(u"A\u00E9\u20AC"), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(encode(std::u16string(u"A\0B", 3)), std::string("A\0B", 3));
    // A surrogate pair is two three-byte sequences, which read back as the same pair.
    const std::u16string pair = u"\U0001F600";
    // This first confirms that the literal is the pair D83D DE00 before its encoding is checked.
    ASSERT_EQ(pair, std::u16string({ char16_t(0xD83D), char16_t(0xDE00) }));
    // Each surrogate becomes its own three-byte sequence: D83D as ED A0 BD and DE00 as ED B8 80.
    EXPECT_EQ(encode(pair), "\xED\xA0\xBD\xED\xB8\x80");
    EXPECT_EQ(decode("\xED\xA0\xBD\xED\xB8\x80"), pair);
    // A four-byte sequence from outside reads as that pair, and the pair writes back in six bytes.
    EXPECT_EQ(encode(decode("\xF0\x9F\x98\x80")), "\xED\xA0\xBD\xED\xB8\x80");
}

TEST(Utf8Codec, EveryUnitStringRoundTrips)
{
    std::u16string everyUnit;
    // All 65536 units, zero and lone surrogates included, must survive encoding and decoding,
    // since each unit is encoded separately.
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit)
        everyUnit += char16_t(unit);
    EXPECT_EQ(decode(encode(everyUnit)), everyUnit);

    // The fixed seed makes the 200 random strings, of lengths 0 to 199, the same on every run.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    for (int round = 0; round < 200; ++round)
    {
        std::u16string text(std::size_t(round), u'\0');
        for (auto& value : text)
            value = char16_t(unit(random));
        ASSERT_EQ(decode(encode(text)), text);
    }
}

TEST(Utf8Codec, ShortcutsStopAtZeroOnlyWhenReading)
{
    // fromUtf8 reads only up to the first zero byte, while toUtf8 and the converter's string
    // overloads keep it.
    EXPECT_EQ(fromUtf8(std::string("A\0B", 3)), u"A");
    EXPECT_EQ(toUtf8(std::u16string(u"A\0B", 3)), std::string("A\0B", 3));
    EXPECT_EQ(fromUtf8("caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_THROW(fromUtf8("\xC3"), std::range_error);

    wstring_convert converter;
    EXPECT_EQ(converter.from_bytes("A\xC3\xA9"), u"A\u00E9");
    EXPECT_EQ(converter.from_bytes(std::string("x\0y", 3)), std::u16string(u"x\0y", 3));
    EXPECT_EQ(converter.to_bytes(std::u16string(u"\u20AC")), "\xE2\x82\xAC");
}

TEST(Utf8Codec, ConverterIsReusableAfterAFailure)
{
    wstring_convert converter;
    // A throw leaves the converter usable, so the next call still decodes.
    EXPECT_THROW(converter.from_bytes(std::string("\x80")), std::range_error);
    EXPECT_EQ(converter.from_bytes(std::string("ok")), u"ok");
}

namespace
{
/** Exposes the facet's steps, which are protected as in the standard library. */
class OwnedFacet : public kvutils::codecvt_utf8
{
public:
    // Declaring the destructor here lets the facet be created as a local object.
    ~OwnedFacet() override = default;
};
} // namespace

TEST(Utf8Codec, FacetStepsAndQueries)
{
    OwnedFacet facet;
    // Conversion is always needed, at most 6 bytes are read per unit, and an encoding of 0 means
    // characters take a varying number of bytes.
    EXPECT_FALSE(facet.always_noconv());
    EXPECT_EQ(facet.max_length(), 6);
    EXPECT_EQ(facet.encoding(), 0);

    std::mbstate_t state {};
    const std::string bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // length counts 16-bit units here: the four characters give 5 units, since the last one needs
    // a pair. The count stops at the given maximum and leaves out a cut-off final sequence.
    EXPECT_EQ(facet.length(state, bytes.data(), bytes.data() + bytes.size(), 100), 5);
    EXPECT_EQ(facet.length(state, bytes.data(), bytes.data() + bytes.size(), 2), 2);
    EXPECT_EQ(facet.length(state, bytes.data(), bytes.data() + 2, 100), 1); // stops before the cut-off sequence

    // With room for one unit only, a sequence that needs a pair is not split.
    char16_t oneUnit[1];
    const char* fromNext = nullptr;
    char16_t* toNext = nullptr;
    const std::string pairBytes = "\xF0\x9F\x98\x80";
    // The four bytes need two units, so the call returns partial with nothing consumed and nothing
    // written.
    EXPECT_EQ(facet.in(state, pairBytes.data(), pairBytes.data() + 4, fromNext, oneUnit, oneUnit + 1, toNext),
              kvutils::codecvt_base::partial);
    EXPECT_EQ(fromNext, pairBytes.data());
    EXPECT_EQ(toNext, oneUnit);

    // Out stops where a unit does not fit.
    char twoBytes[2];
    const char16_t euro[] = { 0x20AC };
    const char16_t* unitNext = nullptr;
    char* byteNext = nullptr;
    // The euro sign needs three bytes, so with two bytes of room nothing is written.
    EXPECT_EQ(facet.out(state, euro, euro + 1, unitNext, twoBytes, twoBytes + 2, byteNext),
              kvutils::codecvt_base::partial);
    EXPECT_EQ(byteNext, twoBytes);
    // unshift writes no bytes and returns ok.
    EXPECT_EQ(facet.unshift(state, twoBytes, twoBytes + 2, byteNext), kvutils::codecvt_base::ok);
    EXPECT_EQ(byteNext, twoBytes);
}
