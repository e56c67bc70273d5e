#pragma once

// A program that a test runs as another user must be where that user can reach
// it: a clone may lie in a folder only its owner may enter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace reachablecopy
{
/**
    A copy of a program, and of the libraries it loads from outside the
    system's folders, in a new folder under the test temporary directory that
    every user may enter and read; the folder goes with it. program is empty
    when no copy could be made.
*/
class ReachableCopy
{
public:
    explicit ReachableCopy(const std::string& original)
    {
        std::string pattern = ::testing::TempDir() + "reachable-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        folder = pattern;
        if (::chmod(folder.c_str(), 0755) != 0)
            return;
        for (const auto& library : librariesOutsideTheSystem(original))
            if (!copy(library, folder + library.substr(library.rfind('/'))))
                return;
        const std::string copied = folder + original.substr(original.rfind('/'));
        if (copy(original, copied))
            program = copied;
    }
    ~ReachableCopy()
    {
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }

    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;

    /** The environment entry that has the copy load the copied libraries. */
    std::string libraryPathSetting() const { return "LD_LIBRARY_PATH=" + folder; }

    std::string folder;
    std::string program;

private:
    /** What the loader resolves for the program outside /lib, /lib64 and /usr, as ldd lists it. */
    static std::vector<std::string> librariesOutsideTheSystem(const std::string& program)
    {
        std::vector<std::string> found;
        FILE* listing = ::popen(("ldd '" + program + "' 2>/dev/null").c_str(), "r");
        if (listing == nullptr)
            return found;
        char line[4096];
        while (std::fgets(line, sizeof line, listing) != nullptr)
        {
            const std::string text(line);
            const auto arrow = text.find("=> /");
            if (arrow == std::string::npos)
                continue;
            const auto path = text.substr(arrow + 3, text.find(' ', arrow + 3) - (arrow + 3));
            if (path.rfind("/lib/", 0) != 0 && path.rfind("/lib64/", 0) != 0 && path.rfind("/usr/", 0) != 0)
                found.push_back(path);
        }
        ::pclose(listing);
        return found;
    }

    static bool copy(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
        out.close();
        return in.is_open() && out.good() && ::chmod(to.c_str(), 0755) == 0;
    }
};
} // namespace reachablecopy
