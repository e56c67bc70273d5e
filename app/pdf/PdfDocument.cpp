/*
 * Holds a PDF's bytes, read whole from a file or handed in shared, shows one page at a time as an
 * image and can replace the bytes with a PDF/A conversion of them. The page renderer is opened
 * lazily by the first page query or render, and the flags record which of the renderer and
 * converter libraries were initialised so that close() undoes each exactly once. Loading and
 * conversion store an error code and text in RenderState instead of throwing, while opening and
 * rendering a page throw std::runtime_error. All per-document state lives in RenderState, which
 * load, setContent and close replace or drop as a whole.
 */
#include "app/pdf/PdfDocument.h"

#include "app/pdf/MainDisplayResolution.h"
#include "model/base/BinaryFile.h"
#include "model/base/OwnedDescriptor.h"
#include "model/base/TextHelpers.h"
#include "model/base/keException.h"
#include "platform/pdf/PageRenderer.h"
#include "platform/pdf/PdfAConverter.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kvpdf
{
// Starts on page 1 with a render pending and the 96 dpi fallback; openRenderer replaces the
// resolution with the main display's.
struct PdfDocument::RenderState
{
    std::unique_ptr<PageRenderer> renderer;
    int32_t currentPage = 1;
    int32_t pageCount = 0;
    int32_t resolution = 96;
    juce::Image pageImage;
    bool rerenderPending = true;
    std::unique_ptr<PdfAConverter> converter;
    juce::String lastErrorText;
    int32_t lastErrorCode = 0;
};

namespace
{
// The printf conversions of a format, in order ("%%" left out).
std::string conversionsOf(const std::string& format)
{
    // Each conversion keeps its flags and width, so "%08X: %s" gives "08X" and "s", while "100%%"
    // gives nothing; a "%" with no conversion letter after it adds "?", so such a format never
    // matches a proper one.
    std::string conversions;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
            continue;
        const std::size_t end = format.find_first_of("diouxXeEfgGaAcspn%", i + 1);
        if (end == std::string::npos)
            return conversions + "?";
        if (format[end] != '%' || end != i + 1)
            conversions += format.substr(i + 1, end - i);
        i = end;
    }
    return conversions;
}

// A translated format is used only when it takes the same arguments as the original.
std::string translatedFormat(const char* original)
{
    // A translation that changes, adds or drops a conversion would make the formatter read
    // arguments wrongly, so the English format is used instead.
    const std::string translated = TRANS(original).toStdString();
    return conversionsOf(translated) == conversionsOf(original) ? translated : std::string(original);
}

/** An opaque ARGB image of the pixels (ARGB, so that it can turn transparent while the next page is on its way). */
juce::Image imageOfPixels(const RgbPixels& pixels)
{
    // The bytes must hold three bytes per pixel, row after row with no padding: the source pointer
    // advances by three per pixel and never skips. Alpha is always full.
    if (pixels.width <= 0 || pixels.height <= 0)
        return juce::Image();
    juce::Image image(juce::Image::ARGB, pixels.width, pixels.height, false);
    const juce::Image::BitmapData target(image, juce::Image::BitmapData::writeOnly);
    const std::uint8_t* source = pixels.bytes.data();
    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x, source += 3)
            reinterpret_cast<juce::PixelARGB*>(target.getPixelPointer(x, y))
                ->setARGB(0xFF, source[0], source[1], source[2]);
    }
    return image;
}

// These three formats are chosen by the converter's error code; each takes the code, the
// converter's message and the report path, in that order.
const char* const failedConversionFormat = "Failed CONVERSION, incomplete PDF/A generated\n0x%08X: %s\n(details in %s)";
const char* const failedAnalysisFormat = "Failed POST ANALYSIS of generated PDF/A\n0x%08X: %s\n(details in %s)";
const char* const corruptSourceFormat =
    "source PDF is corrupt or invalid, ??? PDF/A generated\n0x%08X: %s\n(details in %s)";
} // namespace

// Never throws on a bad file: the outcome is read through getLastErrorCode and getLastError.
PdfDocument::PdfDocument(const juce::String& filePath)
{
    loadFile(filePath);
}

PdfDocument::PdfDocument(std::shared_ptr<std::string> content)
{
    setContent(std::move(content));
}

PdfDocument::~PdfDocument()
{
    close();
}

void PdfDocument::setLastError(int32_t code, const juce::String& text)
{
    state->lastErrorCode = code;
    state->lastErrorText = text;
}

int32_t PdfDocument::loadFile(const juce::String& filePath)
{
    // Closing first means any failure below leaves no bytes held and hasContent false; the
    // failures are numbered -1 (missing or not a regular file), -2 (cannot open), -3 (empty) and
    // -4 (short read), and each returns 0.
    close();
    state = std::make_unique<RenderState>();
    path = filePath;
    const std::string name = filePath.toStdString();
    const char* printable = name.c_str();

    struct stat status
    {
    };
    if (name.empty() || ::stat(printable, &status) != 0 || !S_ISREG(status.st_mode))
    {
        setLastError(
            -1, juce::String::fromUTF8(
                    kvutils::format(translatedFormat("PDF File [%s] does not exist or is not a regular file").c_str(),
                                    printable)
                        .c_str()));
        return 0;
    }
    const kvutils::OwnedDescriptor file(::open(printable, O_RDONLY | O_CLOEXEC));
    // errno is captured straight after open, before fstat can change it.
    int openError = errno;
    struct stat opened
    {
    };
    // For example, a 3 GiB file is refused as EFBIG and reported as an open failure.
    if (file.isValid() && ::fstat(file.get(), &opened) == 0 && opened.st_size > INT32_MAX)
        openError = EFBIG; // a 32-bit size would wrap: refuse rather than read part of it
    if (!file.isValid() || openError == EFBIG)
    {
        setLastError(-2, juce::String::fromUTF8(
                             kvutils::format(translatedFormat("PDF File [%s] cannot open, due to: %s").c_str(),
                                             printable, std::strerror(openError))
                                 .c_str()));
        return 0;
    }
    // The check above keeps this cast within range.
    const int32_t size = static_cast<int32_t>(opened.st_size);
    if (size < 1)
    {
        setLastError(-3, juce::String::fromUTF8(
                             kvutils::format(translatedFormat("PDF File [%s] is empty").c_str(), printable).c_str()));
        return 0;
    }
    // The buffer is sized up front and filled in place; an interrupted read is retried, while end
    // of file or any other error stops the loop early and is reported with the bytes read and
    // expected.
    bytes = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
    int32_t read = 0;
    while (read < size)
    {
        const ssize_t count =
            ::read(file.get(), &(*bytes)[static_cast<std::size_t>(read)], static_cast<std::size_t>(size - read));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        read += static_cast<int32_t>(count);
    }
    if (read == size)
    {
        // bytesHeld is set only after a complete read.
        flags |= bytesHeld;
        return read;
    }
    setLastError(
        -4,
        juce::String::fromUTF8(
            kvutils::format(translatedFormat("PDF File [%s] incomplete read of [%d] bytes where expected [%d]").c_str(),
                            printable, read, size)
                .c_str()));
    return 0;
}

// A null content still sets bytesHeld but returns 0, and hasContent stays false.
std::size_t PdfDocument::setContent(std::shared_ptr<std::string> content)
{
    close();
    state = std::make_unique<RenderState>();
    bytes = std::move(content);
    flags |= bytesHeld;
    return bytes != nullptr ? bytes->size() : 0;
}

// Only the renderer object goes; the library stays initialised, and close() is what uninitialises
// it.
void PdfDocument::releaseRenderer()
{
    if (state != nullptr && state->renderer != nullptr)
    {
        state->renderer->close();
        state->renderer.reset();
    }
}

void PdfDocument::close()
{
    // Each open flag stands for one initialise still owed an uninitialise, and the flag is cleared
    // as soon as it is paid.
    if ((flags & rendererOpen) != 0)
    {
        releaseRenderer();
        PageRenderer::uninitialise();
        flags &= ~static_cast<uint32_t>(rendererOpen);
    }
    if ((flags & converterOpen) != 0)
    {
        if (state != nullptr && state->converter != nullptr)
        {
            state->converter->endSession();
            state->converter.reset();
        }
        PdfAConverter::uninitialise();
        flags &= ~static_cast<uint32_t>(converterOpen);
    }
    state.reset();
    // Clearing every flag also drops bytesHeld, so with state gone nothing reports content, even
    // though the bytes pointer itself is kept.
    flags = 0;
}

bool PdfDocument::hasContent() const
{
    return state != nullptr && (flags & bytesHeld) != 0 && bytes != nullptr && !bytes->empty();
}

void PdfDocument::openRendererWhenNeeded()
{
    if ((flags & rendererOpen) == 0)
        openRenderer();
}

void PdfDocument::openRenderer()
{
    if (bytes == nullptr || bytes->empty())
    {
        close();
        return;
    }
    if (state == nullptr)
        state = std::make_unique<RenderState>();
    // On a reopen the old renderer is released without a second initialise, keeping initialise and
    // uninitialise calls paired.
    if ((flags & rendererOpen) != 0)
        releaseRenderer();
    else
        PageRenderer::initialise();
    state->renderer = std::make_unique<PageRenderer>();
    flags |= rendererOpen;
    state->resolution = mainDisplayDotsPerInch();

    state->pageCount = 0;
    // rendererOpen is already set when these throw, so a later close() still uninitialises the
    // library.
    if (bytes->size() <= 9)
        throw std::runtime_error("Invalid PDF document, too few bytes");
    if (!state->renderer->openMemory(bytes, ""))
        throw std::runtime_error("PDF Document is corrupt or password-encrypted");
    state->pageCount = state->renderer->getPageCount();
    if (state->pageCount <= 0)
        throw std::runtime_error("Invalid PDF document, zero pages");
    // New bytes: page 1 is a new page even when page 1 was shown before.
    state->currentPage = 0;
    state->rerenderPending = true;
    // Besides moving to page 1, this clears any held image to transparent.
    setCurrentPage(1);
}

int32_t PdfDocument::getPageCount()
{
    if (!hasContent())
        return 0;
    openRendererWhenNeeded();
    return state->pageCount;
}

// The first call opens the renderer, which moves to page 1.
int32_t PdfDocument::getCurrentPage()
{
    if (state == nullptr || (flags & bytesHeld) == 0)
        return 0;
    openRendererWhenNeeded();
    return state->currentPage;
}

bool PdfDocument::isValidPage(int32_t page)
{
    if (!hasContent())
        return false;
    openRendererWhenNeeded();
    return page >= 1 && page <= state->pageCount;
}

void PdfDocument::setCurrentPage(int32_t page)
{
    if (!hasContent())
        return;
    openRendererWhenNeeded();
    // A page outside 1..pageCount is ignored and the current page stays.
    if (page == state->currentPage || !isValidPage(page))
        return;
    juce::Image& image = state->pageImage;
    // Cleared to transparent so that the old page is not shown while the new one is still to be
    // rendered.
    if ((flags & rendererOpen) != 0 && image.isValid() && image.getWidth() > 0 && image.getHeight() > 0)
        image.clear(image.getBounds(), juce::Colours::transparentBlack);
    // Also without a held image, so that a page whose image failed to decode is tried again.
    state->rerenderPending = true;
    state->currentPage = page;
}

// Renders only while a render is pending and returns the held image by reference, which the next
// render or close replaces. When rendering fails it throws before the pending flag is cleared, so
// the next call tries again.
const juce::Image& PdfDocument::renderCurrentPage()
{
    if (!hasContent())
        return noImage;
    openRendererWhenNeeded();
    if (state->rerenderPending && isValidPage(state->currentPage))
    {
        PageRenderer& renderer = *state->renderer;
        // Uses the main display's resolution as read when the renderer was opened.
        renderer.setResolution(static_cast<float>(getResolution()));
        renderer.setBitsPerPixel(24);
        // Straight from the renderer's pixels: a shown page needs no encoded image.
        kvpdf::RgbPixels pixels;
        if (!renderer.renderPagePixels(state->currentPage, pixels))
            throw std::runtime_error(kvutils::format("Couldn't render page %d\n", state->currentPage));
        state->pageImage = imageOfPixels(pixels);
    }
    state->rerenderPending = false;
    return state->pageImage;
}

int32_t PdfDocument::getResolution() const
{
    return hasContent() ? state->resolution : 0;
}

int32_t PdfDocument::getImageWidth() const
{
    return state != nullptr && state->pageImage.isValid() ? state->pageImage.getWidth() : 0;
}

int32_t PdfDocument::getImageHeight() const
{
    return state != nullptr && state->pageImage.isValid() ? state->pageImage.getHeight() : 0;
}

// Error codes are the converter's own code on a failed conversion, 701 or 702 for exceptions, and
// 0 on success. Whatever output exists, even partial, becomes the new bytes and is reopened at
// page 1; with no output at all the bytes end up empty and hasContent turns false.
std::shared_ptr<std::string> PdfDocument::convertToPdfA(const juce::String& reportPath, const juce::String& outputPath)
{
    if (state == nullptr)
        state = std::make_unique<RenderState>();
    setLastError(0, {});
    state->converter.reset();
    // A fresh buffer, so a conversion that produces nothing leaves the bytes empty rather than
    // unchanged.
    auto newBytes = std::make_shared<std::string>();
    bool initialised = false;
    try
    {
        if ((flags & bytesHeld) == 0 || bytes == nullptr)
            throw std::runtime_error("Invalid PDF document state");
        PdfAConverter::initialise();
        initialised = true;
        state->converter = std::make_unique<PdfAConverter>();
        flags |= converterOpen;
        PdfAConverter& converter = *state->converter;
        converter.addFontDirectory(programFontsFolder());
        converter.addFontDirectory(systemFontsFolder());
        converter.setReportDetails(true);
        converter.setPostAnalyze(true);
        if (converter.convertMemory(*bytes, ""))
            *newBytes = converter.getOutput();
        else
        {
            const std::string reportName = reportPath.toStdString();
            // The report is written only when a report path was given and the converter produced a
            // report.
            if (!reportName.empty() && !converter.getReport().empty())
                kvutils::writeBinaryFile(reportName, converter.getReport());
            const uint32_t code = converter.getErrorCode();
            const char* format = code == PdfAConverter::incompletePdfA       ? failedConversionFormat
                                 : code == PdfAConverter::postAnalysisFailed ? failedAnalysisFormat
                                                                             : corruptSourceFormat;
            setLastError(
                static_cast<int32_t>(code),
                juce::String::fromUTF8(
                    kvutils::format(format, code, converter.getErrorMessage().c_str(), reportName.c_str()).c_str()));
            if (!converter.getOutput().empty())
                *newBytes = converter.getOutput();
        }
        // Only non-empty output is written, and the document's path then follows the written file.
        if (outputPath.isNotEmpty() && !newBytes->empty())
        {
            kvutils::writeBinaryFile(outputPath.toStdString(), *newBytes);
            path = outputPath;
        }
        if (!newBytes->empty())
        {
            bytes = newBytes;
            // Opening and rendering can throw here too; they are caught below as 701 or 702.
            openRenderer();
            renderCurrentPage();
        }
    }
    catch (const kvdoc::keException& failure)
    {
        setLastError(701, juce::String::fromUTF8(failure.what()));
    }
    catch (const std::exception& failure)
    {
        const char* text = failure.what();
        setLastError(702, juce::String::fromUTF8(text != nullptr && *text != '\0' ? text : "Unknown exception"));
    }
    // Runs on every path, and the library is uninitialised only when its initialise succeeded.
    if (state->converter != nullptr)
    {
        state->converter->endSession();
        state->converter.reset();
    }
    if (initialised)
        PdfAConverter::uninitialise();
    flags &= ~static_cast<uint32_t>(converterOpen);
    bytes = newBytes;
    return bytes;
}

int32_t PdfDocument::getLastErrorCode() const
{
    // With no state it reports -2, the same code loadFile gives when a file cannot be opened.
    return state != nullptr ? state->lastErrorCode : -2;
}

juce::String PdfDocument::getLastError() const
{
    return state != nullptr ? state->lastErrorText : juce::String("-- no valid PDF document loaded --");
}
} // namespace kvpdf
