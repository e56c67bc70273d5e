#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

/**
    The incoming documents the holder accepted whose copy is not in the
    holder's folder yet: the accept may be on its way, its reply given up,
    the fetch cancelled or failed, or the program ended before the write.
    The portal keeps an accepted copy in the holder's available store, so
    each entry is fetched at the next chance and leaves once its copy is
    written. Kept in a file, so that a restart or a crash loses none. Any
    thread.
*/
class AcceptanceLedger
{
public:
    /** The ledger kept in file (read now; missing or unreadable lines count as none). */
    explicit AcceptanceLedger(juce::File file);

    /** The holder's accept of the document uid may reach the portal. */
    void accepted(const std::u16string& holder, const juce::String& uid);
    /** The document's copy is in the holder's folder, or the portal holds it for the holder no more. */
    void settled(const std::u16string& holder, const juce::String& uid);
    /** The holder's entries, in the order they came. */
    std::vector<juce::String> outstanding(const std::u16string& holder) const;
    bool holds(const std::u16string& holder, const juce::String& uid) const;

    /** Whether text may name a document in the ledger and in a portal path: letters, digits, '.', '-', '_'. */
    static bool isDocumentName(const juce::String& text);

private:
    void save() const;

    const juce::File file;
    mutable std::mutex mutex;
    /** Holder's user id (UTF-8) and document uid. */
    std::vector<std::pair<juce::String, juce::String>> entries;
};
