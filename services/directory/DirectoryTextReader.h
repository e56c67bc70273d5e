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

    The text is lines "N.KEY=value" or "N.KEY: value" (blanks around the
    separator and the value allowed); empty lines, lines starting with '#'
    and lines of any other form are skipped. Consecutive lines with the same
    or a smaller number belong to one entry; a greater number starts the
    next. CIVILITY, FIRST_NAME, SURNAME, BANNER and PUB_KEY_CERT are read,
    every other key is ignored; a key given twice keeps its last value. An
    entry that no line belongs to is not stored; a later person with the
    same search key replaces an earlier one.
*/
class DirectoryTextReader
{
public:
    using Directory = std::map<std::string, std::shared_ptr<kvinterfaces::Person>>;

    /**
        Adds the persons of text to directory and returns how many persons
        the directory then holds. An entry number beyond the 32-bit range
        throws std::out_of_range, leaving the persons read before it.
    */
    static int read(const std::string& text, Directory& directory);
};
} // namespace kvservice
