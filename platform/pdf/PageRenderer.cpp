#include "platform/pdf/PageRenderer.h"

#include "platform/pdf/PopplerPages.h"
#include "platform/pdf/RgbPngEncoder.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>

namespace kvpdf
{
namespace
{
std::mutex popplerMutex;
int popplerUsers = 0;
} // namespace

void PageRenderer::initialise()
{
    std::lock_guard<std::mutex> lock(popplerMutex);
    if (popplerUsers++ == 0)
    {
        if (const PopplerPages* pages = popplerPages())
            pages->silence();
    }
}

void PageRenderer::uninitialise()
{
    std::lock_guard<std::mutex> lock(popplerMutex);
    if (popplerUsers > 0)
        --popplerUsers;
}

int PageRenderer::initialiseCount()
{
    std::lock_guard<std::mutex> lock(popplerMutex);
    return popplerUsers;
}

PageRenderer::PageRenderer() = default;

PageRenderer::~PageRenderer() = default;

bool PageRenderer::openMemory(std::shared_ptr<const std::string> pdfBytes, const std::string& password)
{
    close();
    if (pdfBytes == nullptr || pdfBytes->empty() || pdfBytes->size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const PopplerPages* pages = popplerPages();
    if (pages == nullptr)
        return false;
    // poppler reads the bytes in place: they must outlive the document.
    std::unique_ptr<PopplerDocument> opened =
        pages->open(pdfBytes->data(), static_cast<int>(pdfBytes->size()), password);
    if (opened == nullptr)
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
    if (document == nullptr || pageNumber < 1 || pageNumber > document->pages() || !(resolution > 0.0f))
        return false;
    return document->renderRgb(pageNumber - 1, resolution, pixels);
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
