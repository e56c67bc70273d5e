#pragma once

#include <cstddef>
#include <string>
#include <vector>

/**
    The text of the record of accepted documents: one line for each entry,
    the holder's user id (UTF-8) and the document's name as the portal gave
    it, a tab between them. Whatever the file holds is read as data: a line
    of another form is left out, and a text over the caps is read as none.
    An entry whose copy was refused on trust may have a second line, its
    hold: the same two fields and a third, the key of what the refusal rests
    on. A program that knows no holds reads that line as one of another form
    (its name holds a tab) and leaves it out, the entry itself kept.
    No framework in here, so that the read-back can be fuzzed on its own.
*/
namespace acceptancerecord
{
/** The largest record read, in bytes: a full record of short holder ids takes about a third of it. */
constexpr std::size_t largestBytes = 64 * 1024;
/** The most entries a record holds: each one is asked of the portal at every refresh. */
constexpr std::size_t mostEntries = 256;
/** The longest document name kept (the portal's are 22 characters). */
constexpr std::size_t longestName = 64;

struct Entry
{
    std::string holder;
    /** As the portal gave it; two names that differ only in case are the same document. */
    std::string name;

    bool operator==(const Entry& other) const { return holder == other.holder && name == other.name; }
};

/** The entry's copy was refused on trust: it is not fetched while what the refusal rests on (key) stays the same. */
struct Hold
{
    Entry entry;
    std::string key;

    bool operator==(const Hold& other) const { return entry == other.entry && key == other.key; }
};

/** The longest hold key kept. */
constexpr std::size_t longestKey = 128;

/** Letters, digits, '.', '-' and '_', not "." nor "..": a name that can stand in the folder and in a portal path. */
bool isDocumentName(const std::string& text);
/** A non-empty, valid UTF-8 id without control characters, so that it keeps its line. */
bool isHolderId(const std::string& text);
/** The same document: the names compared without case. */
bool sameName(const std::string& one, const std::string& other);
/** Printable ASCII without a blank, of at most longestKey characters. */
bool isHoldKey(const std::string& text);

struct ReadBack
{
    /** False when the text is larger than largestBytes or holds more than mostEntries entries: none is taken. */
    bool withinCaps = true;
    /** Not within the caps because of the number of entries, not of bytes. */
    bool full = false;
    /** The well-formed entries, in the order of the text, each document once for each holder. */
    std::vector<Entry> entries;
    /** The holds of those entries, one at most for each (the last in the text); a hold without its entry is none. */
    std::vector<Hold> holds;
};

ReadBack read(const std::string& text);

/** The text that read gives the entries back from. */
std::string write(const std::vector<Entry>& entries);
/** The same, each hold written after the entries. */
std::string write(const std::vector<Entry>& entries, const std::vector<Hold>& holds);
} // namespace acceptancerecord
