#pragma once

// What a start may find at the name of the record of accepted documents that
// it must not read as it comes: a pipe (a read would wait for ever), a link to
// an endless device, a file far over the record's size.

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace unreadablerecord
{
struct Kind
{
    const char* name;
    /** Puts the thing at the path; false when it could not. */
    std::function<bool(const std::string& record)> make;
};

inline std::vector<Kind> kinds()
{
    return {
        { "a pipe", [](const std::string& record) { return ::mkfifo(record.c_str(), 0600) == 0; } },
        { "a link to /dev/zero",
          [](const std::string& record) { return ::symlink("/dev/zero", record.c_str()) == 0; } },
        { "a file of 66 MB",
          [](const std::string& record)
          {
              // Sparse: as large as the file that took seconds to read, without writing it.
              return juce::File(record).create() && ::truncate(record.c_str(), off_t(66) << 20) == 0;
          } },
    };
}

/** The kind and size of what stands at the path, the link itself for a link: to tell that a start left it as it was. */
inline std::string describeThingAt(const std::string& at)
{
    struct stat status
    {
    };
    if (::lstat(at.c_str(), &status) != 0)
        return "nothing";
    return std::to_string(status.st_mode) + " of " + std::to_string(status.st_size) + " bytes";
}
} // namespace unreadablerecord
