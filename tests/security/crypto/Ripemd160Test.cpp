#include <gtest/gtest.h>

#include <string>

#include "TestKeys.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

using cryptotest::fromHex;
using cryptotest::toHex;
using kvdoc::RIPEMD160_HashAlgorithm;

namespace
{
struct DigestVector
{
    std::string input;
    const char* digest;
};

// The reference vectors of the RIPEMD-160 authors.
const DigestVector vectors[] = {
    { "", "9c1185a5c5e9fc54612808977ee8f548b2258d31" },
    { "a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe" },
    { "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc" },
    { "message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36" },
    { "abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc" },
    { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b" },
    { std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528" },
};

std::string digestInPieces(RIPEMD160_HashAlgorithm& digest, const std::string& input, std::size_t piece)
{
    EXPECT_EQ(digest.hashInit(), 1);
    for (std::size_t offset = 0; offset < input.size(); offset += piece)
    {
        const std::size_t length = std::min(piece, input.size() - offset);
        EXPECT_EQ(digest.hashUpdate(input.data() + offset, input.data() + offset + length), 1);
    }
    std::string result = "replaced";
    EXPECT_EQ(digest.hashFinal(result), 1);
    return result;
}

const std::string nullContextError =
    "RIPEMD160 hash context is null! - ensure hashFinal or(exclusive) hasVerify is only called once";
} // namespace

TEST(Ripemd160, StandardVectorsInAnySplit)
{
    RIPEMD160_HashAlgorithm digest; // one object, reused for every digest
    EXPECT_EQ(digest.getName(), "RIPEMD160");
    for (const DigestVector& vector : vectors)
    {
        for (std::size_t piece : { std::size_t(1), std::size_t(3), std::size_t(64), std::size_t(16384),
                                   std::max<std::size_t>(vector.input.size(), 1) })
        {
            if (piece == 1 && vector.input.size() > 100000)
                continue;
            SCOPED_TRACE(vector.digest + std::string(" in pieces of ") + std::to_string(piece));
            const std::string result = digestInPieces(digest, vector.input, piece);
            EXPECT_EQ(result.size(), 20u);
            EXPECT_EQ(toHex(result), vector.digest);
        }
    }
    EXPECT_EQ(digest.getLastError(), "");
}

TEST(Ripemd160, FinalClosesTheDigestAndEmptiesItsArgument)
{
    RIPEMD160_HashAlgorithm digest;
    ASSERT_EQ(digest.hashInit(), 1);
    std::string result;
    ASSERT_EQ(digest.hashFinal(result), 1);
    EXPECT_EQ(toHex(result), vectors[0].digest);

    std::string second = "left over";
    EXPECT_EQ(digest.hashFinal(second), 2);
    EXPECT_EQ(second, "");
    EXPECT_EQ(digest.getLastError(), nullContextError);

    // A new digest starts after the failure.
    std::string abc = "abc";
    ASSERT_EQ(digest.hashInit(), 1);
    ASSERT_EQ(digest.hashUpdate(abc.data(), abc.data() + abc.size()), 1);
    ASSERT_EQ(digest.hashFinal(result), 1);
    EXPECT_EQ(toHex(result), vectors[2].digest);
    EXPECT_EQ(digest.getLastError(), nullContextError); // success does not clear it
}

TEST(Ripemd160, VerifyComparesBytesAndLength)
{
    const std::string input = "message digest";
    const std::string right = fromHex(vectors[3].digest);
    struct Case
    {
        const char* what;
        std::string expected;
        bool result;
    };
    const Case cases[] = {
        { "exact", right, true },
        { "first 19 bytes", right.substr(0, 19), false },
        { "21 bytes", right + '\0', false },
        { "last byte changed", right.substr(0, 19) + static_cast<char>(right[19] ^ 1), false },
        { "empty", "", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RIPEMD160_HashAlgorithm digest;
        ASSERT_EQ(digest.hashInit(), 1);
        ASSERT_EQ(digest.hashUpdate(input.data(), input.data() + input.size()), 1);
        EXPECT_EQ(digest.hashVerify(c.expected), c.result);
        EXPECT_EQ(digest.getLastError(), "");   // a mismatch sets no text
        EXPECT_FALSE(digest.hashVerify(right)); // closed by the first verify
        EXPECT_EQ(digest.getLastError(), nullContextError);
    }
}

TEST(Ripemd160, UpdateWithoutInitFails)
{
    RIPEMD160_HashAlgorithm digest;
    const std::string input = "abc";
    EXPECT_EQ(digest.hashUpdate(input.data(), input.data() + 3), 0);
    EXPECT_EQ(digest.getLastError().rfind("RIPEMD160 DigestUpdate failure - ", 0), 0u);
    std::string result = "x";
    EXPECT_EQ(digest.hashFinal(result), 2);
    EXPECT_EQ(result, "");
    EXPECT_EQ(toHex(digestInPieces(digest, input, 1)), vectors[2].digest);
}
