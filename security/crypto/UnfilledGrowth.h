#pragma once

#include <cstddef>
#include <string>

namespace kvdoc
{
/**
    Lengthens buffer to size bytes (at least its length, at most its
    capacity) and leaves the new bytes as they were: the caller writes them
    at once. Where the standard library cannot grow a string without filling
    it, they are zeroed first.
*/
void growUnfilled(std::string& buffer, std::size_t size);

/** Whether growUnfilled leaves the new bytes as they were here: the library grows a string without filling it. */
bool growthLeavesBytes();
} // namespace kvdoc
