#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kvservice
{
/** One entry of the portal's directory as its text writes it. */
struct DirectoryRecord
{
    /** The number its lines carry; 1 for a first entry whose lines are numbered 0 and 1. */
    std::int32_t number = 0;
    /**
        Key and value (UTF-8 bytes as written, without surrounding blanks),
        each key once, in the order the keys first came, with the last value
        given for it.
    */
    std::vector<std::pair<std::string, std::string>> fields;
};

/**
    The directory text cannot be read whole: it shows a value spilt over a
    line break where it could hide a genuine person, or an entry of it
    cannot be read. No entry of it can be trusted.
*/
class DirectorySpill : public std::runtime_error
{
public:
    DirectorySpill();
};

/**
    The one reader of the portal's directory text, for the person look-up,
    the published certificates and the explorer alike. The text is lines
    "N.KEY=value" or "N.KEY: value" (blanks around the separator and the
    value allowed; keys of letters, digits, '#' and '_'); every other line,
    wherever it comes, is skipped.

    The first entry counts as number 1, so lines numbered 0 and 1 at the
    start fill it. A line whose number is greater than the entry being read
    begins the next entry; a number that does not grow continues the entry
    being read, keys come in any order, and a key given again replaces the
    earlier value.

    The read is one verdict: handleRecord is called only once the whole
    text read soundly, with every entry in text order. Nothing is handled,
    and the read fails as a whole, when:
    - a number is beyond signed 32 bits: std::out_of_range;
    - once a second entry began, a line's number is lower than the entry
      being read and is an earlier entry's number, or lies between the
      previous entry's number and this one's: DirectorySpill. A genuine
      directory writes an entry's lines together; a line break spilt into a
      value can add lines of any number, and the entries after them would
      be read into the wrong person.
    - an entry cannot be read: its BANNER is not empty and is no banner of
      16 bytes (directoryBannerBytes), or its PUB_KEY_CERT holds a character
      no base64 text holds, checked before any entry is handled, or
      handleRecord throws a std::exception for it: DirectorySpill. An
      entry left out would leave its person to another entry that names the
      same banner; handleRecord may have been called for the entries before
      that one, which the caller then drops.
*/
void readDirectoryRecords(const std::string& text, const std::function<void(const DirectoryRecord&)>& handleRecord);

/**
    The 16 bytes of a directory banner text (hexadecimal digits in pairs,
    an optional 0x and separators allowed); nothing for a text of any other
    form or length.
*/
std::optional<std::string> directoryBannerBytes(const std::string& text);
} // namespace kvservice
