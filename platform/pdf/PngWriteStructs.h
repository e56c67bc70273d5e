#pragma once

#include <png.h>

namespace kvpdf::pngwrite
{
/** The structures of one PNG write, destroyed with it, whichever were made. */
struct WriteStructs
{
    png_structp png = nullptr;
    png_infop info = nullptr;

    WriteStructs() = default;
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;

    ~WriteStructs()
    {
        if (png != nullptr)
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
};

/** The image is written to memory: there is nothing to flush. */
inline void flushNothing(png_structp) {}
} // namespace kvpdf::pngwrite
