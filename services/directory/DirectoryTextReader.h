#pragma once

#include "services/directory/Person.h"

#include <map>
#include <memory>
#include <string>

namespace kvservice
{
/**
    Reads the portal's directory text into persons keyed by their search
    key (the lower-case display name, " [" and the lower-case banner text,
    without a closing ']').

    The text is read as readDirectoryRecords reads it: as a whole or not at
    all. A read that fails (a number beyond 32 bits, a spill, an entry
    that cannot be read) throws and adds nobody. CIVILITY, FIRST_NAME,
    SURNAME (UTF-8, U+FFFD for each byte that is not), BANNER and
    PUB_KEY_CERT are read, every other key is ignored. A later person with the same search
    key replaces an earlier one.
*/
class DirectoryTextReader
{
public:
    using Directory = std::map<std::string, std::shared_ptr<kvinterfaces::Person>>;

    /** Adds the persons of text to directory and returns how many persons the directory then holds; throws as above. */
    static int read(const std::string& text, Directory& directory);
};
} // namespace kvservice
