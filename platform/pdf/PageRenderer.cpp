#include "platform/pdf/PageRenderer.h"

#include "platform/pdf/RgbPngEncoder.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace kvpdf
{
namespace
{
std::mutex libraryMutex;
int libraryUsers = 0;

void ignorePopplerMessage(const std::string&, void*) {}
} // namespace

void PageRenderer::initialise()
{
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (libraryUsers++ == 0)
        poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
}

void PageRenderer::uninitialise()
{
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (libraryUsers > 0)
        --libraryUsers;
}

int PageRenderer::initialiseCount()
{
    std::lock_guard<std::mutex> lock(libraryMutex);
    return libraryUsers;
}

PageRenderer::PageRenderer() = default;

PageRenderer::~PageRenderer() = default;

bool PageRenderer::openMemory(std::shared_ptr<const std::string> pdfBytes, const std::string& password)
{
    close();
    if (pdfBytes == nullptr || pdfBytes->empty() || pdfBytes->size() > static_cast<std::size_t>(INT_MAX))
        return false;
    // poppler reads the bytes in place: they must outlive the document.
    std::unique_ptr<poppler::document> opened(poppler::document::load_from_raw_data(
        pdfBytes->data(), static_cast<int>(pdfBytes->size()), password, password));
    if (opened == nullptr || opened->is_locked())
        return false;
    bytes = std::move(pdfBytes);
    document = std::move(opened);
    return true;
}

int PageRenderer::getPageCount() const
{
    return document != nullptr ? document->pages() : 0;
}

void PageRenderer::setResolution(float dotsPerInch)
{
    resolution = dotsPerInch;
}

bool PageRenderer::setBitsPerPixel(int bits)
{
    return bits == 24;
}

bool PageRenderer::createImageInMemory(const std::string& extension)
{
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    image.clear();
    imageReady = lower == ".png";
    return imageReady;
}

bool PageRenderer::renderPage(int pageNumber)
{
    RgbPixels pixels;
    if (!imageReady || !renderPagePixels(pageNumber, pixels))
        return false;
    image = encodeRgbPng(pixels.bytes.data(), pixels.width, pixels.height, pixels.width * 3);
    return !image.empty();
}

bool PageRenderer::renderPagePixels(int pageNumber, RgbPixels& pixels) const
{
    if (document == nullptr || pageNumber < 1 || pageNumber > document->pages() || !(resolution > 0.0f) ||
        !poppler::page_renderer::can_render())
        return false;
    std::unique_ptr<poppler::page> page(document->create_page(pageNumber - 1));
    if (page == nullptr)
        return false;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xffffffff);
    const poppler::image rendered = renderer.render_page(page.get(), resolution, resolution);
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32)
        return false;

    const int width = rendered.width();
    const int height = rendered.height();
    const int sourceStride = rendered.bytes_per_row();
    const char* source = rendered.const_data();
    pixels.width = width;
    pixels.height = height;
    pixels.bytes.assign(static_cast<std::size_t>(width) * height * 3, 0);
    // Rows are padded: copy row by row. A pixel is a native 32-bit 0xAARRGGBB.
    for (int y = 0; y < height; ++y)
    {
        const char* sourceRow = source + static_cast<std::size_t>(y) * sourceStride;
        std::uint8_t* targetRow = pixels.bytes.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t pixel;
            std::memcpy(&pixel, sourceRow + static_cast<std::size_t>(x) * 4, sizeof pixel);
            targetRow[x * 3] = static_cast<std::uint8_t>(pixel >> 16);
            targetRow[x * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
            targetRow[x * 3 + 2] = static_cast<std::uint8_t>(pixel);
        }
    }
    return true;
}

void PageRenderer::closeImage()
{
    image.clear();
    image.shrink_to_fit();
    imageReady = false;
}

void PageRenderer::close()
{
    closeImage();
    document.reset();
    bytes.reset();
}
} // namespace kvpdf
