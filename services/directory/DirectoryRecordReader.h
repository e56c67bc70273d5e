#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvservice
{
/** One entry of the portal's directory as its text writes it. */
struct DirectoryRecord
{
    std::int32_t number = 0;
    /** Key and value (UTF-8 bytes as written, without surrounding blanks) in text order, each key once. */
    std::vector<std::pair<std::string, std::string>> fields;
};

/**
    The one reader of the portal's directory text, for the directory
    service and the explorer alike. The text is lines "N.KEY=value" or
    "N.KEY: value" (blanks around the separator and the value allowed; keys
    of letters, digits, '#' and '_'); empty lines and lines starting with
    '#' are skipped, and so are lines of any other form before the first
    entry.

    The lines of an entry follow one another and carry its number, which
    counts from 1 and grows from one entry to the next. Each entry is read
    strictly and, when its text is not sound, refused alone while the
    others are still read:
    - its number is 0 or beyond 32 bits, its lines are not all together,
      or it is out of order (of the entries, the longest series whose
      numbers grow is read, and only it);
    - it gives a key twice, or the keys the directory knows out of their
      order (TYPE, CIVILITY, FIRST_NAME, SURNAME, SUFFIX, ALIAS, BANNER,
      ADDRESS1, FUNCTION, DIVISION, FOR, PUB_KEY_CERT): a value that held a
      line break would have spilt into another field;
    - a line of any other form comes among or after its lines (the rest of
      such a value);
    - its BANNER is not empty and is no banner of 16 bytes
      (directoryBannerBytes).
    handleRecord gets every entry read, in text order; a std::exception it
    throws refuses that entry alone. Never throws otherwise.
*/
void readDirectoryRecords(const std::string& text, const std::function<void(const DirectoryRecord&)>& handleRecord);

/**
    The 16 bytes of a directory banner text (hexadecimal digits in pairs,
    an optional 0x and separators allowed); nothing for a text of any other
    form or length.
*/
std::optional<std::string> directoryBannerBytes(const std::string& text);
} // namespace kvservice
