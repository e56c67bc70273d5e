#include "app/control/AcceptanceLedger.h"

#include "app/control/WideText.h"

#include <algorithm>

namespace
{
const int longestName = 64;
} // namespace

AcceptanceLedger::AcceptanceLedger(juce::File ledgerFile) : file(std::move(ledgerFile))
{
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    for (const auto& line : lines)
    {
        // A line read back is data: only a holder and a document name of the expected form are kept.
        const auto holder = line.upToFirstOccurrenceOf("\t", false, false);
        const auto uid = line.fromFirstOccurrenceOf("\t", false, false);
        if (holder.isNotEmpty() && !holder.containsAnyOf("\t\r\n") && isDocumentName(uid))
            entries.emplace_back(holder, uid);
    }
}

bool AcceptanceLedger::isDocumentName(const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= longestName && text != "." && text != ".." &&
           text.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-");
}

bool AcceptanceLedger::accepted(const std::u16string& holder, const juce::String& uid)
{
    if (!isDocumentName(uid))
        return true;
    std::lock_guard<std::mutex> guard(mutex);
    const std::pair<juce::String, juce::String> entry(widetext::toJuce(holder), uid.toUpperCase());
    if (std::find(entries.begin(), entries.end(), entry) != entries.end())
        return true;
    entries.push_back(entry);
    if (save())
        return true;
    // Kept in memory only, the entry would promise a fetch that a restart forgets.
    entries.pop_back();
    return false;
}

void AcceptanceLedger::settled(const std::u16string& holder, const juce::String& uid)
{
    std::lock_guard<std::mutex> guard(mutex);
    const std::pair<juce::String, juce::String> entry(widetext::toJuce(holder), uid.toUpperCase());
    const auto found = std::find(entries.begin(), entries.end(), entry);
    if (found == entries.end())
        return;
    entries.erase(found);
    save();
}

std::vector<juce::String> AcceptanceLedger::outstanding(const std::u16string& holder) const
{
    std::lock_guard<std::mutex> guard(mutex);
    const auto id = widetext::toJuce(holder);
    std::vector<juce::String> list;
    for (const auto& [entryHolder, uid] : entries)
        if (entryHolder == id)
            list.push_back(uid);
    return list;
}

bool AcceptanceLedger::holds(const std::u16string& holder, const juce::String& uid) const
{
    const auto list = outstanding(holder);
    return std::find(list.begin(), list.end(), uid.toUpperCase()) != list.end();
}

bool AcceptanceLedger::mayHaveLeft(const std::u16string& holder, const juce::String& uid) const
{
    return !isDocumentName(uid) || holds(holder, uid);
}

bool AcceptanceLedger::save() const
{
    if (entries.empty())
        return file.deleteFile();
    juce::String text;
    for (const auto& [holder, uid] : entries)
        text << holder << "\t" << uid << "\n";
    // Written to a temporary beside it and moved in place: a crash leaves the old list or the new one.
    return file.replaceWithText(text, false, false, "\n");
}
