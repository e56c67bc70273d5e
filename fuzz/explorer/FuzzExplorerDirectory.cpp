// The portal's directory text read into directory entries.
#include "model/base/Utf8Codec.h"
#include "services/directory/DirectoryRecordReader.h"
#include "services/explorer/DirectoryEntryReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    kvservice::DirectoryEntryReader::Entries entries;
    try
    {
        kvservice::DirectoryEntryReader::read(text, entries);
    }
    catch (const kvservice::DirectorySpill&)
    {
        // A read that fails as a whole takes nobody.
        if (!entries.empty())
            std::abort();
        return 0;
    }
    catch (const std::out_of_range&)
    {
        if (!entries.empty())
            std::abort();
        return 0;
    }
    for (const auto& entry : entries)
    {
        // Every entry read has no banner or one of 16 bytes.
        if (!entry || (!entry->getBanner().empty() &&
                       !kvservice::directoryBannerBytes(kvutils::toUtf8(entry->getBanner())).has_value()))
            std::abort();
    }
    return 0;
}
