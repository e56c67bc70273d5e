#pragma once

#include <cstddef>
#include <string>

namespace kvutils
{
/**
    Writes data to the file named by fileName (UTF-8, up to its first zero
    byte), replacing it whole: the bytes go to a temporary file in the same
    folder, which is flushed to disk and renamed over the target, so the
    target is either the old file or the new one, never a partial write.
    Returns the number of bytes written. Any failure throws
    std::runtime_error naming the file; "Unable to open file '<name>' for
    writing binary data" when the file cannot be created.
*/
std::size_t writeBinaryFile(const std::string& fileName, const std::string& data);
} // namespace kvutils
