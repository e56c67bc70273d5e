#include "app/control/RegistrationLedger.h"

void RegistrationLedger::sent(const juce::String& path)
{
    std::lock_guard<std::mutex> guard(mutex);
    entries[path];
}

void RegistrationLedger::held(const juce::String& path, const std::string& registered)
{
    std::lock_guard<std::mutex> guard(mutex);
    entries[path] = registered;
}

void RegistrationLedger::settled(const juce::String& path)
{
    std::lock_guard<std::mutex> guard(mutex);
    entries.erase(path);
}

std::vector<RegistrationLedger::Entry> RegistrationLedger::outstanding() const
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<Entry> list;
    for (const auto& [path, registered] : entries)
        list.push_back({ path, registered });
    return list;
}
