/*
 * Checks the QR writer from link to pixels. encodeSignatureLink builds a symbol, qrSymbolToPng
 * draws it as a PNG, and the tests read that PNG back in two ways. libpng's full reader, fed from
 * memory through a callback with a setjmp error return, extracts the header, palette, transparency
 * and physical-size chunks. The simplified reader in DecodedPng gives grey pixels that zbar scans
 * back to text. Symbols built by hand with random modules check the exact pixel layout and quiet
 * zone, and unwritable symbols must give an empty string.
 */
#include "platform/pdf/qr/QrCodePng.h"

#include "DecodedPng.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zbar.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// zbar declares its C interface inside its C++ namespace.
using namespace zbar;
} // namespace

namespace
{
const std::string sampleLink =
    "http://127.0.0.1:8080/portal/D/0123456789ABCDEF/S/3.1.4.1.5.9.2.6.5.3.5.8.9.7.9.3.2.3.8/V";

// The chunks of a PNG that the writer promises, read with libpng's full reader.
struct PngChunks
{
    bool read = false;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    png_uint_32 pixelsPerMetreX = 0;
    png_uint_32 pixelsPerMetreY = 0;
    int unit = -1;
};

// A cursor over the PNG bytes that readFromSource advances. The string it points to must outlive
// the read.
struct ReadSource
{
    const std::string* bytes;
    std::size_t position = 0;
};

void readFromSource(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    // The request is compared with the bytes remaining instead of with position + length, which
    // avoids overflow. A read past the end calls png_error, which jumps back to the setjmp in
    // readChunks rather than returning.
    if (length > source->bytes->size() - source->position)
        png_error(png, "truncated");
    std::memcpy(data, source->bytes->data() + source->position, length);
    source->position += length;
}

bool readChunks(png_structp png, png_infop info, ReadSource* source, PngChunks* chunks)
{
    // setjmp returns 0 when first called. Any later png_error in this read, including a truncated
    // source, jumps back here with a nonzero value, and the function returns false. The jump
    // target must still be active, which is why it sits in this function.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, readFromSource);
    png_read_info(png, info);
    chunks->bitDepth = png_get_bit_depth(png, info);
    chunks->colourType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int paletteSize = 0;
    // The palette and transparency entries are copied out of libpng's memory, because that memory
    // is freed with the read struct in inspect.
    if (png_get_PLTE(png, info, &palette, &paletteSize) != 0)
        chunks->palette.assign(palette, palette + paletteSize);
    png_bytep alpha = nullptr;
    int alphaSize = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaSize, nullptr) != 0)
        chunks->alpha.assign(alpha, alpha + alphaSize);
    // When the PNG has no pHYs chunk, the fields keep their defaults, and unit stays -1, which
    // fails the unit check.
    png_get_pHYs(png, info, &chunks->pixelsPerMetreX, &chunks->pixelsPerMetreY, &chunks->unit);
    return true;
}

PngChunks inspect(const std::string& bytes)
{
    PngChunks chunks;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadSource source { &bytes };
    chunks.read = readChunks(png, info, &source, &chunks);
    // Both structs are destroyed whether or not the read succeeded.
    png_destroy_read_struct(&png, &info, nullptr);
    return chunks;
}

std::vector<std::string> decodeWithZbar(const pngtest::DecodedPng& grey)
{
    std::vector<std::string> texts;
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // Every symbology is disabled first and only QR is then enabled, so no other barcode type can
    // add text.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    // Y800 is 8-bit greyscale at one byte per pixel, matching a PNG_FORMAT_GRAY decode.
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(grey.width), static_cast<unsigned>(grey.height));
    // No cleanup handler is given, so the pixels stay owned by the DecodedPng, which outlives the
    // zbar image.
    zbar_image_set_data(image, grey.pixels.data(), grey.pixels.size(), nullptr);
    // A positive result is the number of symbols found. Each text is built with its explicit
    // length, so embedded zero bytes survive.
    if (zbar_scan_image(scanner, image) > 0)
        for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol != nullptr;
             symbol = zbar_symbol_next(symbol))
            texts.emplace_back(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return texts;
}

TEST(QrCodePngTest, EncodesTheLinkWithTheSignatureParameters)
{
    const kvpdf::QrSymbol symbol = kvpdf::encodeSignatureLink(sampleLink);
    ASSERT_NE(nullptr, symbol);
    EXPECT_GE(symbol->version, 5);
    // A version v symbol is 17 + 4v modules wide, so version 5 is 37 modules wide.
    EXPECT_EQ(17 + 4 * symbol->version, symbol->width);
    // Case is kept: a lower-case link does not become upper case.
    const kvpdf::QrSymbol lower = kvpdf::encodeSignatureLink("abc");
    ASSERT_NE(nullptr, lower);
    // Even a three-character link gives version 5, so this link is not encoded in a smaller
    // version.
    EXPECT_EQ(5, lower->version);
}

TEST(QrCodePngTest, DecodesBackToTheLink)
{
    for (const std::string& link :
         { sampleLink, std::string("http://example.test/portal/D/x/S/y/V"), std::string("a") })
    {
        SCOPED_TRACE(link);
        const kvpdf::QrSymbol symbol = kvpdf::encodeSignatureLink(link);
        ASSERT_NE(nullptr, symbol);
        const std::string png = kvpdf::qrSymbolToPng(*symbol, 96);
        ASSERT_FALSE(png.empty());
        const pngtest::DecodedPng grey = pngtest::decode(png, PNG_FORMAT_GRAY);
        ASSERT_TRUE(grey.valid);
        // Exactly one symbol must come back, holding exactly the link.
        EXPECT_EQ(std::vector<std::string> { link }, decodeWithZbar(grey));
    }
}

TEST(QrCodePngTest, LaysOutModulesQuietZoneAndChunksAsPromised)
{
    struct Case
    {
        int width;
        int dotsPerInch;
        int side;
        png_uint_32 pixelsPerMetre;
    };
    // side = (width + 8) * 4, from 4 pixels per module plus 4 quiet modules on each side: 21 gives
    // 116 and 25 gives 132. Pixels per metre is dpi / 0.0254 rounded: 96 gives 3780 and 72 gives
    // 2835. Width 37 gives 180 at either resolution, so the resolution changes only pHYs.
    const Case cases[] = {
        { 21, 96, 116, 3780 }, { 37, 96, 180, 3780 }, { 37, 72, 180, 2835 }, { 25, 120, 132, 4724 }
    };
    std::mt19937 random(7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        std::vector<unsigned char> modules(static_cast<std::size_t>(c.width) * c.width);
        for (unsigned char& module : modules)
            module = static_cast<unsigned char>(random() & 0xff); // only the lowest bit counts
        QRcode symbol { 1, c.width, modules.data() };
        const std::string png = kvpdf::qrSymbolToPng(symbol, c.dotsPerInch);
        ASSERT_FALSE(png.empty());
        // Every written PNG must fit within maximumQrPngBytes.
        ASSERT_LE(png.size(), kvpdf::maximumQrPngBytes);

        const PngChunks chunks = inspect(png);
        ASSERT_TRUE(chunks.read);
        EXPECT_EQ(1, chunks.bitDepth);
        EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, chunks.colourType);
        ASSERT_EQ(2u, chunks.palette.size());
        // Palette entry 0 must be black and entry 1 white, and the transparency entries mark both
        // as fully opaque.
        EXPECT_EQ(0, chunks.palette[0].red + chunks.palette[0].green + chunks.palette[0].blue);
        EXPECT_EQ(3 * 255, chunks.palette[1].red + chunks.palette[1].green + chunks.palette[1].blue);
        EXPECT_EQ((std::vector<png_byte> { 255, 255 }), chunks.alpha);
        EXPECT_EQ(c.pixelsPerMetre, chunks.pixelsPerMetreX);
        EXPECT_EQ(c.pixelsPerMetre, chunks.pixelsPerMetreY);
        EXPECT_EQ(PNG_RESOLUTION_METER, chunks.unit);

        const pngtest::DecodedPng grey = pngtest::decode(png, PNG_FORMAT_GRAY);
        ASSERT_TRUE(grey.valid);
        ASSERT_EQ(c.side, grey.width);
        ASSERT_EQ(c.side, grey.height);
        int wrong = 0;
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x)
            {
                // Each module is 4 pixels wide, shifted by 4 quiet-zone modules. Pixel x = 20
                // falls in module column 1, and pixels 0 to 15 lie in the quiet zone.
                const int moduleX = x / 4 - 4;
                const int moduleY = y / 4 - 4;
                const bool inSymbol = moduleX >= 0 && moduleX < c.width && moduleY >= 0 && moduleY < c.width;
                // Only the lowest bit of each module byte decides darkness, so the random full
                // bytes check that the upper bits are ignored.
                const bool dark = inSymbol && (modules[static_cast<std::size_t>(moduleY) * c.width + moduleX] & 1) != 0;
                const std::uint8_t expected = dark ? 0 : 255;
                if (grey.pixels[static_cast<std::size_t>(y) * c.side + x] != expected)
                    ++wrong;
            }
        EXPECT_EQ(0, wrong);
    }
}

TEST(QrCodePngTest, RefusesSymbolsItCannotWrite)
{
    // 177 is the width of a version 40 symbol: 17 + 4 × 40.
    std::vector<unsigned char> modules(177 * 177);
    std::mt19937 random(11);
    for (unsigned char& module : modules)
        module = static_cast<unsigned char>(random() & 1);
    // Random modules of the widest symbol do not compress into the output area.
    QRcode widest { 40, 177, modules.data() };
    EXPECT_TRUE(kvpdf::qrSymbolToPng(widest, 96).empty());
    // 178 is one module wider than any QR version allows.
    QRcode tooWide { 40, 178, modules.data() };
    EXPECT_TRUE(kvpdf::qrSymbolToPng(tooWide, 96).empty());
    // A symbol with a null module pointer must also give an empty string.
    QRcode noData { 1, 21, nullptr };
    EXPECT_TRUE(kvpdf::qrSymbolToPng(noData, 96).empty());
}
} // namespace
