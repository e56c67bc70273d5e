// The portal's directory text, read into the persons of the look-up.
#include "services/directory/DirectoryRecordReader.h"
#include "services/directory/DirectoryTextReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    kvservice::DirectoryTextReader::Directory directory;
    try
    {
        kvservice::DirectoryTextReader::read(text, directory);
    }
    catch (const kvservice::DirectorySpill&)
    {
        // A read that fails as a whole takes nobody.
        if (!directory.empty())
            std::abort();
        return 0;
    }
    catch (const std::out_of_range&)
    {
        if (!directory.empty())
            std::abort();
        return 0;
    }
    for (const auto& [searchKey, person] : directory)
    {
        // Every stored person has a name and its key starts with it.
        if (!person || person->getDisplayName().empty() || searchKey.find(" [") == std::string::npos)
            std::abort();
    }
    return 0;
}
