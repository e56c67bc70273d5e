#pragma once

#include <cstddef>
#include <string>

namespace kvdoc
{
/**
    Lengthens text to length bytes without writing the bytes it gains, so
    that a library can write its result there once, where it ends, instead
    of after a fill (C++17 strings fill what they grow by). The new bytes
    hold whatever the storage held: the caller overwrites them before any
    are read. Never shortens.
*/
void lengthenUnfilled(std::string& text, std::size_t length);
} // namespace kvdoc
