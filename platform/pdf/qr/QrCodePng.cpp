#include "platform/pdf/qr/QrCodePng.h"

#include "platform/pdf/PngWriteStructs.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace kvpdf
{
namespace
{
constexpr int pixelsPerModule = 4;
constexpr int quietZoneModules = 4;
constexpr int quietZonePixels = pixelsPerModule * quietZoneModules;
// The widest symbol QR codes define (version 40).
constexpr int widestSymbol = 177;

struct FixedOutput
{
    unsigned char bytes[maximumQrPngBytes];
    std::size_t count = 0;
};

using pngwrite::flushNothing;
using pngwrite::WriteStructs;

void appendToOutput(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<FixedOutput*>(png_get_io_ptr(png));
    if (length > maximumQrPngBytes - output->count)
        png_error(png, "QR image larger than its output area");
    std::memcpy(output->bytes + output->count, data, length);
    output->count += length;
}

void silentWarning(png_structp, png_const_charp) {}

void fillWhite(std::vector<png_byte>& row)
{
    std::memset(row.data(), 0xff, row.size());
}

// No object with a destructor is made in this frame: longjmp may leave it.
bool writeImage(WriteStructs& structs, FixedOutput* output, const QRcode& symbol, png_uint_32 pixelsPerMetre,
                std::vector<png_byte>* row)
{
    if (setjmp(png_jmpbuf(structs.png)))
        return false;
    const int side = (symbol.width + 2 * quietZoneModules) * pixelsPerModule;
    png_color palette[2] = { { 0, 0, 0 }, { 255, 255, 255 } };
    png_byte alpha[2] = { 255, 255 };
    png_set_PLTE(structs.png, structs.info, palette, 2);
    png_set_tRNS(structs.png, structs.info, alpha, 2, nullptr);
    png_set_write_fn(structs.png, output, appendToOutput, flushNothing);
    png_set_IHDR(structs.png, structs.info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 1,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(structs.png, structs.info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(structs.png, structs.info);

    fillWhite(*row);
    for (int i = 0; i < quietZonePixels; ++i)
        png_write_row(structs.png, row->data());
    for (int y = 0; y < symbol.width; ++y)
    {
        fillWhite(*row);
        const unsigned char* modules = symbol.data + static_cast<std::size_t>(y) * symbol.width;
        for (int x = 0; x < symbol.width; ++x)
        {
            if ((modules[x] & 1) == 0)
                continue;
            for (int k = 0; k < pixelsPerModule; ++k)
            {
                const int pixel = quietZonePixels + x * pixelsPerModule + k;
                (*row)[static_cast<std::size_t>(pixel / 8)] &= static_cast<png_byte>(~(0x80 >> (pixel % 8)));
            }
        }
        for (int i = 0; i < pixelsPerModule; ++i)
            png_write_row(structs.png, row->data());
    }
    fillWhite(*row);
    for (int i = 0; i < quietZonePixels; ++i)
        png_write_row(structs.png, row->data());
    png_write_end(structs.png, structs.info);
    return true;
}
} // namespace

QrSymbol encodeSignatureLink(const std::string& link)
{
    return QrSymbol(QRcode_encodeString(link.c_str(), 5, QR_ECLEVEL_L, QR_MODE_8, 1));
}

std::string qrSymbolToPng(const QRcode& symbol, int dotsPerInch)
{
    if (symbol.width <= 0 || symbol.width > widestSymbol || symbol.data == nullptr)
        return {};
    const int side = (symbol.width + 2 * quietZoneModules) * pixelsPerModule;
    const double perMetre = std::nearbyint(static_cast<double>(dotsPerInch) * (100.0 / 2.54));
    const png_uint_32 pixelsPerMetre = perMetre > 0 ? static_cast<png_uint_32>(perMetre) : 0;

    std::vector<png_byte> row;
    try
    {
        row.resize(static_cast<std::size_t>((side + 7) / 8));
    }
    catch (const std::bad_alloc&)
    {
        std::fputs("Failed to allocate memory.\n", stderr);
        return {};
    }
    WriteStructs structs;
    structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, silentWarning);
    if (structs.png == nullptr)
    {
        std::fputs("Failed to initialize PNG writer.\n", stderr);
        return {};
    }
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr)
    {
        std::fputs("Failed to initialize PNG write.\n", stderr);
        return {};
    }
    auto output = std::make_unique<FixedOutput>();
    if (!writeImage(structs, output.get(), symbol, pixelsPerMetre, &row))
    {
        std::fputs("Failed to write PNG image.\n", stderr);
        return {};
    }
    return std::string(reinterpret_cast<const char*>(output->bytes), output->count);
}
} // namespace kvpdf
