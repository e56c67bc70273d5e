// poppler is loaded when a PDF is first opened, not when the program starts.
#include "platform/pdf/PageRenderer.h"
#include "platform/pdf/PdfAAnalysis.h"

#include "SamplePdf.h"

#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace
{
constexpr const char* freshProcessMark = "TARNIL_POPPLER_FRESH_PROCESS";

bool popplerLoaded()
{
    void* handle = dlopen("libpoppler-cpp.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

TEST(PopplerLoading, ComesWithTheFirstPdfNotBefore)
{
    if (std::getenv(freshProcessMark) == nullptr)
    {
        EXPECT_EQ(freshprocess::runAlone("PopplerLoading.ComesWithTheFirstPdfNotBefore", freshProcessMark), 0);
        return;
    }
    EXPECT_FALSE(popplerLoaded());
    kvpdf::PageRenderer::initialise();
    kvpdf::PageRenderer renderer;
    EXPECT_TRUE(renderer.openMemory(std::make_shared<const std::string>(samplepdf::makePdf({ "One", "Two" })), ""));
    EXPECT_EQ(renderer.getPageCount(), 2);
    EXPECT_TRUE(popplerLoaded());
    kvpdf::PageRenderer::uninitialise();

    // The analysis of a conversion's output uses the same loaded module.
    const kvpdf::PdfAAnalysis analysis = kvpdf::analysePdfA(samplepdf::makePdf({ "Only" }));
    EXPECT_TRUE(analysis.opens);
    EXPECT_EQ(analysis.pageCount, 1);
}
} // namespace
