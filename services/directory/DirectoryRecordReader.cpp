// The portal's directory text, read strictly, one entry at a time.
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

/** The keys the directory writes, in the order it writes them within an entry. */
const char* const knownKeys[] = { "TYPE",   "CIVILITY", "FIRST_NAME", "SURNAME",  "SUFFIX", "ALIAS",
                                  "BANNER", "ADDRESS1", "FUNCTION",   "DIVISION", "FOR",    "PUB_KEY_CERT" };

/** The place of a key in that order; -1 for a key the directory does not write. */
int rankOf(const std::string& key)
{
    const auto found = std::find(std::begin(knownKeys), std::end(knownKeys), key);
    return found == std::end(knownKeys) ? -1 : int(found - std::begin(knownKeys));
}

/** No entry number: 0, or beyond 32 bits. */
constexpr std::int64_t noNumber = -1;

std::int64_t entryNumberOf(const std::string& digits)
{
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos || digits.size() - first > 10)
        return noNumber;
    const std::int64_t number = std::stoll(digits.substr(first));
    return number > std::numeric_limits<std::int32_t>::max() ? noNumber : number;
}

/** Lines that follow one another with the same number. */
struct Run
{
    std::int64_t number = noNumber;
    DirectoryRecord record;
    bool sound = true;
    int lastRank = -1;

    void add(const std::string& key, const std::string& value)
    {
        for (const auto& field : record.fields)
            sound = sound && field.first != key;
        const int rank = rankOf(key);
        if (rank >= 0)
        {
            sound = sound && rank > lastRank;
            lastRank = std::max(rank, lastRank);
        }
        record.fields.emplace_back(key, value);
    }

    bool bannerSound() const
    {
        for (const auto& field : record.fields)
            if (field.first == "BANNER" && !field.second.empty() && !directoryBannerBytes(field.second).has_value())
                return false;
        return true;
    }
};

/**
    Refuses the runs whose number is no entry's, comes in more than one run, or is out of order: of the
    other runs, only the longest series of growing numbers stays (of two as long, the one that ends lower).
*/
void refuseMisnumbered(std::vector<Run>& runs)
{
    std::map<std::int64_t, int> runsOfNumber;
    for (const Run& run : runs)
        ++runsOfNumber[run.number];
    std::vector<std::size_t> candidates;
    for (std::size_t index = 0; index < runs.size(); ++index)
    {
        Run& run = runs[index];
        if (run.number == noNumber || runsOfNumber[run.number] > 1)
            run.sound = false;
        else if (run.sound)
            candidates.push_back(index);
    }

    // Longest growing series: ends[k] is the run that ends the lowest series of k + 1 runs found so far.
    std::vector<std::size_t> ends;
    std::vector<std::size_t> previous(runs.size(), runs.size());
    for (const std::size_t index : candidates)
    {
        const auto place =
            std::lower_bound(ends.begin(), ends.end(), runs[index].number,
                             [&](std::size_t end, std::int64_t number) { return runs[end].number < number; });
        if (place != ends.begin())
            previous[index] = *(place - 1);
        if (place == ends.end())
            ends.push_back(index);
        else
            *place = index;
    }
    std::vector<bool> kept(runs.size(), false);
    for (std::size_t index = ends.empty() ? runs.size() : ends.back(); index < runs.size(); index = previous[index])
        kept[index] = true;
    for (std::size_t index = 0; index < runs.size(); ++index)
        runs[index].sound = runs[index].sound && kept[index];
}
} // namespace

void readDirectoryRecords(const std::string& text, const std::function<void(const DirectoryRecord&)>& handleRecord)
{
    const boost::xpressive::sregex& lineExpression = kvutils::compiledRegex(linePattern);
    std::vector<Run> runs;
    std::string line;
    boost::xpressive::smatch match;
    for (int position = kvutils::getLine(text, 0, line); position >= 0;
         position = kvutils::getLine(text, static_cast<unsigned>(position), line))
    {
        if (line.empty() || line.front() == '#')
            continue;
        if (!boost::xpressive::regex_match(line, match, lineExpression))
        {
            // The rest of a value that held a line break: the entry it belongs to cannot be told whole.
            if (!runs.empty())
                runs.back().sound = false;
            continue;
        }
        const std::int64_t number = entryNumberOf(match[1].str());
        if (runs.empty() || runs.back().number != number)
        {
            runs.emplace_back();
            runs.back().number = number;
        }
        runs.back().add(match[2].str(), match[3].str());
    }

    for (Run& run : runs)
        run.sound = run.sound && run.bannerSound();
    refuseMisnumbered(runs);
    for (Run& run : runs)
    {
        if (!run.sound)
            continue;
        run.record.number = static_cast<std::int32_t>(run.number);
        try
        {
            handleRecord(run.record);
        }
        catch (const std::exception&)
        {
            // This entry's values cannot be read; the others can.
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
