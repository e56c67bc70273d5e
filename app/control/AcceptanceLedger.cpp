#include "app/control/AcceptanceLedger.h"

#include "app/control/WideText.h"
#include "model/base/BinaryFile.h"
#include "model/base/OwnedDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using Verdict = AcceptanceLedger::LoadVerdict;

/** A writer holds the lock for one read and one synced write: far less than this, unless it hangs. */
constexpr auto ledgerLockPatience = std::chrono::seconds(5);

struct LedgerRead
{
    Verdict verdict = Verdict::read;
    std::vector<acceptancerecord::Entry> entries;
};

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
        return { Verdict::overCap, {} };
    return { Verdict::read, std::move(readBack.entries) };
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

std::vector<acceptancerecord::Entry> AcceptanceLedger::readNow() const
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
    return std::move(read.entries);
}

template <typename Changer> bool AcceptanceLedger::changeRecord(Changer&& change)
{
    std::lock_guard<std::mutex> guard(changing);
    const auto giveUp = std::chrono::steady_clock::now() + ledgerLockPatience;
    // A writer that held the lock may have replaced the file meanwhile: the lock is taken again on the new one.
    while (std::chrono::steady_clock::now() <= giveUp)
    {
        auto why = Verdict::read;
        const kvutils::OwnedDescriptor record(openLedgerFile(path, true, why));
        if (!record.isValid())
        {
            if (why == Verdict::notARecord)
                verdict = why;
            return false;
        }
        if (!lockLedgerFile(record.get(), giveUp))
            return false;
        if (!isLedgerFileAt(record.get(), path))
            continue;
        auto read = readLedgerFile(record.get());
        verdict = read.verdict;
        if (read.verdict != Verdict::read)
            return false;
        auto entries = std::move(read.entries);
        const auto outcome = change(entries);
        if (outcome != Change::made || entries.empty())
        {
            // What this change made to be locked, or what it emptied, leaves no file.
            if ((outcome == Change::made || isEmptyFile(record.get())) && entries.empty())
                return removeLedgerFile(path) && outcome != Change::refused;
            return outcome != Change::refused;
        }
        const auto text = acceptancerecord::write(entries);
        if (text.size() > acceptancerecord::largestBytes)
            return false;
        return kvutils::replaceFileWhole(path, text, mode_t(0600)).succeeded();
    }
    return false;
}

bool AcceptanceLedger::accepted(const std::u16string& holder, const juce::String& uid)
{
    if (!isDocumentName(uid))
        return true;
    const acceptancerecord::Entry entry { holderText(holder), uid.toStdString() };
    // A holder id the record cannot give back would promise a fetch that a restart forgets.
    if (!acceptancerecord::isHolderId(entry.holder))
        return false;
    return changeRecord(
        [&entry](std::vector<acceptancerecord::Entry>& entries)
        {
            const auto known =
                std::any_of(entries.begin(), entries.end(),
                            [&entry](const acceptancerecord::Entry& kept) {
                                return kept.holder == entry.holder && acceptancerecord::sameName(kept.name, entry.name);
                            });
            if (known)
                return Change::none;
            if (entries.size() >= acceptancerecord::mostEntries)
                return Change::refused;
            entries.push_back(entry);
            return Change::made;
        });
}

bool AcceptanceLedger::settled(const std::u16string& holder, const juce::String& uid)
{
    // Most fetches settle what the record no longer holds: nothing is locked nor written for them.
    if (!holds(holder, uid))
        return loadVerdict() == LoadVerdict::read;
    const auto id = holderText(holder);
    const auto name = uid.toStdString();
    return changeRecord(
        [&id, &name](std::vector<acceptancerecord::Entry>& entries)
        {
            const auto found = std::find_if(entries.begin(), entries.end(),
                                            [&](const acceptancerecord::Entry& kept) {
                                                return kept.holder == id && acceptancerecord::sameName(kept.name, name);
                                            });
            if (found == entries.end())
                return Change::none;
            entries.erase(found);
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
