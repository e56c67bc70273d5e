#include "platform/pdf/RgbPngEncoder.h"

#include "platform/pdf/PngWriteStructs.h"

#include <png.h>

#include <csetjmp>
#include <zlib.h>

namespace kvpdf
{
namespace
{
using pngwrite::flushNothing;
using pngwrite::WriteStructs;

void appendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Kept apart from the caller so that no object with a destructor lives in the
// frame that longjmp leaves.
bool writeRows(WriteStructs& structs, std::string* output, const std::uint8_t* pixels, int width, int height,
               int rowStride)
{
    if (setjmp(png_jmpbuf(structs.png)))
        return false;
    png_set_write_fn(structs.png, output, appendToString, flushNothing);
    png_set_compression_level(structs.png, Z_BEST_SPEED);
    png_set_IHDR(structs.png, structs.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(structs.png, structs.info);
    for (int row = 0; row < height; ++row)
        png_write_row(structs.png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(row) * rowStride));
    png_write_end(structs.png, nullptr);
    return true;
}
} // namespace

std::string encodeRgbPng(const std::uint8_t* pixels, int width, int height, int rowStride)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || rowStride < width * 3)
        return {};
    WriteStructs structs;
    structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (structs.png == nullptr)
        return {};
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr)
        return {};
    std::string output;
    if (!writeRows(structs, &output, pixels, width, height, rowStride))
        return {};
    return output;
}
} // namespace kvpdf
