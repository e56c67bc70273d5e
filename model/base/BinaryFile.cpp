#include "model/base/BinaryFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

/** Closes a descriptor once, reporting the close's own error. */
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }

    /** Returns 0 or the errno of a failed close. */
    int close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd;
};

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
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file.valid())
        throw openFailure(fileName);
    if (const int error = writeAll(file.get(), data))
        throw writeFailure(fileName, error);
    if (::fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS)
        throw writeFailure(fileName, errno);
    if (const int error = file.close())
        throw writeFailure(fileName, error);
    return data.size();
}

/** The process id in a temporary name "<file>.tmp<pid>-<n>"; 0 when the name is not one of ours. */
pid_t writerOf(const std::string& name)
{
    const auto dash = name.rfind('-');
    const auto mark = name.rfind(".tmp", dash);
    if (dash == std::string::npos || mark == std::string::npos || dash + 1 == name.size())
        return 0;
    const auto pidText = name.substr(mark + 4, dash - mark - 4);
    const auto counterText = name.substr(dash + 1);
    const auto allDigits = [](const std::string& text)
    { return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos; };
    if (!allDigits(pidText) || !allDigits(counterText))
        return 0;
    return static_cast<pid_t>(std::stol(pidText));
}

/** Removes what an interrupted save left in the folder: our temporary names whose writer no longer runs. */
void removeStaleTemporaries(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), &::closedir);
    if (entries == nullptr)
        return;
    const int folderFd = ::dirfd(entries.get());
    while (const dirent* entry = ::readdir(entries.get()))
    {
        const pid_t writer = writerOf(entry->d_name);
        if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat status
        {
        };
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
}

/** Creates a new file beside path under a name nobody else uses; -1 (errno set) when the folder refuses. */
int createTemporaryBeside(const std::string& path, mode_t mode, std::string& temporaryPath)
{
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryPath = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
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
    FileDescriptor file(createTemporaryBeside(path, mode ? *mode & 0777 : 0666, temporaryPath));
    if (!file.valid())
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
    FileDescriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
    return {};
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

    const FileReplacement replaced =
        replaceFileWhole(path, data, exists ? std::optional<mode_t>(status.st_mode & 07777) : std::nullopt);
    if (replaced.failure == FileReplacement::Failure::creatingTemporary)
        throw openFailure(fileName);
    if (!replaced.succeeded())
        throw writeFailure(fileName, replaced.error);
    return data.size();
}
} // namespace kvutils
