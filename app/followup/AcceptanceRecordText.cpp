/*
 * Reads and writes the acceptance record as tab-separated lines. read splits the text into lines
 * and each line into fields: a two-field line is an entry, and lines of three, four or six fields
 * are holds, refusal counts and namings. Those extra lines are kept only when they match an entry,
 * and only the last one for each entry survives. write produces the same line forms, entries
 * first. The UTF-8 and control-character checks keep any field free of tabs and line breaks, so a
 * value read back cannot split its line.
 */
#include "app/followup/AcceptanceRecordText.h"

#include <algorithm>

namespace acceptancerecord
{
namespace
{
char recordAsciiUpper(char c)
{
    // Only ASCII letters are folded. Every byte of a multi-byte UTF-8 sequence is 0x80 or above
    // and stays as it is, so sameName ignores case only for ASCII.
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

/**
    The length of the well-formed UTF-8 sequence at index (no overlong form, no surrogate, nothing past
    U+10FFFF), its value in value; 0 when none begins there.
*/
std::size_t recordUtf8Sequence(const std::string& text, std::size_t index, char32_t& value)
{
    // The caller keeps index below text.size(), so this read and the subtraction below cannot go
    // out of range.
    const auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80)
    {
        value = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t least = 0;
    // For example, the bytes 0xC3 0xA9 give length 2 and value 0x03, then (0x03 << 6) | 0x29 =
    // 0xE9. A lone continuation byte (0x80 to 0xBF) or a lead byte of 0xF8 and above returns 0.
    if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    // A sequence cut short by the end of the text is rejected rather than read past the end.
    if (text.size() - index < length)
        return 0;
    for (std::size_t next = 1; next < length; ++next)
    {
        const auto byte = static_cast<unsigned char>(text[index + next]);
        if ((byte & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte & 0x3F);
    }
    // least rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80, so it returns 0.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

bool isRecordControl(char32_t value)
{
    // Tab, CR and LF are C0 controls, so any field holding them fails the checks that use this.
    return value < 0x20 || value == 0x7F || (value >= 0x80 && value < 0xA0);
}

/** Well-formed UTF-8 without control characters. */
bool isPlainRecordUtf8(const std::string& text)
{
    std::size_t index = 0;
    while (index < text.size())
    {
        char32_t value = 0;
        const auto length = recordUtf8Sequence(text, index, value);
        if (length == 0 || isRecordControl(value))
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
    // Dots are allowed, but "." and ".." alone are refused.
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
    // Space, controls, DEL and every byte of 0x80 and above fail this test, whether char is signed
    // or unsigned.
    return !text.empty() && text.size() <= longestKey &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

bool isNamingWords(const std::string& text)
{
    // Unlike a holder id, an empty string passes.
    return text.size() <= longestWords && isPlainRecordUtf8(text);
}

std::string namingWords(const std::string& text)
{
    std::string words;
    std::size_t index = 0;
    while (index < text.size())
    {
        char32_t value = 0;
        auto length = recordUtf8Sequence(text, index, value);
        // A byte that starts no valid sequence becomes "?" and exactly one byte is skipped.
        std::string piece = length == 0 ? std::string("?") : text.substr(index, length);
        if (length == 0)
            length = 1;
        else if (isRecordControl(value))
            piece = " ";
        // The loop stops before a piece that would overflow, so a multi-byte character is never
        // split. With 119 bytes kept, a 2-byte character ends the loop at 119.
        if (words.size() + piece.size() > longestWords)
            break;
        words += piece;
        index += length;
    }
    return words;
}

namespace
{
bool sameRecordEntry(const Entry& one, const Entry& other)
{
    return one.holder == other.holder && sameName(one.name, other.name);
}

std::vector<std::string> recordFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;)
    {
        const auto tab = line.find('\t', start);
        // Each tab starts a field, so "a\t\tb" gives three fields with an empty middle one, and a
        // line with no tab gives one field.
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

/** "1" to mostRefusedStarts in decimal, without a leading zero; 0 for anything else. */
int recordStarts(const std::string& text)
{
    // With at most two digits and no leading zero, std::stoi cannot throw. "0", "07" and "100" all
    // give 0.
    if (text.empty() || text.size() > 2 || text[0] == '0' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int starts = std::stoi(text);
    return starts <= mostRefusedStarts ? starts : 0;
}

/**
    Each line about an entry that the record holds, named as the entry is, once for each entry (the last line
    in the text); a line about no entry is none.
*/
template <typename About>
std::vector<About> aboutRecordEntries(std::vector<About> lines, const std::vector<Entry>& entries)
{
    std::vector<About> kept;
    // kept holds lines in the order their entry first appears; a later line replaces the earlier
    // one in place.
    for (auto& line : lines)
    {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&line](const Entry& known) { return sameRecordEntry(known, line.entry); });
        if (entry == entries.end())
            continue;
        // Taking the stored entry copies its exact spelling of the name, so the == operators and
        // write match the entry line.
        line.entry = *entry;
        const auto known = std::find_if(
            kept.begin(), kept.end(), [&line](const About& other) { return sameRecordEntry(other.entry, line.entry); });
        if (known != kept.end())
            *known = std::move(line);
        else
            kept.push_back(std::move(line));
    }
    return kept;
}
} // namespace

ReadBack read(const std::string& text)
{
    ReadBack readBack;
    // A text over the cap yields no entries at all, not a truncated list.
    if (text.size() > largestBytes)
    {
        readBack.withinCaps = false;
        return readBack;
    }
    std::vector<Hold> holdLines;
    std::vector<Refusals> refusalLines;
    std::vector<Naming> namingLines;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        // Once end is text.size(), start passes the size and the loop ends, so a trailing newline
        // makes no empty line.
        start = end + 1;
        // This accepts CRLF line endings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto fields = recordFields(line);
        if (fields.size() < 2 || !isHolderId(fields[0]) || !isDocumentName(fields[1]))
            continue;
        Entry entry { fields[0], fields[1] };
        // A line whose extra fields fail their checks falls through every branch, and the size
        // test below then drops it.
        if (fields.size() == 3 && isHoldKey(fields[2]))
            holdLines.push_back({ entry, fields[2] });
        else if (fields.size() == 4 && fields[2] == "refused" && recordStarts(fields[3]) > 0)
            refusalLines.push_back({ entry, recordStarts(fields[3]) });
        else if (fields.size() == 6 && fields[2] == "named" && isNamingWords(fields[3]) && isNamingWords(fields[4]) &&
                 isNamingWords(fields[5]))
            namingLines.push_back({ entry, fields[3], fields[4], fields[5] });
        // Only a two-field line counts as an entry, even when a hold or refusal line appears
        // before it.
        if (fields.size() != 2)
            continue;
        const bool known = std::any_of(readBack.entries.begin(), readBack.entries.end(),
                                       [&entry](const Entry& kept) { return sameRecordEntry(kept, entry); });
        if (known)
            continue;
        // A distinct entry beyond mostEntries empties the whole record and sets full; duplicates
        // do not count toward the cap.
        if (readBack.entries.size() == mostEntries)
        {
            readBack.withinCaps = false;
            readBack.full = true;
            readBack.entries.clear();
            return readBack;
        }
        readBack.entries.push_back(std::move(entry));
    }
    // The filtering runs after every line is read, so an extra line may come before its entry in
    // the text.
    readBack.holds = aboutRecordEntries(std::move(holdLines), readBack.entries);
    readBack.refusals = aboutRecordEntries(std::move(refusalLines), readBack.entries);
    readBack.namings = aboutRecordEntries(std::move(namingLines), readBack.entries);
    return readBack;
}

std::string write(const std::vector<Entry>& entries)
{
    return write(entries, {});
}

std::string write(const std::vector<Entry>& entries, const std::vector<Hold>& holds)
{
    ReadBack record;
    record.entries = entries;
    record.holds = holds;
    return write(record);
}

std::string write(const ReadBack& record)
{
    std::string text;
    // Appends the holder, a tab and the name, then returns text so each caller can append the rest
    // of its line.
    const auto about = [&text](const Entry& entry) -> std::string& { return text += entry.holder + '\t' + entry.name; };
    for (const auto& entry : record.entries)
        about(entry) += '\n';
    for (const auto& hold : record.holds)
        about(hold.entry) += '\t' + hold.key + '\n';
    for (const auto& refusal : record.refusals)
        about(refusal.entry) += "\trefused\t" + std::to_string(refusal.starts) + '\n';
    for (const auto& naming : record.namings)
        about(naming.entry) += "\tnamed\t" + naming.reference + '\t' + naming.subject + '\t' + naming.sender + '\n';
    return text;
}
} // namespace acceptancerecord
