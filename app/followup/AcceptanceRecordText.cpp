#include "app/followup/AcceptanceRecordText.h"

#include <algorithm>

namespace acceptancerecord
{
namespace
{
char recordAsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

/** Well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF) without control characters. */
bool isPlainRecordUtf8(const std::string& text)
{
    std::size_t index = 0;
    while (index < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[index]);
        if (lead < 0x80)
        {
            if (lead < 0x20 || lead == 0x7F)
                return false;
            ++index;
            continue;
        }
        std::size_t length = 0;
        char32_t value = 0;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0)
            length = 2, value = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, value = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, value = lead & 0x07, least = 0x10000;
        else
            return false;
        if (text.size() - index < length)
            return false;
        for (std::size_t next = 1; next < length; ++next)
        {
            const auto byte = static_cast<unsigned char>(text[index + next]);
            if ((byte & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (byte & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
            (value >= 0x80 && value < 0xA0))
            return false;
        index += length;
    }
    return true;
}
} // namespace

bool isDocumentName(const std::string& text)
{
    const auto allowed = [](char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    };
    return !text.empty() && text.size() <= longestName && text != "." && text != ".." &&
           std::all_of(text.begin(), text.end(), allowed);
}

bool isHolderId(const std::string& text)
{
    return !text.empty() && isPlainRecordUtf8(text);
}

bool sameName(const std::string& one, const std::string& other)
{
    return one.size() == other.size() &&
           std::equal(one.begin(), one.end(), other.begin(),
                      [](char a, char b) { return recordAsciiUpper(a) == recordAsciiUpper(b); });
}

bool isHoldKey(const std::string& text)
{
    return !text.empty() && text.size() <= longestKey &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

namespace
{
bool sameRecordEntry(const Entry& one, const Entry& other)
{
    return one.holder == other.holder && sameName(one.name, other.name);
}
} // namespace

ReadBack read(const std::string& text)
{
    ReadBack readBack;
    if (text.size() > largestBytes)
    {
        readBack.withinCaps = false;
        return readBack;
    }
    std::vector<Hold> holdLines;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        Entry entry { line.substr(0, tab), line.substr(tab + 1) };
        if (const auto second = entry.name.find('\t'); second != std::string::npos)
        {
            Hold hold { { entry.holder, entry.name.substr(0, second) }, entry.name.substr(second + 1) };
            if (isHolderId(hold.entry.holder) && isDocumentName(hold.entry.name) && isHoldKey(hold.key))
                holdLines.push_back(std::move(hold));
            continue;
        }
        if (!isHolderId(entry.holder) || !isDocumentName(entry.name))
            continue;
        const bool known = std::any_of(readBack.entries.begin(), readBack.entries.end(),
                                       [&entry](const Entry& kept)
                                       { return kept.holder == entry.holder && sameName(kept.name, entry.name); });
        if (known)
            continue;
        if (readBack.entries.size() == mostEntries)
        {
            readBack.withinCaps = false;
            readBack.full = true;
            readBack.entries.clear();
            return readBack;
        }
        readBack.entries.push_back(std::move(entry));
    }
    for (auto& hold : holdLines)
    {
        const auto entry = std::find_if(readBack.entries.begin(), readBack.entries.end(),
                                        [&hold](const Entry& kept) { return sameRecordEntry(kept, hold.entry); });
        if (entry == readBack.entries.end())
            continue;
        hold.entry = *entry;
        const auto known = std::find_if(readBack.holds.begin(), readBack.holds.end(),
                                        [&hold](const Hold& kept) { return sameRecordEntry(kept.entry, hold.entry); });
        if (known != readBack.holds.end())
            known->key = std::move(hold.key);
        else
            readBack.holds.push_back(std::move(hold));
    }
    return readBack;
}

std::string write(const std::vector<Entry>& entries)
{
    return write(entries, {});
}

std::string write(const std::vector<Entry>& entries, const std::vector<Hold>& holds)
{
    std::string text;
    for (const auto& entry : entries)
        text += entry.holder + '\t' + entry.name + '\n';
    for (const auto& hold : holds)
        text += hold.entry.holder + '\t' + hold.entry.name + '\t' + hold.key + '\n';
    return text;
}
} // namespace acceptancerecord
