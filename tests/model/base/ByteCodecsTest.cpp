/*
 * Checks the hex, base64 and percent codecs and toHex64 against fixed expected strings and round
 * trips, and checks base64 against an OpenSSL BIO base64 filter used as a reference. Random inputs
 * come from a seeded mt19937, so each run sees the same bytes. filterEncode and filterDecode build
 * a base64 filter over a memory BIO with newlines turned off, so their text is one line like
 * base64Encode's. The malformed base64 cases compare only with the filter's result, so they fix
 * agreement with OpenSSL rather than a hand-written expectation.
 */
#include "model/base/ByteCodecs.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace kvutils;

namespace
{
using tarniltest::bytesOf;

// One input and the output the codec under test must give for it; in the base64 known-answer test
// the pair is checked in both directions.
struct TextCase
{
    std::string input;
    std::string expected;
};

// A given count and seed always give the same bytes, so a failing length can be rerun; each byte
// is drawn from 0 to 255 and narrowed to char.
std::string randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (auto& value : bytes)
        value = static_cast<char>(byte(random));
    return bytes;
}

/** OpenSSL's own one-line base64 filter: the reference both codecs must agree with. */
std::string filterEncode(const std::string& bytes)
{
    // BIO_push puts the base64 filter in front of a memory sink, so writes pass through the filter
    // into the sink; BIO_free_all on the head releases both.
    std::unique_ptr<BIO, decltype(&BIO_free_all)> chain(BIO_push(BIO_new(BIO_f_base64()), BIO_new(BIO_s_mem())),
                                                        &BIO_free_all);
    // Without this flag the filter breaks its output into lines, and the mebibyte test expects no
    // newline at all.
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_write(chain.get(), bytes.data(), static_cast<int>(bytes.size()));
    (void)BIO_flush(chain.get());
    char* data = nullptr;
    // The encoded text sits in the memory BIO behind the filter, hence BIO_next; data points into
    // that BIO's buffer, so it is copied into the string before the chain is freed.
    const long length = BIO_get_mem_data(BIO_next(chain.get()), &data);
    return std::string(data, std::size_t(length));
}

std::string filterDecode(const std::string& text)
{
    std::unique_ptr<BIO, decltype(&BIO_free_all)> chain(
        BIO_push(BIO_new(BIO_f_base64()), BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))), &BIO_free_all);
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    // Decoded bytes are never more than the characters read, so a buffer of text.size() is large
    // enough.
    std::string bytes(text.size(), '\0');
    const int read = BIO_read(chain.get(), bytes.data(), static_cast<int>(text.size()));
    // A zero or negative return from BIO_read becomes an empty result, so malformed text gives
    // fewer bytes or none instead of a failure.
    bytes.resize(read > 0 ? std::size_t(read) : 0);
    return bytes;
}
} // namespace

TEST(ByteCodecs, HexEncodeWithAndWithoutGroups)
{
    const std::string bytes = bytesOf({ 0x01, 0xAB, 0xFF });
    EXPECT_EQ(hexEncode(bytes, 0), "01ABFF");
    EXPECT_EQ(hexEncode(bytes, 1), "01:AB:FF");
    EXPECT_EQ(hexEncode(bytes, 2), "01AB:FF");
    EXPECT_EQ(hexEncode("", 2), "");
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += static_cast<char>(i * 17);
    const std::string text = hexEncode(sixteen, 2);
    EXPECT_EQ(text, "0011:2233:4455:6677:8899:AABB:CCDD:EEFF");
    // The colons are skipped on decoding, so the grouped text gives back all sixteen bytes.
    EXPECT_EQ(hexDecode(text), sixteen);
}

TEST(ByteCodecs, HexDecodeSkipsSeparatorsBetweenPairsAndNeverOverruns)
{
    const std::vector<TextCase> cases = {
        { " 0A:1B\n", bytesOf({ 0x0A, 0x1B }) },
        { "0a1b", bytesOf({ 0x0A, 0x1B }) },
        { "\t00.FF\r\n7F", bytesOf({ 0x00, 0xFF, 0x7F }) },
        { "0A1", bytesOf({ 0x0A }) },  // a last digit without a partner is dropped
        { "0A:1", bytesOf({ 0x0A }) }, // also after a separator
        { "", "" },
        { "F", "" },
        { "0G", bytesOf({ 0x00 }) }, // a non-digit counts as 0
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(hexDecode(testCase.input), testCase.expected) << testCase.input;

    // The odd digit at the very end of a buffer is not read past: ASan sees the exact allocation.
    const std::string odd = std::string(1000, 'A') + "B";
    // 1001 digits hold 500 whole pairs; the final B has no partner and is dropped without being
    // read past.
    EXPECT_EQ(hexDecode(odd).size(), 500u);
}

TEST(ByteCodecs, ParseHexStringCountsDigitsAcrossSeparators)
{
    // A leading 0x or 0X after white space is skipped and a lone last digit is dropped, but a
    // non-hex letter or a 0x anywhere later makes the whole result empty, unlike hexDecode.
    const std::vector<TextCase> cases = {
        { "  0x0a:1B", bytesOf({ 0x0A, 0x1B }) },
        { "0X0A1B", bytesOf({ 0x0A, 0x1B }) },
        { "0A1", bytesOf({ 0x0A }) },
        { "0A1G", "" },
        { "", "" },
        { "0:A.1~B", bytesOf({ 0x0A, 0x1B }) }, // a separator inside a pair does not split it
        { "FE A0\t00\r\n00", bytesOf({ 0xFE, 0xA0, 0x00, 0x00 }) },
        { "0x", "" },
        { "xx12", "" },
        { "12 0x34", "" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(parseHexString(testCase.input), testCase.expected) << testCase.input;
}

TEST(ByteCodecs, Base64KnownAnswers)
{
    // Together these cover every padding case: one leftover byte gives two '=', two give one,
    // three give none; the last case exercises '+' and '/'.
    const std::vector<TextCase> cases = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { bytesOf({ 0xFB, 0xFF, 0xBF }), "+/+/" },
    };
    for (const auto& testCase : cases)
    {
        EXPECT_EQ(base64Encode(testCase.input), testCase.expected) << testCase.input;
        EXPECT_EQ(base64Decode(testCase.expected), testCase.input) << testCase.expected;
    }
}

TEST(ByteCodecs, Base64OfOneMebibyteIsOneLineAndRoundTrips)
{
    const std::string bytes = randomBytes(1 << 20, 7);
    const std::string text = base64Encode(bytes);
    // Four characters per started group of three bytes: 1048576 bytes make 349526 groups, so
    // 1398104 characters.
    EXPECT_EQ(text.size(), 4 * ((bytes.size() + 2) / 3));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text, filterEncode(bytes));
    EXPECT_EQ(base64Decode(text), bytes);
}

TEST(ByteCodecs, Base64AgreesWithOpenSslFilter)
{
    // Every length around the group and filter block boundaries.
    for (std::size_t length : { 1u, 2u, 3u, 4u, 767u, 768u, 769u, 1023u, 1024u, 1025u, 3000u })
    {
        // Seeding with the length keeps each input reproducible, and the listed lengths leave each
        // remainder modulo 3.
        const std::string bytes = randomBytes(length, unsigned(length));
        const std::string text = base64Encode(bytes);
        ASSERT_EQ(text, filterEncode(bytes)) << length;
        ASSERT_EQ(base64Decode(text), filterDecode(text)) << length;
    }

    // Malformed text gives what the filter gives: fewer bytes or none, never an error.
    const std::string longText = base64Encode(randomBytes(2000, 3));
    // Each entry breaks one rule: short or extra padding, characters outside the alphabet, white
    // space, data after padding, stray low bits, or a bad character deep inside a long valid text.
    const std::vector<std::string> malformed = {
        "Zg",
        "Zg=",
        "Zm9v!",
        "Zm9v Zm9v",
        "Zm9v\nZm9v",
        "====",
        "Zg==Zm9v",
        "Z===",
        " Zm9v",
        "Zm9v ",
        "*",
        "Zh==", // stray bits after the last byte
        "Zm9=",
        "Zg=a",
        "Zm9vZg=a",
        "Zm9v\tZm9", // white space inside whole groups
        "Zm\n9vZm9",
        "Zm9v\r\n",
        longText.substr(0, 1500) + "#" + longText.substr(1501),
        longText + "=",
        longText.substr(0, longText.size() - 1),
    };
    for (const auto& text : malformed)
        EXPECT_EQ(base64Decode(text), filterDecode(text)) << text.substr(0, 40);
}

TEST(ByteCodecs, PercentTableCoversEveryByte)
{
    // Counts bytes that encode to themselves and bytes that become %XX; '%' is in neither count
    // because it is doubled, so the two sum to 255.
    int itself = 0;
    int escaped = 0;
    for (int value = 0; value < 256; ++value)
    {
        const std::string byte(1, static_cast<char>(value));
        const std::string text = percentEncode(byte);
        if (text == byte)
            ++itself;
        else if (value == '%')
            EXPECT_EQ(text, "%%");
        else
        {
            ++escaped;
            // An escaped byte is '%' followed by the same two upper-case digits hexEncode gives.
            EXPECT_EQ(text, "%" + hexEncode(byte, 0)) << value;
        }
        EXPECT_EQ(percentDecode(text), byte) << value;
    }
    EXPECT_EQ(itself, 93);
    EXPECT_EQ(escaped, 162);

    // Letters and '\n' pass through, while '&' and '\r' are escaped and '%' is doubled rather than
    // written as %25.
    EXPECT_EQ(percentEncode("a%b&c\r\n"), "a%%b%26c%0D\n");
    EXPECT_EQ(percentEncode(bytesOf({ '<', '>', 0x7F, 0xE9, '\t' })), "%3C%3E%7F%E9\t");
}

TEST(ByteCodecs, PercentDecodeTakesBareCharactersAndIncompleteGroupsAsThemselves)
{
    // Only %% and '%' followed by two hex digits, of either case, are decoded; any other '%' stays
    // itself, so %4 and %G1 come out unchanged and %%% gives %% and then a bare %.
    const std::vector<TextCase> cases = {
        { "%41%%", "A%" },  { "a\r&<b", "a\r&<b" }, { "%e9", bytesOf({ 0xE9 }) },
        { "100%", "100%" }, // a trailing '%' is not read past
        { "%4", "%4" },     { "%G1", "%G1" },       { "%%%", "%%" },
        { "", "" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(percentDecode(testCase.input), testCase.expected) << testCase.input;

    const std::string bytes = randomBytes(4096, 11);
    // 4096 random bytes reach every byte value several times, so this checks the whole table in
    // one round trip.
    EXPECT_EQ(percentDecode(percentEncode(bytes)), bytes);
}

TEST(ByteCodecs, ToHex64IsSixteenUpperCaseDigits)
{
    // Each value is padded on the left with zeros to exactly sixteen digits.
    EXPECT_EQ(toHex64(0), "0000000000000000");
    EXPECT_EQ(toHex64(255), "00000000000000FF");
    EXPECT_EQ(toHex64(0x0123456789ABCDEFull), "0123456789ABCDEF");
    EXPECT_EQ(toHex64(~0ull), "FFFFFFFFFFFFFFFF");
}
