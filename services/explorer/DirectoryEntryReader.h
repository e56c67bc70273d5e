#pragma once

#include "services/values/DirectoryEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace kvservice
{
/**
    Reads the portal's directory text into directory entries, in directory
    order, as readDirectoryRecords reads it: as a whole or not at all (a
    read that fails throws and appends nothing).
    TYPE ("1" moral, "2" natural, else 0), CIVILITY, FIRST_NAME, SURNAME,
    SUFFIX, ALIAS, BANNER, ADDRESS1, FUNCTION, DIVISION, FOR (UTF-8 texts,
    U+FFFD for each byte that is not UTF-8) and PUB_KEY_CERT (base64) are
    read; other keys are ignored.
*/
class DirectoryEntryReader
{
public:
    using Entries = std::vector<std::shared_ptr<kvinterfaces::DirectoryEntry>>;

    /** Appends each entry of text to entries; a read that fails appends nothing. */
    static void read(const std::string& text, Entries& entries);
};
} // namespace kvservice
