#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/**
    The glyph pairs of a TrueType font's kerning table ('kern', the version FreeType reads: a 16-bit version 0
    and format-0 subtables). Only which glyphs are paired is read, not by how much: FreeType says that for each
    pair. Bytes that run short end the reading; a table of another version holds no pairs.
*/
namespace kerningtable
{
using GlyphPair = std::pair<std::uint16_t, std::uint16_t>;

/** Every (left, right) pair of the table's format-0 subtables, sorted, each once. */
std::vector<GlyphPair> readPairs(const std::uint8_t* table, std::size_t length);

/** The right-hand glyphs paired with left in pairs (as readPairs gives them), in order. */
std::vector<std::uint16_t> partnersOf(const std::vector<GlyphPair>& pairs, std::uint16_t left);
} // namespace kerningtable
