// poppler is loaded when a PDF is first opened, not when the program starts.
#include "platform/pdf/PageRenderer.h"
#include "platform/pdf/PdfAAnalysis.h"

#include "SamplePdf.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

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

/** Runs one test of this program in a process of its own, where nothing has used poppler yet. */
int runInFreshProcess(const std::string& filter)
{
    const std::string filterArgument = "--gtest_filter=" + filter;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(freshProcessMark) + "=1");
    std::vector<char*> environmentPointers;
    for (auto& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::vector<char*> arguments { self.data(), const_cast<char*>(filterArgument.c_str()), nullptr };
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments.data(), environmentPointers.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(PopplerLoading, ComesWithTheFirstPdfNotBefore)
{
    if (std::getenv(freshProcessMark) == nullptr)
    {
        EXPECT_EQ(runInFreshProcess("PopplerLoading.ComesWithTheFirstPdfNotBefore"), 0);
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
