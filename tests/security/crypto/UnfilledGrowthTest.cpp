#include <gtest/gtest.h>

#include <string>

#include "security/crypto/UnfilledGrowth.h"

namespace
{
// Bytes a string held before it was cut back stay in its memory: a growth that
// fills writes over them, one that does not leaves them.
std::string cutBackFrom(char mark, std::size_t length)
{
    std::string buffer(length, mark);
    buffer.resize(4);
    return buffer;
}

TEST(UnfilledGrowth, GrowsToTheLengthAndKeepsWhatWasThere)
{
    std::string buffer = cutBackFrom('x', 4096);
    buffer.replace(0, 4, "head");
    kvdoc::growUnfilled(buffer, 4096);
    ASSERT_EQ(buffer.size(), 4096u);
    EXPECT_EQ(buffer.compare(0, 4, "head"), 0);
    EXPECT_EQ(buffer[4096], '\0');
}

#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 12
// This library grows a string unfilled in its newest standard: the cipher output must be written once only.
TEST(UnfilledGrowth, LeavesTheNewBytesUnwrittenWhereTheLibraryAllows)
{
    std::string buffer = cutBackFrom('x', 4096);
    kvdoc::growUnfilled(buffer, 4096);
    ASSERT_EQ(buffer.size(), 4096u);
    // Past the terminator the cut left at 4.
    EXPECT_EQ(buffer.find_first_not_of('x', 5), std::string::npos);
    // What the item writer relies on to write a value made in its room in place.
    EXPECT_TRUE(kvdoc::growthLeavesBytes());
}
#endif
} // namespace
