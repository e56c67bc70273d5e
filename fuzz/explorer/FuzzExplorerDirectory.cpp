// The portal's directory text read into directory entries.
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
    catch (const std::out_of_range&)
    {
        // an entry number beyond 32 bits
    }
    catch (const std::range_error&)
    {
        // a value that is not UTF-8
    }
    for (const auto& entry : entries)
        if (!entry)
            std::abort();
    return 0;
}
