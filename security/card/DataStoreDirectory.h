#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvcard
{
/** One entry of the data-store directory EF 00A1: a 24-bit key and its file in DF 00BA. */
struct DataStoreEntry
{
    std::uint32_t key = 0;
    std::uint16_t fileId = 0;
};

/** Size of one directory entry: key (3 bytes) and file identifier (2 bytes), big-endian. */
constexpr std::size_t dataStoreEntrySize = 5;

/** The whole entries of a directory file, in order; bytes after the last whole entry are ignored. */
std::vector<DataStoreEntry> parseDataStoreDirectory(const std::string& directoryBytes);
} // namespace kvcard
