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

using LedgerEntries = std::vector<acceptancerecord::Entry>;
using LedgerHolds = std::vector<acceptancerecord::Hold>;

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

/** Drops the entry's hold; whether it had one. */
bool dropLedgerHold(LedgerHolds& holds, const std::string& holder, const std::string& name)
{
    const auto before = holds.size();
    holds.erase(std::remove_if(holds.begin(), holds.end(),
                               [&](const acceptancerecord::Hold& hold)
                               { return isLedgerEntry(hold.entry, holder, name); }),
                holds.end());
    return holds.size() != before;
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
        auto entries = std::move(read.record.entries);
        auto holds = std::move(read.record.holds);
        const auto outcome = change(entries, holds);
        if (outcome == Change::refused)
            failing(Verdict::full);
        if (outcome != Change::made || entries.empty())
        {
            // What this change made to be locked, or what it emptied, leaves no file.
            if ((outcome == Change::made || isEmptyFile(record.get())) && entries.empty())
                return removeLedgerFile(path) ? outcome != Change::refused : failing(Verdict::failed);
            return outcome != Change::refused;
        }
        auto text = acceptancerecord::write(entries, holds);
        // A hold only spares a fetch: an entry never gives way to one; the oldest holds go first.
        while (text.size() > acceptancerecord::largestBytes && !holds.empty())
        {
            holds.erase(holds.begin());
            text = acceptancerecord::write(entries, holds);
        }
        if (text.size() > acceptancerecord::largestBytes)
            return failing(Verdict::full);
        return kvutils::replaceFileWhole(path, text, mode_t(0600)).succeeded() || failing(Verdict::failed);
    }
    return failing(Verdict::heldElsewhere);
}

bool AcceptanceLedger::accepted(const std::u16string& holder, const juce::String& uid, LoadVerdict* why)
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
        [&entry](LedgerEntries& entries, LedgerHolds& holds)
        {
            const auto known = std::any_of(entries.begin(), entries.end(),
                                           [&entry](const acceptancerecord::Entry& kept)
                                           { return isLedgerEntry(kept, entry.holder, entry.name); });
            // Accepted again: the holder wants it fetched, whatever was refused before.
            if (known)
                return dropLedgerHold(holds, entry.holder, entry.name) ? Change::made : Change::none;
            if (entries.size() >= acceptancerecord::mostEntries)
                return Change::refused;
            entries.push_back(entry);
            return Change::made;
        },
        why);
}

bool AcceptanceLedger::holdBack(const std::u16string& holder, const juce::String& uid, const std::string& key)
{
    if (!isDocumentName(uid) || !acceptancerecord::isHoldKey(key))
        return false;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    return changeRecord(
        [&](LedgerEntries& entries, LedgerHolds& holds)
        {
            const auto entry =
                std::find_if(entries.begin(), entries.end(),
                             [&](const acceptancerecord::Entry& kept) { return isLedgerEntry(kept, id, name); });
            if (entry == entries.end())
                return Change::none;
            dropLedgerHold(holds, id, name);
            holds.push_back({ *entry, key });
            return Change::made;
        });
}

std::string AcceptanceLedger::heldBackOn(const std::u16string& holder, const juce::String& uid) const
{
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    for (const auto& hold : readWholeNow().holds)
        if (isLedgerEntry(hold.entry, id, name))
            return hold.key;
    return {};
}

bool AcceptanceLedger::release(const std::u16string& holder, const juce::String& uid)
{
    if (heldBackOn(holder, uid).empty())
        return loadVerdict() == LoadVerdict::read;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    return changeRecord([&](LedgerEntries&, LedgerHolds& holds)
                        { return dropLedgerHold(holds, id, name) ? Change::made : Change::none; });
}

bool AcceptanceLedger::settled(const std::u16string& holder, const juce::String& uid)
{
    // Most fetches settle what the record no longer holds: nothing is locked nor written for them.
    if (!holds(holder, uid))
        return loadVerdict() == LoadVerdict::read;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    return changeRecord(
        [&id, &name](LedgerEntries& entries, LedgerHolds& holds)
        {
            const auto found =
                std::find_if(entries.begin(), entries.end(),
                             [&](const acceptancerecord::Entry& kept) { return isLedgerEntry(kept, id, name); });
            if (found == entries.end())
                return Change::none;
            entries.erase(found);
            dropLedgerHold(holds, id, name);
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
