// The portal's directory text, read as one verdict: every entry, or none when a value may have spilt.
#include "services/directory/DirectoryRecordReader.h"

#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/RegexCache.h"
#include "model/base/TextHelpers.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <map>

namespace kvservice
{
namespace
{
const char* const linePattern = "^(\\d+)\\.([a-zA-Z0-9#_]+)\\s*(?:=|:)\\s*(.*?)\\s*$";

/** The line's entry number; throws std::out_of_range beyond signed 32 bits. */
std::int32_t entryNumberOf(const std::string& digits)
{
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    if (digits.size() - first > 10 || std::stoll(digits.substr(first)) > std::numeric_limits<std::int32_t>::max())
        throw std::out_of_range("directory entry number beyond 32 bits: " + digits.substr(first, 20));
    return static_cast<std::int32_t>(std::stoll(digits.substr(first)));
}

/**
    Whether a line numbered number, which does not grow over the entry being read (the last of entries), shows
    a spill: its number is an earlier entry's, or lies above the previous entry's.
*/
bool showsSpill(const std::vector<DirectoryRecord>& entries, std::int32_t number)
{
    if (entries.size() < 2 || number >= entries.back().number)
        return false;
    if (number >= entries[entries.size() - 2].number)
        return true;
    // The entries' numbers grow.
    const auto earlier =
        std::lower_bound(entries.begin(), entries.end() - 1, number,
                         [](const DirectoryRecord& entry, std::int32_t wanted) { return entry.number < wanted; });
    return earlier != entries.end() - 1 && earlier->number == number;
}

bool isCertificateLetter(char character)
{
    return std::isalnum(static_cast<unsigned char>(character)) || character == '+' || character == '/' ||
           character == '=';
}

/** Whether the entry's banner is none or one of 16 bytes, and its certificate none or base64 text. */
bool entrySound(const DirectoryRecord& record)
{
    for (const auto& [key, value] : record.fields)
    {
        if (key == "BANNER" && !value.empty() && !directoryBannerBytes(value).has_value())
            return false;
        if (key == "PUB_KEY_CERT" && !std::all_of(value.begin(), value.end(), isCertificateLetter))
            return false;
    }
    return true;
}
} // namespace

DirectorySpill::DirectorySpill() : std::runtime_error("the portal's directory could not be read soundly") {}

void readDirectoryRecords(const std::string& text, const std::function<void(const DirectoryRecord&)>& handleRecord)
{
    const boost::xpressive::sregex& lineExpression = kvutils::compiledRegex(linePattern);
    std::vector<DirectoryRecord> entries;
    // Where each key of the entry being read stands in its fields.
    std::map<std::string, std::size_t> keyPlaces;
    std::string line;
    boost::xpressive::smatch match;
    for (int position = kvutils::getLine(text, 0, line); position >= 0;
         position = kvutils::getLine(text, static_cast<unsigned>(position), line))
    {
        if (line.empty() || line.front() == '#' || !boost::xpressive::regex_match(line, match, lineExpression))
            continue;
        const std::int32_t number = entryNumberOf(match[1].str());
        if (entries.empty() || number > entries.back().number)
        {
            entries.emplace_back();
            entries.back().number = std::max<std::int32_t>(number, 1);
            keyPlaces.clear();
        }
        else if (showsSpill(entries, number))
            throw DirectorySpill();
        auto& fields = entries.back().fields;
        const auto [place, added] = keyPlaces.emplace(match[2].str(), fields.size());
        if (added)
            fields.emplace_back(place->first, match[3].str());
        else
            fields[place->second].second = match[3].str();
    }

    // An entry left out would leave its person to whichever entry names that banner next: all of them, or none.
    if (!std::all_of(entries.begin(), entries.end(), entrySound))
        throw DirectorySpill();
    for (const DirectoryRecord& entry : entries)
    {
        try
        {
            handleRecord(entry);
        }
        catch (const std::exception&)
        {
            throw DirectorySpill();
        }
    }
}

std::optional<std::string> directoryBannerBytes(const std::string& text)
{
    try
    {
        // Every digit counts: a digit left over from the pairs is a banner text of another length too.
        std::size_t digits = std::size_t(
            std::count_if(text.begin(), text.end(),
                          [](char character) { return std::isxdigit(static_cast<unsigned char>(character)); }));
        const auto start = text.find_first_not_of(" \t\r\n");
        if (start != std::string::npos && (text.compare(start, 2, "0x") == 0 || text.compare(start, 2, "0X") == 0))
            --digits;
        std::string bytes = kvutils::parseHexString(text);
        if (digits != 2 * kvutils::Banner::byteCount || bytes.size() != kvutils::Banner::byteCount)
            return std::nullopt;
        return bytes;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}
} // namespace kvservice
