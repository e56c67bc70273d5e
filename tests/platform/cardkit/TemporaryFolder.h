#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kvcardkit::testing
{
/** A new folder under the test temporary directory, removed with all it holds; path is empty when none was made. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const std::string& prefix = "cardkit")
    {
        std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TemporaryFolder()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string path;
};
} // namespace kvcardkit::testing
