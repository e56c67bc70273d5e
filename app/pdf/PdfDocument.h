#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kvpdf
{
class PageRenderer;
class PdfAConverter;

/**
    One PDF held in memory: its pages, a current page rendered as an image at
    the main display's resolution, conversion to PDF/A with a report, and the
    code and text of the last failure. Message thread only.

    Opening and rendering failures throw std::runtime_error; loading and
    conversion report through getLastErrorCode()/getLastError() instead.
*/
class PdfDocument
{
public:
    explicit PdfDocument(const juce::String& path);
    explicit PdfDocument(std::shared_ptr<std::string> bytes);
    virtual ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    /** Reads the whole file; the number of bytes read, 0 on failure (codes -1 to -4). */
    int32_t loadFile(const juce::String& path);
    /** Holds the bytes (shared, not copied); answers their size. */
    std::size_t setContent(std::shared_ptr<std::string> bytes);
    /** Releases the renderer and the converter, forgets the pages and the last error. */
    void close();

    int32_t getPageCount();
    int32_t getCurrentPage();
    bool isValidPage(int32_t page);
    /** Goes to a valid page other than the current one; the held image turns transparent until rendered. */
    void setCurrentPage(int32_t page);
    /** The current page's image, rendered only when the page changed; a null image when there is none. */
    const juce::Image& renderCurrentPage();
    int32_t getResolution() const;
    int32_t getImageWidth() const;
    int32_t getImageHeight() const;
    /** Opens (or reopens) the renderer on the held bytes. */
    void openRenderer();

    /**
        Converts the held PDF to PDF/A and holds the result, which it returns
        (empty when nothing was produced). A failed conversion writes its
        report to reportPath when one is given; a produced PDF/A is written to
        outputPath when one is given. Never throws.
    */
    std::shared_ptr<std::string> convertToPdfA(const juce::String& reportPath, const juce::String& outputPath);

    /** -2 without a loaded document. */
    int32_t getLastErrorCode() const;
    juce::String getLastError() const;

    /** The held bytes (shared), or null. */
    std::shared_ptr<std::string> getBytes() const { return bytes; }
    const juce::String& getPath() const { return path; }

    enum Flags : uint32_t
    {
        bytesHeld = 1,
        rendererOpen = 2,
        converterOpen = 4
    };
    uint32_t getFlags() const { return flags; }

private:
    struct RenderState;

    bool hasContent() const;
    void openRendererWhenNeeded();
    void releaseRenderer();
    void setLastError(int32_t code, const juce::String& text);

    uint32_t flags = 0;
    juce::String path;
    std::shared_ptr<std::string> bytes;
    std::unique_ptr<RenderState> state;
    juce::Image noImage;
};
} // namespace kvpdf
