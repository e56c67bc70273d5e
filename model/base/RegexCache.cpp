#include "model/base/RegexCache.h"

#include <map>
#include <memory>
#include <mutex>

namespace kvutils
{
namespace
{
std::mutex cacheMutex;

std::map<std::string, std::unique_ptr<const boost::xpressive::sregex>>& cache()
{
    static auto* compiled = new std::map<std::string, std::unique_ptr<const boost::xpressive::sregex>>();
    return *compiled;
}
} // namespace

const boost::xpressive::sregex& compiledRegex(const std::string& pattern)
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto& entries = cache();
    auto found = entries.find(pattern);
    if (found == entries.end())
    {
        auto regex = std::make_unique<const boost::xpressive::sregex>(boost::xpressive::sregex::compile(pattern));
        found = entries.emplace(pattern, std::move(regex)).first;
    }
    return *found->second;
}

bool matchesWhole(const std::string& text, const std::string& pattern)
{
    return boost::xpressive::regex_match(text, compiledRegex(pattern));
}

bool searchIn(const std::string& text, const std::string& pattern)
{
    return boost::xpressive::regex_search(text, compiledRegex(pattern));
}
} // namespace kvutils
