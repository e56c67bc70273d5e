/*
 * Scans directory text line by line with a cached compiled pattern, chosen by keysWithHash, and
 * hands each matching line's number, key and value to the handler.
 */
#include "services/directory/DirectoryLineReader.h"

#include "model/base/RegexCache.h"
#include "model/base/TextHelpers.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

namespace kvservice
{
namespace
{
const char* const linePattern = "^(\\d+)\\.([a-zA-Z0-9_]+)\\s*(?:=|:)\\s*(.*?)\\s*$";
const char* const linePatternWithHash = "^(\\d+)\\.([a-zA-Z0-9#_]+)\\s*(?:=|:)\\s*(.*?)\\s*$";
} // namespace

void readDirectoryLines(
    const std::string& text, bool keysWithHash,
    const std::function<void(std::int32_t number, const std::string& key, const std::string& value)>& handleLine)
{
    const boost::xpressive::sregex& lineExpression =
        kvutils::compiledRegex(keysWithHash ? linePatternWithHash : linePattern);
    std::string line;
    boost::xpressive::smatch match;
    for (int position = kvutils::getLine(text, 0, line); position >= 0;
         position = kvutils::getLine(text, static_cast<unsigned>(position), line))
    {
        // The lazy value group before the trailing blanks trims the value: "3.NAME = Ann  " gives
        // 3, "NAME" and "Ann".
        if (line.empty() || line.front() == '#' || !boost::xpressive::regex_match(line, match, lineExpression))
            continue;
        // stoi throws std::out_of_range for a number beyond int.
        handleLine(std::stoi(match[1].str()), match[2].str(), match[3].str());
    }
}
} // namespace kvservice
