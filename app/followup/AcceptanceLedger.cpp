#include "app/followup/AcceptanceLedger.h"

#include "app/text/WideText.h"
#include "model/base/BinaryFile.h"
#include "model/base/OwnedDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Verdict = AcceptanceLedger::LoadVerdict;

/** A writer holds the lock for one read and one synced write: far less than this, unless it hangs. */
constexpr auto ledgerLockPatience = std::chrono::seconds(5);

struct LedgerRead
{
    Verdict verdict = Verdict::read;
    acceptancerecord::ReadBack record;
};

using LedgerRecord = acceptancerecord::ReadBack;

bool isHoldersFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

/**
    Opens the record as data: what stands at path is looked at first, a link is never followed and nothing
    waits for a pipe's writer. With create, an absent record is made empty (to be locked). -1 with why set
    when nothing is opened; why stays read when there is simply no record.
*/
int openLedgerFile(const std::string& path, bool create, Verdict& why)
{
    why = Verdict::read;
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) == 0)
    {
        if (!isHoldersFile(status))
        {
            why = Verdict::notARecord;
            return -1;
        }
    }
    else if (errno != ENOENT)
    {
        why = Verdict::failed;
        return -1;
    }
    else if (!create)
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        why = errno == ELOOP ? Verdict::notARecord : errno == ENOENT && !create ? Verdict::read : Verdict::failed;
    return fd;
}

/** The record behind an opened descriptor, checked again there: what was looked at may have changed since. */
LedgerRead readLedgerFile(int fd)
{
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        return { Verdict::failed, {} };
    if (!isHoldersFile(status))
        return { Verdict::notARecord, {} };
    if (status.st_size < 0 || std::uint64_t(status.st_size) > acceptancerecord::largestBytes)
        return { Verdict::overCap, {} };
    // One byte more than the cap tells a file that grew since.
    std::string bytes(acceptancerecord::largestBytes + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size())
    {
        const auto count = ::pread(fd, &bytes[got], bytes.size() - got, off_t(got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return { Verdict::failed, {} };
        if (count == 0)
            break;
        got += std::size_t(count);
    }
    bytes.resize(got);
    auto readBack = acceptancerecord::read(bytes);
    if (!readBack.withinCaps)
        return { readBack.full ? Verdict::full : Verdict::overCap, {} };
    return { Verdict::read, std::move(readBack) };
}

/** The user's login name, else the number: a name that could pass for a placeholder is told by its number. */
std::string ledgerUserName(uid_t user)
{
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && *found->pw_name != '\0' && std::strchr(found->pw_name, '%') == nullptr)
        return found->pw_name;
    return std::to_string(user);
}

/**
    Who must move what stands at path out of the way when this user may not: the folder's owner when the user
    cannot change the folder, the owner of what stands there when the folder is a shared one (sticky: each
    removes only their own). Empty when the user may move it, or when that cannot be told.
*/
std::string ledgerMoverOtherThanHolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    struct stat folderStatus
    {
    };
    struct stat standing
    {
    };
    if (::stat(folder.c_str(), &folderStatus) != 0 || ::lstat(path.c_str(), &standing) != 0)
        return {};
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return ledgerUserName(folderStatus.st_uid);
    const auto holder = ::geteuid();
    if ((folderStatus.st_mode & S_ISVTX) != 0 && holder != 0 && standing.st_uid != holder &&
        folderStatus.st_uid != holder)
        return ledgerUserName(standing.st_uid);
    return {};
}

bool lockLedgerFile(int fd, std::chrono::steady_clock::time_point giveUp)
{
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/** Whether the locked descriptor is still the file at path: a writer may have replaced or removed it meanwhile. */
bool isLedgerFileAt(int fd, const std::string& path)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

/** An empty record is no record: removed, the removal synced, while the lock is held. */
bool removeLedgerFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    const auto slash = path.rfind('/');
    const auto folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
    const kvutils::OwnedDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.isValid())
        ::fsync(folderFd.get());
    return true;
}

bool isEmptyFile(int fd)
{
    struct stat status
    {
    };
    return ::fstat(fd, &status) == 0 && status.st_size == 0;
}

std::string holderText(const std::u16string& holder)
{
    return widetext::toJuce(holder).toStdString();
}

bool isLedgerEntry(const acceptancerecord::Entry& kept, const std::string& holder, const std::string& name)
{
    return kept.holder == holder && acceptancerecord::sameName(kept.name, name);
}

/** Drops the lines about the entry (its hold, its refusals or its naming); whether there was one. */
template <typename About>
bool dropLedgerLines(std::vector<About>& lines, const std::string& holder, const std::string& name)
{
    const auto before = lines.size();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const About& line) { return isLedgerEntry(line.entry, holder, name); }),
                lines.end());
    return lines.size() != before;
}

/** The line about the entry, or none. */
template <typename About>
const About* ledgerLineAbout(const std::vector<About>& lines, const std::string& holder, const std::string& name)
{
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const About& line) { return isLedgerEntry(line.entry, holder, name); });
    return found == lines.end() ? nullptr : &*found;
}

const acceptancerecord::Entry* ledgerEntry(const LedgerRecord& record, const std::string& holder,
                                           const std::string& name)
{
    const auto found =
        std::find_if(record.entries.begin(), record.entries.end(),
                     [&](const acceptancerecord::Entry& kept) { return isLedgerEntry(kept, holder, name); });
    return found == record.entries.end() ? nullptr : &*found;
}

acceptancerecord::Naming ledgerNaming(const acceptancerecord::Entry& entry, const AcceptanceLedger::Words& words)
{
    return { entry, acceptancerecord::namingWords(words.reference.toStdString()),
             acceptancerecord::namingWords(words.subject.toStdString()),
             acceptancerecord::namingWords(words.sender.toStdString()) };
}

/** The record's text within its cap: what only spares a fetch or names a document gives way, oldest first. */
std::string fittedLedgerText(LedgerRecord& record)
{
    auto text = acceptancerecord::write(record);
    const auto giveWay = [&](auto& lines)
    {
        while (text.size() > acceptancerecord::largestBytes && !lines.empty())
        {
            lines.erase(lines.begin());
            text = acceptancerecord::write(record);
        }
    };
    // An entry never gives way: the names go first, then the holds, then the refusal counts.
    giveWay(record.namings);
    giveWay(record.holds);
    giveWay(record.refusals);
    return text;
}
} // namespace

AcceptanceLedger::AcceptanceLedger(juce::File ledgerFile)
    : file(std::move(ledgerFile)), path(file.getFullPathName().toStdString())
{
    readNow();
}

bool AcceptanceLedger::isDocumentName(const juce::String& text)
{
    return acceptancerecord::isDocumentName(text.toStdString());
}

acceptancerecord::ReadBack AcceptanceLedger::readWholeNow() const
{
    // A writer replaces the file whole by a rename: a reader without the lock sees the old record or the new one.
    auto why = Verdict::read;
    const kvutils::OwnedDescriptor record(openLedgerFile(path, false, why));
    if (!record.isValid())
    {
        verdict = why;
        return {};
    }
    auto read = readLedgerFile(record.get());
    verdict = read.verdict;
    return std::move(read.record);
}

std::vector<acceptancerecord::Entry> AcceptanceLedger::readNow() const
{
    return readWholeNow().entries;
}

template <typename Changer> bool AcceptanceLedger::changeRecord(Changer&& change, Verdict* why)
{
    const auto failing = [why](Verdict cause)
    {
        if (why != nullptr)
            *why = cause;
        return false;
    };
    std::lock_guard<std::mutex> guard(changing);
    const auto giveUp = std::chrono::steady_clock::now() + ledgerLockPatience;
    // A writer that held the lock may have replaced the file meanwhile: the lock is taken again on the new one.
    while (std::chrono::steady_clock::now() <= giveUp)
    {
        auto opened = Verdict::read;
        const kvutils::OwnedDescriptor record(openLedgerFile(path, true, opened));
        if (!record.isValid())
        {
            if (opened == Verdict::notARecord)
                verdict = opened;
            return failing(opened == Verdict::read ? Verdict::failed : opened);
        }
        if (!lockLedgerFile(record.get(), giveUp))
            return failing(errno == EWOULDBLOCK ? Verdict::heldElsewhere : Verdict::failed);
        if (!isLedgerFileAt(record.get(), path))
            continue;
        auto read = readLedgerFile(record.get());
        verdict = read.verdict;
        if (read.verdict != Verdict::read)
            return failing(read.verdict);
        auto& changed = read.record;
        const auto outcome = change(changed);
        if (outcome == Change::refused)
            failing(Verdict::full);
        if (outcome != Change::made || changed.entries.empty())
        {
            // What this change made to be locked, or what it emptied, leaves no file.
            if ((outcome == Change::made || isEmptyFile(record.get())) && changed.entries.empty())
                return removeLedgerFile(path) ? outcome != Change::refused : failing(Verdict::failed);
            return outcome != Change::refused;
        }
        const auto text = fittedLedgerText(changed);
        if (text.size() > acceptancerecord::largestBytes)
            return failing(Verdict::full);
        return kvutils::replaceFileWhole(path, text, mode_t(0600)).succeeded() || failing(Verdict::failed);
    }
    return failing(Verdict::heldElsewhere);
}

bool AcceptanceLedger::accepted(const std::u16string& holder, const juce::String& uid, LoadVerdict* why,
                                const Words* words)
{
    if (!isDocumentName(uid))
        return true;
    const acceptancerecord::Entry entry { holderText(holder), uid.toStdString() };
    // A holder id the record cannot give back would promise a fetch that a restart forgets.
    if (!acceptancerecord::isHolderId(entry.holder))
    {
        if (why != nullptr)
            *why = LoadVerdict::failed;
        return false;
    }
    return changeRecord(
        [&entry, words](LedgerRecord& record)
        {
            auto made = Change::none;
            if (ledgerEntry(record, entry.holder, entry.name) != nullptr)
            {
                // Accepted again: the holder wants it fetched, whatever was refused before.
                const bool held = dropLedgerLines(record.holds, entry.holder, entry.name);
                const bool refused = dropLedgerLines(record.refusals, entry.holder, entry.name);
                if (held || refused)
                    made = Change::made;
            }
            else if (record.entries.size() >= acceptancerecord::mostEntries)
                return Change::refused;
            else
            {
                record.entries.push_back(entry);
                made = Change::made;
            }
            if (words != nullptr)
            {
                const auto naming = ledgerNaming(*ledgerEntry(record, entry.holder, entry.name), *words);
                const auto* kept = ledgerLineAbout(record.namings, entry.holder, entry.name);
                if (kept == nullptr || !(*kept == naming))
                {
                    dropLedgerLines(record.namings, entry.holder, entry.name);
                    record.namings.push_back(naming);
                    made = Change::made;
                }
            }
            return made;
        },
        why);
}

bool AcceptanceLedger::nameIfUnnamed(const std::u16string& holder, const juce::String& uid, const Words& words)
{
    if (!isDocumentName(uid))
        return false;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    // Most refusals find the entry named at its accept: nothing is locked nor written for them.
    if (ledgerLineAbout(readWholeNow().namings, id, name) != nullptr)
        return true;
    return changeRecord(
        [&](LedgerRecord& record)
        {
            const auto* entry = ledgerEntry(record, id, name);
            if (entry == nullptr || ledgerLineAbout(record.namings, id, name) != nullptr)
                return Change::none;
            record.namings.push_back(ledgerNaming(*entry, words));
            return Change::made;
        });
}

bool AcceptanceLedger::holdBack(const std::u16string& holder, const juce::String& uid, const std::string& key)
{
    if (!isDocumentName(uid) || !acceptancerecord::isHoldKey(key))
        return false;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    return changeRecord(
        [&](LedgerRecord& record)
        {
            const auto* entry = ledgerEntry(record, id, name);
            if (entry == nullptr)
                return Change::none;
            dropLedgerLines(record.holds, id, name);
            record.holds.push_back({ *entry, key });
            return Change::made;
        });
}

std::string AcceptanceLedger::heldBackOn(const std::u16string& holder, const juce::String& uid) const
{
    const auto record = readWholeNow();
    const auto* hold = ledgerLineAbout(record.holds, holderText(holder), uid.toStdString());
    return hold == nullptr ? std::string() : hold->key;
}

bool AcceptanceLedger::release(const std::u16string& holder, const juce::String& uid)
{
    if (heldBackOn(holder, uid).empty())
        return loadVerdict() == LoadVerdict::read;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    return changeRecord([&](LedgerRecord& record)
                        { return dropLedgerLines(record.holds, id, name) ? Change::made : Change::none; });
}

int AcceptanceLedger::refusedAtAStart(const std::u16string& holder, const juce::String& uid)
{
    if (!isDocumentName(uid))
        return 0;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    int starts = 0;
    const bool changed = changeRecord(
        [&](LedgerRecord& record)
        {
            const auto* entry = ledgerEntry(record, id, name);
            if (entry == nullptr)
                return Change::none;
            const auto* counted = ledgerLineAbout(record.refusals, id, name);
            starts = std::min((counted == nullptr ? 0 : counted->starts) + 1, acceptancerecord::mostRefusedStarts);
            dropLedgerLines(record.refusals, id, name);
            record.refusals.push_back({ *entry, starts });
            // The latest refusal is not a key question: no hold keeps the copy from the next start.
            dropLedgerLines(record.holds, id, name);
            return Change::made;
        });
    return changed ? starts : 0;
}

std::vector<AcceptanceLedger::Kept> AcceptanceLedger::keptFor(const std::u16string& holder) const
{
    const auto id = holderText(holder);
    const auto record = readWholeNow();
    std::vector<Kept> kept;
    for (const auto& entry : record.entries)
    {
        if (entry.holder != id)
            continue;
        Kept one;
        one.uid = juce::String(entry.name);
        if (const auto* hold = ledgerLineAbout(record.holds, id, entry.name))
            one.holdKey = hold->key;
        if (const auto* refusals = ledgerLineAbout(record.refusals, id, entry.name))
            one.refusedStarts = refusals->starts;
        if (const auto* naming = ledgerLineAbout(record.namings, id, entry.name))
            one.words = { juce::String::fromUTF8(naming->reference.c_str()),
                          juce::String::fromUTF8(naming->subject.c_str()),
                          juce::String::fromUTF8(naming->sender.c_str()) };
        kept.push_back(std::move(one));
    }
    return kept;
}

bool AcceptanceLedger::settled(const std::u16string& holder, const juce::String& uid)
{
    // Most fetches settle what the record no longer holds: nothing is locked nor written for them.
    if (!holds(holder, uid))
        return loadVerdict() == LoadVerdict::read;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    return changeRecord(
        [&id, &name](LedgerRecord& record)
        {
            const auto found =
                std::find_if(record.entries.begin(), record.entries.end(),
                             [&](const acceptancerecord::Entry& kept) { return isLedgerEntry(kept, id, name); });
            if (found == record.entries.end())
                return Change::none;
            record.entries.erase(found);
            dropLedgerLines(record.holds, id, name);
            dropLedgerLines(record.refusals, id, name);
            dropLedgerLines(record.namings, id, name);
            return Change::made;
        });
}

std::vector<juce::String> AcceptanceLedger::outstanding(const std::u16string& holder) const
{
    const auto id = holderText(holder);
    std::vector<juce::String> list;
    for (const auto& entry : readNow())
        if (entry.holder == id)
            list.push_back(juce::String(entry.name));
    return list;
}

bool AcceptanceLedger::holds(const std::u16string& holder, const juce::String& uid) const
{
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    const auto entries = readNow();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const acceptancerecord::Entry& kept)
                       { return kept.holder == id && acceptancerecord::sameName(kept.name, name); });
}

bool AcceptanceLedger::mayHaveLeft(const std::u16string& holder, const juce::String& uid) const
{
    return !isDocumentName(uid) || holds(holder, uid);
}

juce::String AcceptanceLedger::causeOf(LoadVerdict cause)
{
    switch (cause)
    {
    case LoadVerdict::read:
        return {};
    case LoadVerdict::notARecord:
        return TRANS("it is not a regular file of yours");
    case LoadVerdict::overCap:
        return TRANS("it is larger than 64 KB");
    case LoadVerdict::full:
        return TRANS("it is full: 256 documents wait for their copy");
    case LoadVerdict::heldElsewhere:
        return TRANS("another program holds it");
    case LoadVerdict::failed:
        break;
    }
    return TRANS("it could not be opened");
}

juce::String AcceptanceLedger::acceptRefusal(LoadVerdict why) const
{
    juce::String advice;
    switch (why)
    {
    case LoadVerdict::notARecord:
    case LoadVerdict::overCap:
    {
        // Another user's file in a shared folder is theirs to move: the holder is told who can, and how to go on.
        const auto mover = ledgerMoverOtherThanHolder(path);
        advice = mover.empty() ? TRANS("Move it out of the way, then accept again.")
                               : TRANS("You may not move it from this folder: ask %u to move it out of the way, or "
                                       "start the program from a folder of your own, then accept again.")
                                     .replace("%u", juce::String::fromUTF8(mover.c_str()));
        break;
    }
    case LoadVerdict::full:
        advice = TRANS("Accept again once some of them are fetched.");
        break;
    case LoadVerdict::heldElsewhere:
        advice = TRANS("Accept again once the other program is done with it.");
        break;
    case LoadVerdict::read:
    case LoadVerdict::failed:
        // The folder itself refused the write: only a folder that can be written to helps.
        return TRANS("Your acceptance was not sent: the list of the documents you accepted could not be written to "
                     "%p. Make sure this folder can be written to, then accept again.")
            .replace("%p", file.getFullPathName());
    }
    // The path last: a folder's name may hold what looks like a placeholder.
    return TRANS("Your acceptance was not sent: the list of the documents you accepted, %p, cannot take it: %c. %a")
        .replace("%c", causeOf(why))
        .replace("%a", advice)
        .replace("%p", file.getFullPathName());
}

juce::String AcceptanceLedger::startWarning() const
{
    const auto cause = loadVerdict();
    if (cause == LoadVerdict::read)
        return {};
    return TRANS("The list of the documents you accepted, %p, could not be read: %c. Nothing is fetched from it and "
                 "no acceptance is sent.")
        .replace("%c", causeOf(cause))
        .replace("%p", file.getFullPathName());
}

juce::String AcceptanceLedger::startLine() const
{
    const auto cause = loadVerdict();
    if (cause == LoadVerdict::read)
        return {};
    // The cause first: a long path is what a short line cuts.
    return TRANS(" - The list of your accepted documents could not be read: %c (%p)")
        .replace("%c", causeOf(cause))
        .replace("%p", file.getFullPathName());
}
