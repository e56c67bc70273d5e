// Lengthening a string without a fill: what it held stays, the new length holds, with its terminator.
#include "model/base/UnfilledGrowth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(UnfilledGrowth, KeepsTheBytesHeldAndTakesTheNewLength)
{
    // From the short form inside the object, within its capacity, and past it.
    for (const std::size_t from : { 0, 5, 15, 16, 100, 5000 })
        for (const std::size_t to : { from, from + 1, from + 64, from + 70000 })
        {
            std::string text(from, 'k');
            for (std::size_t at = 0; at < from; ++at)
                text[at] = static_cast<char>('a' + at % 26);
            const std::string held = text;
            kvdoc::lengthenUnfilled(text, to);
            ASSERT_EQ(text.size(), to) << from;
            EXPECT_EQ(text.compare(0, from, held), 0) << from << " to " << to;
            EXPECT_EQ(text.c_str()[to], '\0');
            // Bytes written into the new room stay once the string grows no more.
            std::memset(text.data() + from, 'z', to - from);
            EXPECT_EQ(text, held + std::string(to - from, 'z'));
        }
}

TEST(UnfilledGrowth, NeverShortens)
{
    std::string text = "a longer text than asked for";
    kvdoc::lengthenUnfilled(text, 3);
    EXPECT_EQ(text, "a longer text than asked for");
}
