// The glyph pairs read from kerning tables made byte by byte: the subtables that hold pairs, and tables that
// end early or say more than they hold.
#include "views/look/KerningTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using kerningtable::GlyphPair;
using Bytes = std::vector<std::uint8_t>;

void putShort(Bytes& bytes, unsigned value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
}

/** A subtable of the format with these pairs; its length as given, or its true one when lengthField is 0. */
Bytes subtable(unsigned format, const std::vector<GlyphPair>& pairs, unsigned statedPairs, unsigned lengthField = 0)
{
    Bytes bytes;
    putShort(bytes, 0);
    putShort(bytes, lengthField != 0 ? lengthField : 14 + 6 * static_cast<unsigned>(pairs.size()));
    putShort(bytes, (format << 8) | 1);
    putShort(bytes, statedPairs);
    for (int search = 0; search < 3; ++search)
        putShort(bytes, 0);
    for (const GlyphPair& pair : pairs)
    {
        putShort(bytes, pair.first);
        putShort(bytes, pair.second);
        putShort(bytes, 0xffc0); // -64 units; the value is FreeType's to read
    }
    return bytes;
}

Bytes table(unsigned version, const std::vector<Bytes>& subtables)
{
    Bytes bytes;
    putShort(bytes, version);
    putShort(bytes, static_cast<unsigned>(subtables.size()));
    for (const Bytes& sub : subtables)
        bytes.insert(bytes.end(), sub.begin(), sub.end());
    return bytes;
}

TEST(KerningTable, ReadsThePairsOfFormatZeroSubtablesOnly)
{
    const std::vector<GlyphPair> first { { 36, 57 }, { 36, 55 }, { 55, 36 } };
    const std::vector<GlyphPair> second { { 36, 57 }, { 12, 90 } };
    struct Case
    {
        std::string name;
        Bytes bytes;
        std::vector<GlyphPair> expected;
    };
    Bytes cut = table(0, { subtable(0, first, 3) });
    cut.resize(cut.size() - 4);
    Bytes overstated = table(0, { subtable(0, second, 2) });
    overstated[3] = 7;
    const Case cases[] = {
        { "empty", {}, {} },
        { "header only", table(0, {}), {} },
        { "the other version", table(1, { subtable(0, first, 3) }), {} },
        { "one subtable, sorted", table(0, { subtable(0, first, 3) }), { { 36, 55 }, { 36, 57 }, { 55, 36 } } },
        { "a pair twice across subtables",
          table(0, { subtable(0, first, 3), subtable(0, second, 2) }),
          { { 12, 90 }, { 36, 55 }, { 36, 57 }, { 55, 36 } } },
        { "a format-2 subtable skipped",
          table(0, { subtable(2, first, 3), subtable(0, second, 2) }),
          { { 12, 90 }, { 36, 57 } } },
        { "more pairs stated than held", table(0, { subtable(0, second, 900) }), { { 12, 90 }, { 36, 57 } } },
        { "the last pair cut short", cut, { { 36, 55 }, { 36, 57 } } },
        // A table of more than 65535 bytes states its length modulo 65536: the count still holds.
        { "length overflowed", table(0, { subtable(0, first, 3, 20) }), { { 36, 55 }, { 36, 57 }, { 55, 36 } } },
        { "more subtables stated than held", overstated, { { 12, 90 }, { 36, 57 } } },
    };
    for (const Case& row : cases)
        EXPECT_EQ(kerningtable::readPairs(row.bytes.data(), row.bytes.size()), row.expected) << row.name;
}

TEST(KerningTable, FindsTheRightHandGlyphsOfALeftHandOne)
{
    const std::vector<GlyphPair> pairs { { 12, 90 }, { 36, 0 }, { 36, 55 }, { 36, 57 }, { 55, 36 } };
    EXPECT_EQ(kerningtable::partnersOf(pairs, 36), (std::vector<std::uint16_t> { 0, 55, 57 }));
    EXPECT_EQ(kerningtable::partnersOf(pairs, 55), (std::vector<std::uint16_t> { 36 }));
    EXPECT_TRUE(kerningtable::partnersOf(pairs, 37).empty());
    EXPECT_TRUE(kerningtable::partnersOf({}, 36).empty());
}
} // namespace
