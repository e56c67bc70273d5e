#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <openssl/err.h>
#include <openssl/rand.h>

#include "model/base/keException.h"
#include "security/crypto/SecureRandom.h"
#include "security/crypto/SecureRandomSource.h"

using kvdoc::detail::RandomSource;
using kvdoc::detail::ScopedRandomSource;

namespace
{
// A generator that refuses its first `failures` calls, then fills with 0xA5.
struct ScriptedGenerator
{
    static int failures;
    static int generateCalls;
    static std::vector<std::pair<int, double>> mixes;

    static int generate(unsigned char* buffer, int length)
    {
        ++generateCalls;
        if (generateCalls <= failures)
        {
            ERR_raise(ERR_LIB_RAND, RAND_R_GENERATE_ERROR);
            return 0;
        }
        for (int i = 0; i < length; ++i)
            buffer[i] = 0xA5;
        return 1;
    }
    static void mix(const void*, int length, double entropy) { mixes.emplace_back(length, entropy); }

    static RandomSource install(int failuresBeforeSuccess)
    {
        failures = failuresBeforeSuccess;
        generateCalls = 0;
        mixes.clear();
        return { generate, mix };
    }
};
int ScriptedGenerator::failures = 0;
int ScriptedGenerator::generateCalls = 0;
std::vector<std::pair<int, double>> ScriptedGenerator::mixes;
} // namespace

TEST(SecureRandom, FillsWithFreshBytes)
{
    std::array<unsigned char, 32> first {};
    std::array<unsigned char, 32> second {};
    kvutils::secureRandomFill(first.data(), 32);
    kvutils::secureRandomFill(second.data(), 32);
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<unsigned char, 32> {}));
}

TEST(SecureRandom, NonPositiveLengthAsksNothing)
{
    ScopedRandomSource source(ScriptedGenerator::install(0));
    std::array<unsigned char, 4> buffer { 1, 2, 3, 4 };
    kvutils::secureRandomFill(buffer.data(), 0);
    kvutils::secureRandomFill(buffer.data(), -5);
    EXPECT_EQ(buffer, (std::array<unsigned char, 4> { 1, 2, 3, 4 }));
    EXPECT_EQ(ScriptedGenerator::generateCalls, 0);
}

TEST(SecureRandom, OneFailureIsRetriedWithoutCountedEntropy)
{
    ScopedRandomSource source(ScriptedGenerator::install(1));
    std::array<unsigned char, 4> buffer {};
    kvutils::secureRandomFill(buffer.data(), 4);
    EXPECT_EQ(buffer, (std::array<unsigned char, 4> { 0xA5, 0xA5, 0xA5, 0xA5 }));
    EXPECT_EQ(ScriptedGenerator::generateCalls, 2);
    ASSERT_EQ(ScriptedGenerator::mixes.size(), 1u);
    EXPECT_EQ(ScriptedGenerator::mixes[0].first, 4);
    EXPECT_EQ(ScriptedGenerator::mixes[0].second, 0.0); // the clock is no entropy
    ERR_clear_error();
}

TEST(SecureRandom, TwoFailuresRaise308WithTheLibraryText)
{
    ScopedRandomSource source(ScriptedGenerator::install(2));
    std::array<unsigned char, 16> buffer {};
    try
    {
        kvutils::secureRandomFill(buffer.data(), 16);
        FAIL() << "no exception";
    }
    catch (const kvdoc::keSystemError& failure)
    {
        EXPECT_EQ(failure.getCode(), 308);
        const std::string message = failure.getMessage();
        EXPECT_EQ(message.rfind("kvdoc::keSystemError[308]: the Random number generator failed to provide quality "
                                "random data - 'error:",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("generate error'\n"), std::string::npos) << message;
    }
    EXPECT_EQ(ScriptedGenerator::generateCalls, 2); // never a third time
    EXPECT_EQ(ERR_peek_error(), 0u);
}
