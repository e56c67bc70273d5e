#pragma once

#include "app/followup/AcceptanceRecordText.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

/**
    The incoming documents the holder accepted whose copy is not in the
    holder's folder yet: the accept may be on its way, its reply given up,
    the fetch cancelled or failed, or the program ended before the write.
    The portal keeps an accepted copy in the holder's available store, so
    each entry is fetched at the next chance and leaves once its copy is
    written. Kept in a file, so that a restart or a crash loses none. Any
    thread.

    The file is the record: each call reads it anew, and each change is a
    read, change and write under an exclusive lock on the file (flock), so
    that programs sharing the folder keep each other's entries. It is
    opened as data: a link is never followed and nothing waits on a pipe or
    a device; only a regular file of this user's is read, of at most
    acceptancerecord::largestBytes (64 KiB) with at most
    acceptancerecord::mostEntries (256) entries. Changes are written whole
    beside it, synced and renamed over it, the folder synced too. A record
    that cannot be read gives no entry and takes no accept.

    An entry whose copy was refused on a key question is held back: it stays,
    with the key of what the refusal rests on, and is not fetched while that
    key is the same. One whose copy was refused as damaged or forged counts
    the starts at which it was. Each entry may keep the words the holder
    accepted it under, to name it by. Accepting it again lifts the hold and
    the count.
*/
class AcceptanceLedger
{
public:
    /** How the record read. */
    enum class LoadVerdict
    {
        /** Read whole, or there is no record yet. */
        read,
        /** Another thing stands there: a link, a pipe, a device, a folder, or another user's file. */
        notARecord,
        /** Larger than acceptancerecord::largestBytes. */
        overCap,
        /** More than acceptancerecord::mostEntries entries; for an accept, already that many. */
        full,
        /** Only for a change: another program held the record's lock longer than a change takes. */
        heldElsewhere,
        /** It could not be opened, read or written. */
        failed
    };

    /** What the holder accepted the document under: the listing's words. */
    struct Words
    {
        juce::String reference;
        juce::String subject;
        juce::String sender;
    };

    /** One of the holder's entries with what the record keeps of it. */
    struct Kept
    {
        /** As the portal gave it. */
        juce::String uid;
        /** Empty when it is not held back. */
        std::string holdKey;
        /** The starts at which its copy was refused as damaged or forged. */
        int refusedStarts = 0;
        Words words;
    };

    /** The ledger kept in file (read now, for loadVerdict). */
    explicit AcceptanceLedger(juce::File file);

    /** How the record read at the last look: at the start, then at each call. */
    LoadVerdict loadVerdict() const { return verdict.load(); }

    /**
        The holder's accept of the document uid may reach the portal. False when the record could not be read or
        written, or is full: the entry is then not kept, and the accept must not leave. A uid that is not a
        document name is never kept, and gives true: there is nothing to write. The name is kept as given, with
        words when given (cut to what the record keeps).
    */
    bool accepted(const std::u16string& holder, const juce::String& uid, LoadVerdict* why = nullptr,
                  const Words* words = nullptr);
    /**
        The document's copy is in the holder's folder, or the portal holds it for the holder no more: its entry
        leaves, in whatever case it was written. False when the record could not be changed (the entry stays).
    */
    bool settled(const std::u16string& holder, const juce::String& uid);
    /** The holder's entries, in the order they came, named as the portal gave them; none when unreadable. */
    std::vector<juce::String> outstanding(const std::u16string& holder) const;
    /** Whether the holder's entries name the document, compared without case. */
    bool holds(const std::u16string& holder, const juce::String& uid) const;
    /** Whether an accept of uid may have reached the portal: it leaves only once held, unless never kept. */
    bool mayHaveLeft(const std::u16string& holder, const juce::String& uid) const;

    /** The holder's entries, in the order they came, each with its hold, count and words; none when unreadable. */
    std::vector<Kept> keptFor(const std::u16string& holder) const;

    /** Keeps words for the entry that the record names by none yet (an accept without its listing's words). */
    bool nameIfUnnamed(const std::u16string& holder, const juce::String& uid, const Words& words);

    /** The entry's copy was refused on a key question, resting on key: it is held back until the key changes. */
    bool holdBack(const std::u16string& holder, const juce::String& uid, const std::string& key);
    /** The key the entry is held back on; empty when it is not held back. */
    std::string heldBackOn(const std::u16string& holder, const juce::String& uid) const;
    /** What the refusal rested on changed: the entry is fetched again. */
    bool release(const std::u16string& holder, const juce::String& uid);
    /**
        The entry's copy was refused as damaged or forged at one more start: the starts counted now, 0 when the
        record holds no such entry or could not be changed. Its hold, if any, goes.
    */
    int refusedAtAStart(const std::u16string& holder, const juce::String& uid);

    /** The cause of verdict, in the holder's words: "it is not a regular file of yours", ... */
    static juce::String causeOf(LoadVerdict verdict);
    /** What an accept that the record could not take tells the holder: where, why, and what to do. */
    juce::String acceptRefusal(LoadVerdict why) const;
    /** What a start tells of a record that could not be read; empty when it read. */
    juce::String startWarning() const;
    /** The same for a status line, after its time stamp: " - ... (path)"; empty when it read. */
    juce::String startLine() const;

    /** Whether text may name a document in the ledger and in a portal path: letters, digits, '.', '-', '_'. */
    static bool isDocumentName(const juce::String& text);

    /** The ledger's file, for a message that names it. */
    const juce::File& location() const { return file; }

private:
    enum class Change
    {
        none,
        made,
        refused
    };

    /** The entries as the file holds them now; none, with the verdict, when it cannot be read. */
    std::vector<acceptancerecord::Entry> readNow() const;
    /** The same, with the holds. */
    acceptancerecord::ReadBack readWholeNow() const;
    /**
        Runs change over the entries and holds under the file's lock and writes what it made; false, with why,
        when that failed.
    */
    template <typename Changer> bool changeRecord(Changer&& change, LoadVerdict* why = nullptr);

    const juce::File file;
    const std::string path;
    /** One change at a time in this process; the file's lock orders them with other ledgers and programs. */
    std::mutex changing;
    mutable std::atomic<LoadVerdict> verdict { LoadVerdict::read };
};
