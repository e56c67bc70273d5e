// libcurl is loaded at the first transfer, not when the program starts, and
// every option and item reaches it with its own type.
#include <curl/curl.h>

#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr const char* freshProcessMark = "TARNIL_CURL_FRESH_PROCESS";

bool curlLoaded()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libcurl") != nullptr)
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

size_t appendTo(char* data, size_t size, size_t count, void* text)
{
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

/** A file to fetch through file://, removed when the test ends. */
struct SampleFile
{
    SampleFile()
    {
        path = std::filesystem::temp_directory_path() / ("tarnil-curl-" + std::to_string(::getpid()) + ".txt");
        std::ofstream(path) << content;
        url = "file://" + path.string();
    }
    ~SampleFile() { std::filesystem::remove(path); }

    const std::string content = "0123456789abcdefghij";
    std::filesystem::path path;
    std::string url;
};

TEST(CurlOnFirstUse, LoadsAtTheFirstHandleNotAtInitialisation)
{
    if (std::getenv(freshProcessMark) == nullptr)
    {
        EXPECT_EQ(freshprocess::runAlone("CurlOnFirstUse.LoadsAtTheFirstHandleNotAtInitialisation", freshProcessMark),
                  0);
        return;
    }
    EXPECT_FALSE(curlLoaded());
    // An initialisation undone before any transfer never loads the library.
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);
    curl_global_cleanup();
    EXPECT_FALSE(curlLoaded());

    ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);
    EXPECT_FALSE(curlLoaded());
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(curlLoaded());

    const SampleFile sample;
    std::string received;
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_URL, sample.url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendTo), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received), CURLE_OK);
    EXPECT_EQ(curl_easy_perform(handle), CURLE_OK);
    EXPECT_EQ(received, sample.content);
    curl_easy_cleanup(handle);
    curl_global_cleanup();
}

TEST(CurlOnFirstUse, PassesEachKindOfOptionAndItem)
{
    const SampleFile sample;
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    std::string received;
    // A text, a function, a pointer, a long and a large offset.
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_URL, sample.url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendTo), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, curl_off_t(15)), CURLE_OK);
    EXPECT_EQ(curl_easy_perform(handle), CURLE_OK);
    EXPECT_EQ(received, sample.content.substr(15));

    // Items of three types, each through its pointer.
    curl_off_t downloaded = -1;
    EXPECT_EQ(curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &downloaded), CURLE_OK);
    EXPECT_EQ(downloaded, curl_off_t(sample.content.size() - 15));
    char* effectiveUrl = nullptr;
    EXPECT_EQ(curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effectiveUrl), CURLE_OK);
    ASSERT_NE(effectiveUrl, nullptr);
    EXPECT_EQ(std::string(effectiveUrl), sample.url);
    long status = -1;
    EXPECT_EQ(curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
    EXPECT_EQ(status, 0L);

    // An option the library refuses comes back refused, not as success.
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, -2L), CURLE_BAD_FUNCTION_ARGUMENT);
    curl_easy_cleanup(handle);
    curl_global_cleanup();
}
} // namespace
