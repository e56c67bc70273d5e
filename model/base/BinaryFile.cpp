#include "model/base/BinaryFile.h"
#include "model/base/BinaryFileRaceHook.h"
#include "model/base/OwnedDescriptor.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace kvutils
{
namespace
{
std::runtime_error openFailure(const std::string& fileName)
{
    return std::runtime_error("Unable to open file '" + fileName + "' for writing binary data");
}

std::runtime_error writeFailure(const std::string& fileName, int error)
{
    return std::runtime_error("Unable to write file '" + fileName + "': " + std::system_category().message(error));
}

/** Returns 0 or the errno of the failing write. */
int writeAll(int fd, const std::string& data)
{
    const char* next = data.data();
    std::size_t left = data.size();
    while (left > 0)
    {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        next += written;
        left -= std::size_t(written);
    }
    return 0;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/** A device, pipe or other special file is written in place: it cannot be replaced by renaming. */
std::size_t writeSpecialFile(const std::string& path, const std::string& fileName, const std::string& data)
{
    OwnedDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file.isValid())
        throw openFailure(fileName);
    if (const int error = writeAll(file.get(), data))
        throw writeFailure(fileName, error);
    if (::fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS)
        throw writeFailure(fileName, errno);
    if (const int error = file.close())
        throw writeFailure(fileName, error);
    return data.size();
}

/** Ties a text to a 16-digit hexadecimal tag (64-bit FNV-1a): short, and free of separators. */
std::string hexTag(const std::string& text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char byte : text)
        hash = (hash ^ byte) * 0x100000001b3ull;
    static const char digits[] = "0123456789abcdef";
    std::string tag(16, '0');
    for (int index = 15; index >= 0; --index, hash >>= 4)
        tag[std::size_t(index)] = digits[hash & 0xF];
    return tag;
}

/** The host this process runs on, as a tag. */
const std::string& hostTag()
{
    static const std::string tag = []
    {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            name[0] = '\0';
        return hexTag(name);
    }();
    return tag;
}

/** The process-id namespace of this process (its inode); 0 when the system does not tell. */
unsigned long long processNamespace()
{
    static const unsigned long long inode = []
    {
        struct stat status
        {
        };
        return ::stat("/proc/self/ns/pid", &status) == 0 ? (unsigned long long)(status.st_ino) : 0ull;
    }();
    return inode;
}

/**
    What names a temporary file of ours: "<target name>.tarnil-save.<host tag>.<namespace>.<pid>.<n>". The
    marker says which program left it, the host and namespace in which its process id means something.
*/
const char* const temporaryMarker = ".tarnil-save.";

struct TemporaryName
{
    std::string host;
    unsigned long long processNamespace = 0;
    pid_t writer = 0;
};

/** The longest part of the target's name that a temporary name keeps: the rest of it fits in any NAME_MAX. */
constexpr std::size_t temporaryStemBytes = 64;

/** The first bytes of a name, not cutting a UTF-8 sequence. */
std::string shortStem(const std::string& name)
{
    if (name.size() <= temporaryStemBytes)
        return name;
    std::size_t end = temporaryStemBytes;
    while (end > 1 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string temporaryNameFor(const std::string& path, unsigned counter)
{
    const auto slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + shortStem(path.substr(nameStart)) + temporaryMarker + hostTag() + "." +
           std::to_string(processNamespace()) + "." + std::to_string(::getpid()) + "." + std::to_string(counter);
}

/** The parts of a temporary name of ours; nothing for any other name. */
std::optional<TemporaryName> parseTemporaryName(const std::string& name)
{
    const auto mark = name.rfind(temporaryMarker);
    if (mark == std::string::npos || mark == 0)
        return std::nullopt;
    std::string fields[4];
    std::size_t start = mark + std::char_traits<char>::length(temporaryMarker);
    for (int index = 0; index < 4; ++index)
    {
        const auto dot = name.find('.', start);
        if ((dot == std::string::npos) != (index == 3))
            return std::nullopt;
        fields[index] = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        start = dot + 1;
    }
    const auto allOf = [](const std::string& text, const char* characters, std::size_t longest)
    { return !text.empty() && text.size() <= longest && text.find_first_not_of(characters) == std::string::npos; };
    if (fields[0].size() != 16 || !allOf(fields[0], "0123456789abcdef", 16) || !allOf(fields[1], "0123456789", 20) ||
        !allOf(fields[2], "0123456789", 9) || !allOf(fields[3], "0123456789", 10))
        return std::nullopt;
    TemporaryName parsed;
    parsed.host = fields[0];
    parsed.processNamespace = std::stoull(fields[1]);
    parsed.writer = static_cast<pid_t>(std::stol(fields[2]));
    return parsed;
}

/**
    True when a temporary of ours can no longer be written: its process ran on this host in this process
    namespace and has ended, or it has not been touched for a day, longer than any save takes.
*/
bool isStale(const TemporaryName& temporary, const struct stat& status)
{
    const time_t abandonedAfterSeconds = 24 * 60 * 60;
    if (::time(nullptr) - status.st_mtime > abandonedAfterSeconds)
        return true;
    if (temporary.host != hostTag() || processNamespace() == 0 || temporary.processNamespace != processNamespace())
        return false;
    if (temporary.writer <= 0 || temporary.writer == ::getpid())
        return false;
    return ::kill(temporary.writer, 0) != 0 && errno == ESRCH;
}

/** Removes what an interrupted save of ours left in the folder; every other file stays. */
void removeStaleTemporaries(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), &::closedir);
    if (entries == nullptr)
        return;
    const int folderFd = ::dirfd(entries.get());
    while (const dirent* entry = ::readdir(entries.get()))
    {
        const auto temporary = parseTemporaryName(entry->d_name);
        if (!temporary)
            continue;
        struct stat status
        {
        };
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        if (isStale(*temporary, status))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
}

/** Creates a new file beside path under a name nobody else uses; -1 (errno set) when the folder refuses. */
int createTemporaryBeside(const std::string& path, mode_t mode, std::string& temporaryPath)
{
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryPath = temporaryNameFor(path, counter++);
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

FileReplacement replaceFileWhole(const std::string& path, const std::string& data, std::optional<mode_t> mode)
{
    removeStaleTemporaries(folderOf(path));
    std::string temporaryPath;
    OwnedDescriptor file(createTemporaryBeside(path, mode ? *mode & 0777 : 0666, temporaryPath));
    if (!file.isValid())
        return { FileReplacement::Failure::creatingTemporary, errno };

    int error = 0;
    if (mode && ::fchmod(file.get(), *mode) != 0)
        error = errno;
    if (error == 0)
        error = writeAll(file.get(), data);
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (const int closeError = file.close(); error == 0)
        error = closeError;
    if (error == 0 && ::rename(temporaryPath.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
    {
        ::unlink(temporaryPath.c_str());
        return { FileReplacement::Failure::writing, error };
    }

    // Make the rename itself durable; the data is already safe, so this is best effort.
    OwnedDescriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
    return {};
}

namespace
{
std::size_t replaceOrThrow(const std::string& path, const std::string& fileName, const std::string& data,
                           std::optional<mode_t> mode)
{
    const FileReplacement replaced = replaceFileWhole(path, data, mode);
    if (replaced.failure == FileReplacement::Failure::creatingTemporary)
        throw openFailure(fileName);
    if (!replaced.succeeded())
        throw writeFailure(fileName, replaced.error);
    return data.size();
}
} // namespace

namespace
{
/** Whether the descriptor and the name are the same file: what stands at the name may have changed since. */
bool isSameFile(int fd, const std::string& path)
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

/** writeNewBinaryFile where no link can be made: the name itself created exclusively, then written. */
bool writeNewFileInPlace(const std::string& path, const std::string& fileName, const std::string& data)
{
    OwnedDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.isValid())
    {
        if (errno == EEXIST)
            return false;
        throw openFailure(fileName);
    }
    int error = writeAll(file.get(), data);
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (error != 0)
    {
        // Only the file made here is taken away again.
        if (isSameFile(file.get(), path))
            ::unlink(path.c_str());
        throw writeFailure(fileName, error);
    }
    if (const int closeError = file.close())
        throw writeFailure(fileName, closeError);
    return true;
}
} // namespace

namespace
{
std::function<void()>& beforeNewFileLink()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setBeforeNewFileLink(std::function<void()> hook)
{
    beforeNewFileLink() = std::move(hook);
}

bool writeNewBinaryFile(const std::string& fileName, const std::string& data)
{
    const std::string path = fileName.c_str(); // up to the first zero byte
    struct stat status
    {
    };
    if (path.empty())
        throw openFailure(fileName);
    if (::lstat(path.c_str(), &status) == 0)
        return false;

    removeStaleTemporaries(folderOf(path));
    std::string temporaryPath;
    OwnedDescriptor file(createTemporaryBeside(path, 0666, temporaryPath));
    if (!file.isValid())
        throw openFailure(fileName);
    int error = writeAll(file.get(), data);
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (const int closeError = file.close(); error == 0)
        error = closeError;
    if (error != 0)
    {
        ::unlink(temporaryPath.c_str());
        throw writeFailure(fileName, error);
    }
    if (beforeNewFileLink())
        beforeNewFileLink()();
    // A link, unlike a rename, never takes the place of what stands at the name.
    const int linkError = ::link(temporaryPath.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(temporaryPath.c_str());
    if (linkError == EEXIST)
        return false;
    // A file system without links (FAT, some network and user-space ones).
    if (linkError == EPERM || linkError == ENOTSUP || linkError == ENOSYS)
        return writeNewFileInPlace(path, fileName, data);
    if (linkError != 0)
        throw writeFailure(fileName, linkError);
    OwnedDescriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
    return true;
}

std::size_t writeBinaryFile(const std::string& fileName, const std::string& data)
{
    std::string path = fileName.c_str(); // up to the first zero byte
    if (path.empty())
        throw openFailure(fileName);

    // Write through a link to the file it names, as opening it would.
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            path = resolved;
    }
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode))
        return writeSpecialFile(path, fileName, data);

    return replaceOrThrow(path, fileName, data, exists ? std::optional<mode_t>(status.st_mode & 07777) : std::nullopt);
}
} // namespace kvutils
