#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kvservice
{
/**
    The one reader of the portal's directory text, for the directory
    service and the explorer alike: lines "N.KEY=value" or "N.KEY: value"
    (blanks around the separator and the value allowed; keys of letters,
    digits and '_', and '#' too when keysWithHash is set: the directory
    service admits it, the explorer does not), each handed over in text
    order with its number,
    key and value (UTF-8 bytes as written). Empty lines, lines starting
    with '#' and lines of any other form are skipped. A number beyond 32
    bits throws std::out_of_range; what the handler throws ends the
    reading.
*/
void readDirectoryLines(
    const std::string& text, bool keysWithHash,
    const std::function<void(std::int32_t number, const std::string& key, const std::string& value)>& handleLine);
} // namespace kvservice
