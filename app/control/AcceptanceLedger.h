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

    /**
        The holder's accept of the document uid may reach the portal. False when the ledger's file could not be
        written: the entry is then not kept, and the accept must not leave. A uid that is not a document name is
        never kept, and gives true: there is nothing to write.
    */
    bool accepted(const std::u16string& holder, const juce::String& uid);
    /** The document's copy is in the holder's folder, or the portal holds it for the holder no more. */
    void settled(const std::u16string& holder, const juce::String& uid);
    /** The holder's entries, in the order they came. */
    std::vector<juce::String> outstanding(const std::u16string& holder) const;
    bool holds(const std::u16string& holder, const juce::String& uid) const;
    /** Whether an accept of uid may have reached the portal: it leaves only once held, unless never kept. */
    bool mayHaveLeft(const std::u16string& holder, const juce::String& uid) const;

    /** Whether text may name a document in the ledger and in a portal path: letters, digits, '.', '-', '_'. */
    static bool isDocumentName(const juce::String& text);

    /** The ledger's file, for a message that names it. */
    const juce::File& location() const { return file; }

private:
    /** False when the file could not be written. */
    bool save() const;

    const juce::File file;
    mutable std::mutex mutex;
    /** Holder's user id (UTF-8) and document uid. */
    std::vector<std::pair<juce::String, juce::String>> entries;
};
