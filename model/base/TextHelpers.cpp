#include "model/base/TextHelpers.h"

#include "model/base/RegexCache.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cwctype>

namespace kvutils
{
std::u16string toLower(std::u16string& text)
{
    for (auto& unit : text)
    {
        const std::wint_t lower = std::towlower(static_cast<std::wint_t>(unit));
        if (lower <= 0xFFFF)
            unit = static_cast<char16_t>(lower);
    }
    return text;
}

std::string toLower(std::string& text)
{
    for (auto& character : text)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return text;
}

std::string format(const char* fmt, ...)
{
    char buffer[5000];
    va_list arguments;
    va_start(arguments, fmt);
    const int produced = std::vsnprintf(buffer, sizeof buffer, fmt, arguments);
    va_end(arguments);
    if (produced < 0)
        return {};
    // Longer output is cut to what the buffer holds.
    const std::size_t length = std::min<std::size_t>(std::size_t(produced), sizeof buffer - 1);
    return std::string(buffer, length);
}

std::string flattenForMessage(const std::string& text)
{
    std::string flat = text;
    for (auto& character : flat)
    {
        if (character == '\n')
            character = '~';
        else if (character == '\r')
            character = '?';
    }
    return flat;
}

int getLine(const std::string& text, unsigned pos, std::string& line)
{
    line.clear();
    if (pos >= text.size())
        return -1;
    std::size_t position = pos;
    while (position < text.size() && text[position] != '\n')
    {
        if (text[position] != '\r')
            line += text[position];
        ++position;
    }
    if (position < text.size())
        ++position; // past the LF
    return static_cast<int>(position);
}

void parseKeyValueText(std::map<std::string, std::string>& out, const std::string& text)
{
    out.clear();
    const auto& pattern = compiledRegex("^\\s*(#.*)$|^\\s*([a-zA-Z0-9_]+)\\s*(?:=|:)\\s*(.*?)\\s*$");
    std::string line;
    int position = 0;
    while ((position = getLine(text, unsigned(position), line)) >= 0)
    {
        boost::xpressive::smatch match;
        if (!boost::xpressive::regex_search(line, match, pattern))
            continue;
        if (match[1].matched)
            continue; // a comment
        out.emplace(match[2].str(), match[3].str());
    }
}
} // namespace kvutils
