#include "model/items/TagPatternMatch.h"

#include "model/base/RegexCache.h"

#include <unordered_map>

namespace kvdoc
{
namespace
{
bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

// "\d+" at pattern[at]; plain character tests, as this runs for every numbered tag written.
bool startsDigitRun(const std::string& pattern, std::size_t at)
{
    return pattern[at] == '\\' && at + 2 < pattern.size() && pattern[at + 1] == 'd' && pattern[at + 2] == '+';
}

constexpr std::size_t digitRunLength = 3;

bool isDigitRunPattern(const std::string& pattern)
{
    for (std::size_t at = 0; at < pattern.size();)
    {
        if (isTagCharacter(pattern[at]))
        {
            ++at;
        }
        else if (startsDigitRun(pattern, at))
        {
            at += digitRunLength;
        }
        else
        {
            return false;
        }
    }
    return true;
}

// Backtracks over each digit run as the regex would, so a run followed by
// a literal digit still gives the same answer.
bool fitsFrom(const std::string& text, std::size_t textAt, const std::string& pattern, std::size_t patternAt)
{
    while (patternAt < pattern.size())
    {
        if (pattern[patternAt] == '\\')
        {
            std::size_t runEnd = textAt;
            while (runEnd < text.size() && isDigit(text[runEnd]))
            {
                ++runEnd;
            }
            for (std::size_t end = runEnd; end > textAt; --end)
            {
                if (fitsFrom(text, end, pattern, patternAt + digitRunLength))
                {
                    return true;
                }
            }
            return false;
        }
        if (textAt == text.size() || text[textAt] != pattern[patternAt])
        {
            return false;
        }
        ++textAt;
        ++patternAt;
    }
    return textAt == text.size();
}
} // namespace

std::optional<bool> fitsDigitRunPattern(const std::string& text, const std::string& pattern)
{
    if (!isDigitRunPattern(pattern))
    {
        return std::nullopt;
    }
    return fitsFrom(text, 0, pattern, 0);
}

TagPattern::TagPattern(const std::string& pattern) : text(&pattern), kind(Kind::regex)
{
    bool plain = true;
    for (const char character : pattern)
    {
        plain = plain && isTagCharacter(character);
    }
    if (plain)
    {
        kind = Kind::plain;
    }
    else if (isDigitRunPattern(pattern))
    {
        kind = Kind::digitRuns;
    }
}

bool TagPattern::fits(const std::string& tag) const
{
    switch (kind)
    {
    case Kind::plain:
        return tag == *text;
    case Kind::digitRuns:
        return fitsFrom(tag, 0, *text, 0);
    default:
        return matchesWholeText(tag, cachedPattern(*text));
    }
}

const boost::xpressive::sregex& cachedPattern(const std::string& pattern)
{
    // Patterns are program constants, so this index stays small.
    thread_local std::unordered_map<std::string, const boost::xpressive::sregex*> index;
    auto found = index.find(pattern);
    if (found == index.end())
    {
        found = index.emplace(pattern, &kvutils::compiledRegex(pattern)).first;
    }
    return *found->second;
}

bool matchesWholeText(const std::string& text, const boost::xpressive::sregex& regex)
{
    // Building match state is what a match costs most; one per thread is reused.
    thread_local boost::xpressive::smatch results;
    return boost::xpressive::regex_match(text, results, regex);
}
} // namespace kvdoc
