// A font's kerning table, read into the glyph pairs that the typeface asks FreeType about.
#include "views/look/KerningTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto pairs = kerningtable::readPairs(data, size);
    // Sorted, each pair once, and no more pairs than the bytes could hold.
    if (!std::is_sorted(pairs.begin(), pairs.end()) || std::adjacent_find(pairs.begin(), pairs.end()) != pairs.end() ||
        pairs.size() > size / 6)
        std::abort();
    if (!pairs.empty())
    {
        const auto left = pairs[pairs.size() / 2].first;
        const auto partners = kerningtable::partnersOf(pairs, left);
        if (partners.empty() || !std::is_sorted(partners.begin(), partners.end()))
            std::abort();
    }
    return 0;
}
