#include "services/stores/StoreListing.h"

#include "model/base/GeoDateTime.h"
#include "model/base/RegexCache.h"
#include "model/base/TextHelpers.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kvservice
{
namespace
{
const char* const listingLinePattern = "^([^,]+),([^,]+),([^,]+)$";

std::uint32_t readSize(const std::string& field)
{
    // Read as strtoul reads: leading blanks skipped, digits up to the first other character;
    // a negative number wraps beyond 32 bits and is refused with the large ones.
    unsigned long long value = 0;
    try
    {
        value = std::stoull(field, nullptr, 10);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("invalid stoul argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stoul argument out of range");
    }
    if (value > std::numeric_limits<std::uint32_t>::max())
        throw std::out_of_range("stoul argument out of range");
    return static_cast<std::uint32_t>(value);
}

/** Text: no NUL byte, and UTF-8 throughout. */
bool isText(const std::string& listing)
{
    if (listing.find('\0') != std::string::npos)
        return false;
    try
    {
        kvutils::wstring_convert().from_bytes(listing);
        return true;
    }
    catch (const std::range_error&)
    {
        return false;
    }
}

kvutils::GeoDateTime readDate(const std::string& field)
{
    kvutils::GeoDateTime date;
    date.parseIso(field);
    // The listing's clock is kept as written: drop the offset before bringing the fields into range.
    date.tzOffsetMinutes = 0;
    date.normalize();
    return date;
}
} // namespace

void readStoreListing(std::vector<kvinterfaces::FileProperties>& entries, const std::string& listing)
{
    entries.clear();
    // Bytes that are no text must not read as an empty store; a line that is no entry is only skipped.
    if (!isText(listing))
        throw kvdoc::keCommunicationError(508, "bad server response: '%s'",
                                          "not a store listing: the reply is no text");
    const auto& pattern = kvutils::compiledRegex(listingLinePattern);
    std::string line;
    int position = 0;
    while ((position = kvutils::getLine(listing, static_cast<unsigned>(position), line)) >= 0)
    {
        if (line.empty() || line[0] == '#')
            continue;
        boost::xpressive::smatch fields;
        if (!boost::xpressive::regex_match(line, fields, pattern))
            continue;

        kvinterfaces::FileProperties entry;
        entry.setName(kvutils::wstring_convert().from_bytes(fields[1].str()));
        entry.setSize(readSize(fields[2].str()));
        entry.setDate(readDate(fields[3].str()));
        entries.push_back(entry);
    }
}
} // namespace kvservice
