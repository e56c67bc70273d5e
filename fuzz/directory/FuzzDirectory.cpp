// The portal's directory text, read into the persons of the look-up.
#include "services/directory/DirectoryTextReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    kvservice::DirectoryTextReader::Directory directory;
    // An entry that is not sound is left out: nothing is thrown.
    kvservice::DirectoryTextReader::read(text, directory);
    for (const auto& [searchKey, person] : directory)
    {
        // Every stored person has a name and its key starts with it.
        if (!person || person->getDisplayName().empty() || searchKey.find(" [") == std::string::npos)
            std::abort();
    }
    return 0;
}
