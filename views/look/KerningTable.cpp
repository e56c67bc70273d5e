/*
 * Reads the (left glyph, right glyph) pairs of a TrueType kern table's format-0 subtables and
 * finds the partners of a left glyph. readPairs walks the subtables by their stated lengths,
 * bounding every read by the table's length, and returns the pairs sorted and without duplicates;
 * partnersOf relies on that order for its binary search.
 */
#include "views/look/KerningTable.h"

#include <algorithm>

namespace kerningtable
{
namespace
{
constexpr std::size_t tableHeaderSize = 4;
constexpr std::size_t subtableHeaderSize = 6;
// The pair count and three search fields that open a format-0 subtable.
constexpr std::size_t formatZeroHeaderSize = 8;
constexpr std::size_t pairSize = 6;

// Table fields are big-endian 16-bit values.
std::uint16_t readShort(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}
} // namespace

std::vector<GlyphPair> readPairs(const std::uint8_t* table, std::size_t length)
{
    std::vector<GlyphPair> pairs;
    // Only a table whose first 16-bit field is 0 is read; anything else gives no pairs.
    if (table == nullptr || length < tableHeaderSize || readShort(table) != 0)
        return pairs;
    const std::size_t subtables = readShort(table + 2);
    std::size_t offset = tableHeaderSize;
    for (std::size_t index = 0; index < subtables && length - offset >= subtableHeaderSize; ++index)
    {
        const std::size_t subtableLength = readShort(table + offset + 2);
        // The format is the high byte of the subtable's coverage field.
        const int format = readShort(table + offset + 4) >> 8;
        const std::size_t body = offset + subtableHeaderSize;
        // A large last subtable overflows its 16-bit length: it is bounded by the table's end instead.
        const bool last = index + 1 == subtables;
        const std::size_t end = last ? length : std::min(length, offset + subtableLength);
        if (format == 0 && end >= body && end - body >= formatZeroHeaderSize)
        {
            // The stated count is capped by what fits before the subtable's end: 20 bytes after
            // the header hold 3 pairs, so a stated count of 10 reads 3.
            const std::size_t fitting = (end - body - formatZeroHeaderSize) / pairSize;
            const std::size_t count = std::min<std::size_t>(readShort(table + body), fitting);
            const std::uint8_t* pair = table + body + formatZeroHeaderSize;
            for (std::size_t n = 0; n < count; ++n, pair += pairSize)
                pairs.emplace_back(readShort(pair), readShort(pair + 2));
        }
        // A length too short to move past the header, or one running past the table, ends the
        // walk.
        if (subtableLength < subtableHeaderSize || subtableLength > length - offset)
            break;
        offset += subtableLength;
    }
    if (!std::is_sorted(pairs.begin(), pairs.end()))
        std::sort(pairs.begin(), pairs.end());
    // Sorting is skipped when the pairs already rise; pairs repeated across subtables are kept
    // once.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

std::vector<std::uint16_t> partnersOf(const std::vector<GlyphPair>& pairs, std::uint16_t left)
{
    // The pair (left, 0) sorts before every pair of that left glyph, so the scan starts at its
    // first pair and yields its partners in rising order.
    const auto first = std::lower_bound(pairs.begin(), pairs.end(), GlyphPair(left, 0));
    std::vector<std::uint16_t> partners;
    for (auto pair = first; pair != pairs.end() && pair->first == left; ++pair)
        partners.push_back(pair->second);
    return partners;
}
} // namespace kerningtable
