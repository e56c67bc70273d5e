// Reserving large buffers: room, and bytes already held kept whole, whatever the size.
#include "model/base/LargeBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string pattern(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (std::size_t at = 0; at < length; ++at)
        bytes[at] = static_cast<char>((at * 131 + seed) & 0xFF);
    return bytes;
}

TEST(LargeBuffer, ReservingKeepsTheBytesHeldAndGivesTheRoom)
{
    struct Case
    {
        std::size_t held;
        std::size_t more;
    };
    // Below the huge-page size, at it, across whole huge pages, and with a head larger than a huge page.
    for (const Case& sizes : { Case { 0, 1000 }, Case { 100, 1u << 20 }, Case { 4096, 3u << 20 },
                               Case { 200000, 9u << 20 }, Case { 3u << 20, 5u << 20 } })
    {
        std::string buffer = pattern(sizes.held, 7);
        kvdoc::reserveLargeBuffer(buffer, sizes.more);
        EXPECT_GE(buffer.capacity(), sizes.held + sizes.more);
        ASSERT_EQ(buffer, pattern(sizes.held, 7)) << sizes.held << " + " << sizes.more;
        // The room is usable: filling it keeps what was there.
        buffer.append(pattern(sizes.more, 3));
        EXPECT_EQ(buffer.compare(0, sizes.held, pattern(sizes.held, 7)), 0);
        EXPECT_EQ(buffer.compare(sizes.held, sizes.more, pattern(sizes.more, 3)), 0);
    }
}

TEST(LargeBuffer, CopiesAndTouchedBuffers)
{
    const std::string bytes = pattern((5u << 20) + 3, 11);
    EXPECT_EQ(kvdoc::copyOfLargeBuffer(bytes), bytes);
    const std::string touched = kvdoc::touchedLargeBuffer(6u << 20);
    EXPECT_TRUE(touched.empty());
    EXPECT_GE(touched.capacity(), 6u << 20);
}
} // namespace
