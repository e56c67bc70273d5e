#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvpdf
{
class PopplerDocument;

/**
    Renders the pages of one PDF held in memory into PNG images: open the
    bytes, set the resolution and colour depth, prepare an in-memory PNG
    output, render a page (1-based) and take the image, then close the image.

    The library's use is counted: initialise() before the first renderer of a
    document, uninitialise() when that document is done; the calls may nest.
    A renderer keeps its own reference to the bytes it renders.
*/
/** A rendered page: 8-bit RGB, rows of width * 3 bytes without padding. */
struct RgbPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

class PageRenderer
{
public:
    static void initialise();
    static void uninitialise();
    /** How many initialise() calls are not yet matched. */
    static int initialiseCount();

    PageRenderer();
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    /** False when the bytes are corrupt or the password does not unlock them. */
    bool openMemory(std::shared_ptr<const std::string> bytes, const std::string& password);
    /** Pages of the open PDF; 0 when none is open. */
    int getPageCount() const;
    void setResolution(float dotsPerInch);
    /** Only 24 (8-bit RGB) is supported; false otherwise. */
    bool setBitsPerPixel(int bits);
    /** Prepares the output image; only ".png" (any case) is supported. */
    bool createImageInMemory(const std::string& extension);
    /** Renders the page into the output image; false without an output image or a valid page. */
    bool renderPage(int pageNumber);
    /**
        Renders the page at the resolution straight into pixels, for a
        screen: no output image, no encoding. False without a valid page.
    */
    bool renderPagePixels(int pageNumber, RgbPixels& pixels) const;
    /** The encoded output image; valid until closeImage(). */
    const std::string& getImage() const { return image; }
    void closeImage();
    /** Closes the open PDF and drops the reference to its bytes. */
    void close();

private:
    std::shared_ptr<const std::string> bytes;
    std::unique_ptr<PopplerDocument> document;
    float resolution = 96.0f;
    bool imageReady = false;
    std::string image;
};
} // namespace kvpdf
