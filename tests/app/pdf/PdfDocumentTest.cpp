/*
 * Tests kvpdf::PdfDocument, which loads a PDF from a file or from shared bytes and reports
 * failures as a code plus a text. It opens its renderer on the first page query, renders the
 * current page into an image it holds, and can replace its bytes with a PDF/A conversion. Each
 * test writes its inputs into the fixture's private folder and checks the flags, counts and
 * messages the document exposes after each step. The helpers wrap bytes for the constructor, move
 * files in and out, and give the expected page width.
 */
#include "app/pdf/PdfDocument.h"
#include "app/pdf/MainDisplayResolution.h"
#include "platform/pdf/PageRenderer.h"
#include "platform/pdf/PdfAAnalysis.h"
#include "platform/pdf/PdfAConverter.h"
#include "platform/pdf/PrivateFolder.h"

#include "tests/platform/pdf/SamplePdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/platform/pdf/SanitizerOptions.inc"

namespace
{
using kvpdf::PdfDocument;

// Wraps the bytes in the shared form that PdfDocument's byte constructor takes.
std::shared_ptr<std::string> shared(std::string bytes)
{
    return std::make_shared<std::string>(std::move(bytes));
}

// A file that cannot be opened reads as an empty string, because the stream yields nothing.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& data)
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the document reads it.
    std::ofstream(path, std::ios::binary) << data;
}

// Width of a page of the sample PDFs, in pixels at the document's resolution.
int expectedWidth(PdfDocument& document)
{
    // Points become pixels at dots-per-inch / 72; the 0.001 keeps a width that is whole up to
    // rounding error from going one pixel up, e.g. 612 points at 96 dpi gives 816.0, and
    // 816.0000001 would otherwise round up to 817.
    return static_cast<int>(std::ceil(samplepdf::pageWidthPoints * document.getResolution() / 72.0 - 0.001));
}

bool isTransparent(const juce::Image& image)
{
    // Samples every seventh pixel in each direction rather than all of them; an image with no
    // pixels, such as an invalid one, counts as transparent.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

class PdfDocumentTest : public ::testing::Test
{
protected:
    // Each test gets its own folder: file() names a path inside it and path() is the folder
    // itself.
    kvpdf::PrivateFolder folder;
};

// Every failing path leaves the document holding no bytes with zero pages, and a further loadFile
// returns a byte count of 0.
TEST_F(PdfDocumentTest, LoadFileReportsEachFailureByCode)
{
    // A zero-byte file exists, so it fails with its own code -3 rather than the -1 of the missing
    // paths.
    writeFile(folder.file("empty.pdf"), "");
    struct Case
    {
        std::string path;
        int code;
        const char* textStart;
    };
    // In order: an empty path, a missing file, a directory and a device; only the last case is a
    // regular file.
    const Case cases[] = {
        { "", -1, "PDF File [] does not exist or is not a regular file" },
        { folder.file("missing.pdf"), -1, "PDF File [" },
        { folder.path(), -1, "PDF File [" },
        { "/dev/null", -1, "PDF File [/dev/null] does not exist or is not a regular file" },
        { folder.file("empty.pdf"), -3, "PDF File [" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        PdfDocument document { juce::String(c.path) };
        EXPECT_EQ(c.code, document.getLastErrorCode());
        EXPECT_TRUE(document.getLastError().startsWith(c.textStart)) << document.getLastError();
        EXPECT_EQ(0u, document.getFlags() & PdfDocument::bytesHeld);
        EXPECT_EQ(0, document.getPageCount());
        EXPECT_EQ(0, document.loadFile(juce::String(c.path)));
    }
    // The empty file's text shares the "PDF File [" start with the missing ones, so its ending
    // tells the two apart.
    PdfDocument empty { juce::String(folder.file("empty.pdf")) };
    EXPECT_TRUE(empty.getLastError().endsWith("] is empty"));
}

TEST_F(PdfDocumentTest, LoadsAFileAndRendersItsPagesAtTheDisplayResolution)
{
    const std::string pdf = samplepdf::makePdf({ "First", "Second", "Third" });
    writeFile(folder.file("three.pdf"), pdf);
    PdfDocument document { juce::String(folder.file("three.pdf")) };
    ASSERT_EQ(0, document.getLastErrorCode()) << document.getLastError();
    // loadFile returns the number of bytes read, here the whole file.
    EXPECT_EQ(static_cast<int32_t>(pdf.size()), document.loadFile(juce::String(folder.file("three.pdf"))));
    EXPECT_EQ(pdf, *document.getBytes());
    // After loading, only the bytes are held; the renderer has not been opened yet.
    EXPECT_EQ(PdfDocument::bytesHeld, document.getFlags());

    // The first page query opens the renderer, so the flag check must come after it.
    EXPECT_EQ(3, document.getPageCount());
    EXPECT_NE(0u, document.getFlags() & PdfDocument::rendererOpen);
    EXPECT_EQ(1, document.getCurrentPage());
    EXPECT_EQ(mainDisplayDotsPerInch(), document.getResolution());
    // No page has been rendered yet, so there is no image width.
    EXPECT_EQ(0, document.getImageWidth());

    const juce::Image& first = document.renderCurrentPage();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(expectedWidth(document), first.getWidth());
    EXPECT_EQ(first.getWidth(), document.getImageWidth());
    EXPECT_EQ(first.getHeight(), document.getImageHeight());
    // Text near the top left is dark; the lower half of the page is white.
    const int textY = static_cast<int>(80 * document.getResolution() / 72.0);
    int dark = 0;
    for (int x = 0; x < first.getWidth() / 2; ++x)
        dark += first.getPixelAt(x, textY).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT(dark, 5);
    // The page background is opaque white, not left transparent.
    EXPECT_EQ(juce::Colours::white, first.getPixelAt(first.getWidth() / 2, first.getHeight() * 3 / 4));
}

TEST_F(PdfDocumentTest, ChangesPageOnlyToAnotherValidPage)
{
    // Built from bytes, the document opens on page 1 of 2.
    PdfDocument document(shared(samplepdf::makePdf({ "One", "Two" })));
    const juce::Image& image = document.renderCurrentPage();
    ASSERT_TRUE(image.isValid());
    // Page 1 is the current page, and 0, 3 and -1 are out of range; none of them changes the page
    // or clears the rendered image.
    for (int page : { 1, 0, 3, -1 })
    {
        SCOPED_TRACE(page);
        document.setCurrentPage(page);
        EXPECT_EQ(1, document.getCurrentPage());
        EXPECT_FALSE(isTransparent(image));
        EXPECT_EQ(document.isValidPage(page), page == 1);
    }
    // A real page change clears the held image, which the earlier reference shows because it
    // refers to the document's own image.
    document.setCurrentPage(2);
    EXPECT_EQ(2, document.getCurrentPage());
    EXPECT_TRUE(isTransparent(image));
    const juce::Image& second = document.renderCurrentPage();
    EXPECT_FALSE(isTransparent(second));
    // Repeated calls hand out the held image without rendering again.
    EXPECT_TRUE(second == document.renderCurrentPage());
}

// Constructing from bytes reports no error; the first getPageCount opens the renderer and throws
// the failure text.
TEST_F(PdfDocumentTest, OpeningFailuresThrowTheirTexts)
{
    std::string zeroPages = samplepdf::makePdf({});
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        { "nine bytes", "%PDF-1.4\n", "Invalid PDF document, too few bytes" },
        { "corrupt", samplepdf::makeGarbage(), "PDF Document is corrupt or password-encrypted" },
        { "no pages", zeroPages, "Invalid PDF document, zero pages" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PdfDocument document(shared(c.bytes));
        EXPECT_EQ(0, document.getLastErrorCode());
        EXPECT_NE(0u, document.getFlags() & PdfDocument::bytesHeld);
        try
        {
            document.getPageCount();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& failure)
        {
            EXPECT_STREQ(c.text, failure.what());
        }
        // The renderer stays open; the document answers no pages from then on.
        EXPECT_NE(0u, document.getFlags() & PdfDocument::rendererOpen);
        EXPECT_EQ(0, document.getPageCount());
        EXPECT_FALSE(document.renderCurrentPage().isValid());
    }
}

TEST_F(PdfDocumentTest, ClosedDocumentAnswersNothing)
{
    PdfDocument document(shared(samplepdf::makePdf({ "Gone" })));
    // Rendering first makes sure the renderer is open and counted as a user before close.
    document.renderCurrentPage();
    const int users = kvpdf::PageRenderer::initialiseCount();
    document.close();
    // Closing releases exactly one use of the renderer's shared initialisation.
    EXPECT_EQ(users - 1, kvpdf::PageRenderer::initialiseCount());
    EXPECT_EQ(0u, document.getFlags());
    // A closed document reports -2 with a fixed text, and every query answers zero, false or an
    // invalid image.
    EXPECT_EQ(-2, document.getLastErrorCode());
    EXPECT_EQ(juce::String("-- no valid PDF document loaded --"), document.getLastError());
    EXPECT_EQ(0, document.getPageCount());
    EXPECT_EQ(0, document.getCurrentPage());
    EXPECT_EQ(0, document.getResolution());
    EXPECT_EQ(0, document.getImageWidth());
    EXPECT_FALSE(document.isValidPage(1));
    EXPECT_FALSE(document.renderCurrentPage().isValid());
}

// A clean conversion writes the output file, makes the converted bytes the document's own, moves
// its path to the output, and re-renders the result.
TEST_F(PdfDocumentTest, ConvertsToPdfAAndShowsTheResult)
{
    const std::string output = folder.file("out.A.pdf");
    const std::string report = folder.file(".A.log");
    PdfDocument document(shared(samplepdf::makePdf({ "Convert", "Me" })));
    const auto converted = document.convertToPdfA(juce::String(report), juce::String(output));
    ASSERT_EQ(0, document.getLastErrorCode()) << document.getLastError();
    ASSERT_NE(nullptr, converted);
    EXPECT_TRUE(kvpdf::analysePdfA(*converted).isPdfA());
    // The same shared bytes, not a copy, become the document's bytes.
    EXPECT_EQ(converted, document.getBytes());
    EXPECT_EQ(*converted, readFile(output));
    EXPECT_EQ(juce::String(output), document.getPath());
    EXPECT_FALSE(std::filesystem::exists(report)); // a clean conversion writes no report
    EXPECT_EQ(2, document.getPageCount());
    EXPECT_GT(document.getImageWidth(), 0);
    // The converter is closed again and its shared initialisation fully released.
    EXPECT_EQ(0u, document.getFlags() & PdfDocument::converterOpen);
    EXPECT_EQ(0, kvpdf::PdfAConverter::initialiseCount());
}

// Incomplete PDF/A output is kept and shown; a failed conversion drops it, so the document then
// has no pages.
TEST_F(PdfDocumentTest, ConversionFailuresKeepOrDropTheOutputByCode)
{
    const std::string report = folder.file(".A.log");
    struct Case
    {
        const char* name;
        std::string input;
        std::string reportPath;
        uint32_t code;
        const char* textStart;
        bool keepsOutput;
    };
    const Case cases[] = {
        { "repaired source", samplepdf::makeDamagedPdf({ "Fixed" }), report, kvpdf::PdfAConverter::incompletePdfA,
          "Failed CONVERSION, incomplete PDF/A generated\n0x83410540: ", true },
        { "not a PDF", samplepdf::makeGarbage(), report, kvpdf::PdfAConverter::conversionFailed,
          "source PDF is corrupt or invalid, ??? PDF/A generated\n0x83410101: ", false },
        { "no report path", samplepdf::makeGarbage(), "", kvpdf::PdfAConverter::conversionFailed,
          "source PDF is corrupt or invalid", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the report from the previous case so that the existence check sees only this
        // case's writing.
        std::filesystem::remove(report);
        PdfDocument document(shared(c.input));
        const auto converted = document.convertToPdfA(juce::String(c.reportPath), juce::String());
        EXPECT_EQ(static_cast<int32_t>(c.code), document.getLastErrorCode());
        const juce::String text = document.getLastError();
        EXPECT_TRUE(text.startsWith(c.textStart)) << text;
        // The text always ends by naming the report path, even when that path is empty.
        EXPECT_TRUE(text.endsWith("(details in " + juce::String(c.reportPath) + ")")) << text;
        EXPECT_EQ(!c.reportPath.empty(), std::filesystem::exists(report));
        // The result is never null, only empty when the output is dropped.
        ASSERT_NE(nullptr, converted);
        EXPECT_EQ(c.keepsOutput, !converted->empty());
        if (c.keepsOutput)
        {
            EXPECT_GT(document.getImageWidth(), 0);
            EXPECT_EQ(1, document.getPageCount());
        }
        else
        {
            EXPECT_EQ(0, document.getPageCount());
        }
        EXPECT_EQ(0u, document.getFlags() & PdfDocument::converterOpen);
    }
}

TEST_F(PdfDocumentTest, ConversionWithoutBytesOrWithAnUnwritableReportFailsWithItsCode)
{
    // A closed document has no bytes, so conversion fails with the state code 702 before the
    // converter is initialised.
    PdfDocument closed(shared(samplepdf::makePdf({ "x" })));
    closed.close();
    const auto nothing = closed.convertToPdfA(juce::String(), juce::String());
    EXPECT_EQ(702, closed.getLastErrorCode());
    EXPECT_EQ(juce::String("Invalid PDF document state"), closed.getLastError());
    ASSERT_NE(nullptr, nothing);
    EXPECT_TRUE(nothing->empty());
    EXPECT_EQ(0, kvpdf::PdfAConverter::initialiseCount());

    PdfDocument garbage(shared(samplepdf::makeGarbage()));
    // A report path in a folder that does not exist also fails with 702, and the converter is left
    // closed.
    const auto result = garbage.convertToPdfA(juce::String(folder.file("no/such/folder/.A.log")), juce::String());
    EXPECT_EQ(702, garbage.getLastErrorCode());
    EXPECT_TRUE(garbage.getLastError().contains("no/such/folder")) << garbage.getLastError();
    EXPECT_EQ(0u, garbage.getFlags() & PdfDocument::converterOpen);
    EXPECT_EQ(0, kvpdf::PdfAConverter::initialiseCount());
}
} // namespace
