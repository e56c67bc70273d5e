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
    Lines of more fields say more of an entry: "refused" and the number of
    starts at which its copy was refused as damaged or forged; "named" and
    the reference, subject and sender the holder accepted it under. A
    program that knows only holds reads such a line as a hold whose key
    holds a tab, which is no key, and leaves it out too.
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

/** The entry's copy was refused as damaged or forged at that many starts (1 to mostRefusedStarts). */
struct Refusals
{
    Entry entry;
    int starts = 0;

    bool operator==(const Refusals& other) const { return entry == other.entry && starts == other.starts; }
};

/** The most starts a refusal count keeps: more tells nothing more. */
constexpr int mostRefusedStarts = 99;

/** What the entry's document is called: the words of the listing the holder accepted it from, for their eyes. */
struct Naming
{
    Entry entry;
    std::string reference;
    std::string subject;
    std::string sender;

    bool operator==(const Naming& other) const
    {
        return entry == other.entry && reference == other.reference && subject == other.subject &&
               sender == other.sender;
    }
};

/** The longest of a naming's words kept, in bytes. */
constexpr std::size_t longestWords = 120;

/** Letters, digits, '.', '-' and '_', not "." nor "..": a name that can stand in the folder and in a portal path. */
bool isDocumentName(const std::string& text);
/** A non-empty, valid UTF-8 id without control characters, so that it keeps its line. */
bool isHolderId(const std::string& text);
/** The same document: the names compared without case. */
bool sameName(const std::string& one, const std::string& other);
/** Printable ASCII without a blank, of at most longestKey characters. */
bool isHoldKey(const std::string& text);
/** Valid UTF-8 without control characters, of at most longestWords bytes; may be empty. */
bool isNamingWords(const std::string& text);
/** The UTF-8 text made naming words: each control character a blank, cut whole before longestWords bytes. */
std::string namingWords(const std::string& text);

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
    /** The same for the refusal counts and the namings. */
    std::vector<Refusals> refusals;
    std::vector<Naming> namings;
};

ReadBack read(const std::string& text);

/** The text that read gives the entries back from. */
std::string write(const std::vector<Entry>& entries);
/** The same, each hold written after the entries. */
std::string write(const std::vector<Entry>& entries, const std::vector<Hold>& holds);
/** The whole record: the entries, then the holds, the refusal counts and the namings. */
std::string write(const ReadBack& record);
} // namespace acceptancerecord
