#pragma once

#include "services/values/DirectoryEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace kvservice
{
/**
    Reads the portal's directory text into directory entries, in directory
    order.

    The text is lines "N.KEY=value" or "N.KEY: value" (blanks around the
    separator and the value allowed; keys of letters, digits and '_');
    empty lines, '#' lines and lines of any other form are skipped. A line
    whose number is greater than the current entry's starts a new entry;
    the others belong to the current one, and lines before the first entry
    (numbered 0) are ignored. TYPE ("1" moral, "2" natural, else 0),
    CIVILITY, FIRST_NAME, SURNAME, SUFFIX, ALIAS, BANNER, ADDRESS1,
    FUNCTION, DIVISION, FOR (UTF-8 texts) and PUB_KEY_CERT (base64) are
    read; a key given twice keeps its last value; other keys are ignored.
*/
class DirectoryEntryReader
{
public:
    using Entries = std::vector<std::shared_ptr<kvinterfaces::DirectoryEntry>>;

    /**
        Appends each entry of text to entries once it is complete. A value
        that is not UTF-8 (std::range_error) or an entry number beyond 32
        bits (std::out_of_range) ends the reading with that exception: the
        entries completed before it stay appended, the one being read is
        dropped.
    */
    static void read(const std::string& text, Entries& entries);
};
} // namespace kvservice
