/*
 * Exercises the PDF page renderer through a fixture whose SetUp and TearDown bracket each test
 * with the library's initialise and uninitialise calls. Tests open generated sample PDFs from
 * shared byte buffers. They render pages to an in-memory PNG or to raw RGB pixels, then decode the
 * PNG to check its size, where ink falls and which requests are refused. The last test checks that
 * initialisation is counted, so nested calls must be balanced.
 */
#include "platform/pdf/PageRenderer.h"

#include "DecodedPng.h"
#include "EncryptedPdf.h"
#include "SamplePdf.h"

#include <gtest/gtest.h>

namespace
{
// The bytes are wrapped in a shared pointer to const, the form openMemory takes, so the renderer
// can hold its own reference to them.
std::shared_ptr<const std::string> shared(std::string bytes)
{
    return std::make_shared<const std::string>(std::move(bytes));
}

class PageRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { kvpdf::PageRenderer::initialise(); }
    void TearDown() override { kvpdf::PageRenderer::uninitialise(); }

    kvpdf::PageRenderer renderer;
};

TEST_F(PageRendererTest, CountsPagesOfAnOpenPdf)
{
    EXPECT_EQ(0, renderer.getPageCount());
    ASSERT_TRUE(renderer.openMemory(shared(samplepdf::makePdf({ "One", "Two", "Three" })), ""));
    EXPECT_EQ(3, renderer.getPageCount());
    renderer.close();
    EXPECT_EQ(0, renderer.getPageCount());
}

TEST_F(PageRendererTest, RendersPagesAtTheResolutionAsDecodablePngWithTheText)
{
    auto bytes = shared(samplepdf::makePdf({ "Hello", "World" }));
    ASSERT_TRUE(renderer.openMemory(bytes, ""));
    struct Case
    {
        float dotsPerInch;
        int page;
    };
    // Each case sets the resolution and bit depth and creates a fresh in-memory PNG before
    // rendering, because closeImage ends the output image of the case before it.
    for (const Case& c : { Case { 72.0f, 1 }, Case { 144.0f, 2 }, Case { 96.0f, 1 } })
    {
        SCOPED_TRACE(c.dotsPerInch);
        renderer.setResolution(c.dotsPerInch);
        ASSERT_TRUE(renderer.setBitsPerPixel(24));
        ASSERT_TRUE(renderer.createImageInMemory(".png"));
        ASSERT_TRUE(renderer.renderPage(c.page));
        const pngtest::DecodedPng image = pngtest::decode(renderer.getImage());
        renderer.closeImage();
        ASSERT_TRUE(image.valid);
        // A point is 1/72 inch, so the scale is 2 at 144 dpi and 4/3 at 96 dpi. The +0.5 rounds
        // the page size to whole pixels.
        const double scale = c.dotsPerInch / 72.0;
        EXPECT_EQ(static_cast<int>(samplepdf::pageWidthPoints * scale + 0.5), image.width);
        EXPECT_EQ(static_cast<int>(samplepdf::pageHeightPoints * scale + 0.5), image.height);
        // at() truncates instead of rounding. It maps a point coordinate of the sample layout to a
        // pixel, so at(300) is 600 at 144 dpi and 400 at 96 dpi.
        const auto at = [scale](int points) { return static_cast<int>(points * scale); };
        EXPECT_GT(pngtest::countNonWhite(image, at(samplepdf::textLeft), at(samplepdf::textTop), at(300),
                                         at(samplepdf::textBottom)),
                  50);
        // Everything from 300 points down to the foot of the page must stay white, so text drawn
        // at the wrong scale or position fails here.
        EXPECT_EQ(0, pngtest::countNonWhite(image, 0, at(300), image.width, image.height));
    }
}

TEST_F(PageRendererTest, PixelsForTheScreenAreThePngsPixels)
{
    ASSERT_TRUE(renderer.openMemory(shared(samplepdf::makePdf({ "Hello", "World" })), ""));
    renderer.setResolution(96.0f);
    kvpdf::RgbPixels pixels;
    // No output image is needed for pixels.
    for (int page : { 0, 3, -1 })
        EXPECT_FALSE(renderer.renderPagePixels(page, pixels)) << page;
    // For each valid page, the pixel path and the PNG path must give identical RGB bytes at the
    // same resolution.
    for (int page : { 1, 2 })
    {
        SCOPED_TRACE(page);
        ASSERT_TRUE(renderer.renderPagePixels(page, pixels));
        ASSERT_TRUE(renderer.createImageInMemory(".png"));
        ASSERT_TRUE(renderer.renderPage(page));
        const pngtest::DecodedPng png = pngtest::decode(renderer.getImage());
        renderer.closeImage();
        ASSERT_TRUE(png.valid);
        EXPECT_EQ(png.width, pixels.width);
        EXPECT_EQ(png.height, pixels.height);
        EXPECT_TRUE(png.pixels == pixels.bytes);
        EXPECT_GT(pngtest::countNonWhite(png, 0, 0, png.width, png.height), 50);
    }
}

TEST_F(PageRendererTest, RefusesToRenderWithoutAnOutputImageOrAValidPage)
{
    ASSERT_TRUE(renderer.openMemory(shared(samplepdf::makePdf({ "Only" })), ""));
    EXPECT_FALSE(renderer.renderPage(1)); // no output image yet
    // 8 bits per pixel and a .tif target are refused, while .PNG is accepted, so the extension is
    // matched without regard to case.
    EXPECT_FALSE(renderer.setBitsPerPixel(8));
    EXPECT_FALSE(renderer.createImageInMemory(".tif"));
    ASSERT_TRUE(renderer.createImageInMemory(".PNG"));
    for (int page : { 0, 2, -1 })
        EXPECT_FALSE(renderer.renderPage(page)) << page;
    EXPECT_TRUE(renderer.renderPage(1));
}

TEST_F(PageRendererTest, RefusesCorruptEmptyAndLockedInput)
{
    EXPECT_FALSE(renderer.openMemory(shared(samplepdf::makeGarbage()), ""));
    EXPECT_FALSE(renderer.openMemory(shared(""), ""));
    // Garbage, empty bytes and a null pointer all fail, and none of them leaves a document open,
    // so the page count stays 0.
    EXPECT_FALSE(renderer.openMemory(nullptr, ""));
    EXPECT_EQ(0, renderer.getPageCount());

    const std::string locked = samplepdf::makeEncryptedPdf();
    ASSERT_FALSE(locked.empty());
    // The locked PDF opens only with its user password. Both an empty and a wrong password fail.
    EXPECT_FALSE(renderer.openMemory(shared(locked), ""));
    EXPECT_FALSE(renderer.openMemory(shared(locked), "wrong"));
    ASSERT_TRUE(renderer.openMemory(shared(locked), "secret"));
    EXPECT_EQ(1, renderer.getPageCount());
}

TEST_F(PageRendererTest, KeepsItsOwnReferenceToTheBytes)
{
    auto bytes = shared(samplepdf::makePdf({ "Kept" }));
    // The weak pointer watches the buffer without owning it. Once the test's pointer is moved in,
    // only the renderer keeps the buffer alive, so it expires exactly when close releases it.
    std::weak_ptr<const std::string> watch = bytes;
    ASSERT_TRUE(renderer.openMemory(std::move(bytes), ""));
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(renderer.createImageInMemory(".png"));
    EXPECT_TRUE(renderer.renderPage(1));
    renderer.close();
    EXPECT_TRUE(watch.expired());
}

TEST(PageRendererLibraryTest, InitialisationNests)
{
    // The count is compared with its starting value rather than with zero, so the check holds
    // whatever count the process already has.
    const int before = kvpdf::PageRenderer::initialiseCount();
    kvpdf::PageRenderer::initialise();
    kvpdf::PageRenderer::initialise();
    EXPECT_EQ(before + 2, kvpdf::PageRenderer::initialiseCount());
    kvpdf::PageRenderer::uninitialise();
    kvpdf::PageRenderer::uninitialise();
    EXPECT_EQ(before, kvpdf::PageRenderer::initialiseCount());
}
} // namespace
