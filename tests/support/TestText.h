#pragma once

#include <initializer_list>
#include <string>

namespace tarniltest
{
// A byte string written as a list of byte values, for expected encodings.
inline std::string bytesOf(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

inline bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace tarniltest
