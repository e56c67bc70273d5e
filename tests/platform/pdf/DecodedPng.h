#pragma once

// Decodes PNG bytes in the tests with libpng's simplified reader.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pngtest
{
struct DecodedPng
{
    bool valid = false;
    int width = 0;
    int height = 0;
    /** RGB, 3 bytes a pixel, or grey, 1 byte a pixel (see decode). */
    std::vector<std::uint8_t> pixels;
};

/** format: PNG_FORMAT_RGB or PNG_FORMAT_GRAY. */
inline DecodedPng decode(const std::string& bytes, png_uint_32 format = PNG_FORMAT_RGB)
{
    DecodedPng result;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return result;
    image.format = format;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr))
    {
        png_image_free(&image);
        return result;
    }
    result.valid = true;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    return result;
}

/** How many pixels in the rectangle of an RGB image are not white. */
inline int countNonWhite(const DecodedPng& image, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom && y < image.height; ++y)
        for (int x = left; x < right && x < image.width; ++x)
        {
            const std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
            if (pixel[0] < 250 || pixel[1] < 250 || pixel[2] < 250)
                ++count;
        }
    return count;
}
} // namespace pngtest
