#pragma once

#include <cstdint>
#include <string>

namespace kvpdf
{
/**
    Encodes an 8-bit RGB image (rows of width * 3 bytes, rowStride bytes apart)
    as a PNG in memory, at the fastest compression level: a page must turn
    quickly. Returns the PNG bytes, empty when libpng failed.
*/
std::string encodeRgbPng(const std::uint8_t* pixels, int width, int height, int rowStride);
} // namespace kvpdf
