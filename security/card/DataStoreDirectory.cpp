/*
 * Splits the data-store directory bytes into key and file-identifier entries, which the card
 * manager then reads one by one.
 */
#include "security/card/DataStoreDirectory.h"

namespace kvcard
{
std::vector<DataStoreEntry> parseDataStoreDirectory(const std::string& directoryBytes)
{
    std::vector<DataStoreEntry> entries;
    const auto byteAt = [&directoryBytes](std::size_t index)
    { return static_cast<std::uint32_t>(static_cast<unsigned char>(directoryBytes[index])); };
    // Only whole entries count: 12 bytes give two, and bytes 01 02 03 0A 01 give key 0x010203 and
    // file 0x0A01.
    for (std::size_t offset = 0; offset + dataStoreEntrySize <= directoryBytes.size(); offset += dataStoreEntrySize)
    {
        DataStoreEntry entry;
        entry.key = (byteAt(offset) << 16) | (byteAt(offset + 1) << 8) | byteAt(offset + 2);
        entry.fileId = static_cast<std::uint16_t>((byteAt(offset + 3) << 8) | byteAt(offset + 4));
        entries.push_back(entry);
    }
    return entries;
}
} // namespace kvcard
