#include "model/items/TagPatternMatch.h"

#include "model/base/RegexCache.h"

#include <unordered_map>

namespace kvdoc
{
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
