#include "app/followup/RegistrationLedger.h"

#include <utility>

void RegistrationLedger::sent(const juce::String& path, std::shared_ptr<const std::string> sealed,
                              const juce::String& name)
{
    std::lock_guard<std::mutex> guard(mutex);
    auto& entry = entries[path];
    entry.path = path;
    entry.notSent = false;
    if (sealed != nullptr)
        entry.sealed = std::move(sealed);
    if (name.isNotEmpty())
        entry.name = name;
}

void RegistrationLedger::notSent(const juce::String& path)
{
    std::lock_guard<std::mutex> guard(mutex);
    auto& entry = entries[path];
    entry.path = path;
    // A registration already returned stays: the portal had the document before.
    entry.notSent = entry.registered.empty();
}

void RegistrationLedger::held(const juce::String& path, const std::string& registered)
{
    std::lock_guard<std::mutex> guard(mutex);
    auto& entry = entries[path];
    entry.path = path;
    entry.registered = registered;
    entry.notSent = false;
}

void RegistrationLedger::settled(const juce::String& path)
{
    std::lock_guard<std::mutex> guard(mutex);
    entries.erase(path);
}

std::optional<RegistrationLedger::Entry> RegistrationLedger::entryOf(const juce::String& path) const
{
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = entries.find(path);
    if (found == entries.end())
        return std::nullopt;
    return found->second;
}

std::vector<RegistrationLedger::Entry> RegistrationLedger::outstanding() const
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<Entry> list;
    for (const auto& [path, entry] : entries)
        list.push_back(entry);
    return list;
}
