#pragma once

#include "services/values/FileProperties.h"

#include <string>
#include <vector>

namespace kvservice
{
/**
    Reads a portal store listing into entries, in listing order: one line
    "name,size,date" per document (LF-separated, CR dropped); empty lines
    and '#' comment lines are skipped, and so is any other line that is not
    exactly three non-empty comma-free fields. A reply that is no text (a
    NUL byte, or bytes that are not UTF-8) is no listing:
    kvdoc::keCommunicationError 508 "bad server response: '%s'".

    The name is UTF-8; the size is read like strtoul (leading blanks, up to
    the first non-digit) and must fit 32 bits; the date is ISO 8601 with an
    optional offset, whose fields are kept as written (range-normalised) and
    whose offset is dropped; a date in any other form gives the null date.

    A size that is no number throws std::invalid_argument, one beyond 32
    bits std::out_of_range. entries is emptied first.
*/
void readStoreListing(std::vector<kvinterfaces::FileProperties>& entries, const std::string& listing);
} // namespace kvservice
