/*
 * Provides the pieces both sides of the single-instance channel share. A per-user folder that only
 * this user can reach holds the socket and lock paths. Connecting never blocks, and connected
 * sockets get time limits and a check that the peer is the same user. Each message is framed as a
 * 4-byte big-endian length followed by the bytes, capped at maxMessageBytes, and the received
 * bytes are turned into text by lineFromBytes.
 */
#include "app/application/InstanceChannel.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace singleinstance
{
bool isPrivateFolder(const std::string& folder)
{
    struct stat status
    {
    };
    // lstat is used so that a symlink is not followed and fails S_ISDIR; the 077 mask rejects any
    // group or other permission bit.
    return !folder.empty() && folder[0] == '/' && ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

std::string runtimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && isPrivateFolder(runtime))
        return runtime;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    const std::string folder = std::string(home) + "/.tarnil";
    // EEXIST is accepted here, and the isPrivateFolder check below then refuses an existing folder
    // with the wrong owner or mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(folder) ? folder : std::string();
}

std::string socketPath(const std::string& folder)
{
    return folder + "/tarnil-instance.sock";
}

std::string lockPath(const std::string& folder)
{
    return folder + "/tarnil-instance.lock";
}

FileDescriptor connectTo(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path as long as sun_path is refused.
    if (path.size() >= sizeof(address.sun_path))
    {
        errno = ENAMETOOLONG;
        return {};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid())
        return {};
    // A live instance whose queue is full answers at once (EAGAIN) instead of holding this start.
    const int flags = ::fcntl(socket.get(), F_GETFL);
    ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK);
    // A failed connect leaves its own errno and closes the socket; on success the flags are
    // restored so that later reads and writes block, bounded by limitWaiting.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return {};
    ::fcntl(socket.get(), F_SETFL, flags);
    return socket;
}

void limitWaiting(int fd, int seconds)
{
    const timeval limit { seconds, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

bool peerIsSameUser(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    // A short credential structure is treated as a failure, not as a match.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof(credentials) &&
           credentials.uid == ::geteuid();
}

namespace
{
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE.
        const auto written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written would loop forever, so it counts as a failure like an error does.
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 means the peer closed before the full size arrived.
        if (got <= 0)
            return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}
} // namespace

bool sendMessage(int fd, const std::string& bytes)
{
    if (bytes.size() > maxMessageBytes)
        return false;
    const auto size = std::uint32_t(bytes.size());
    // For example, a size of 300 is sent as the bytes 0, 0, 1, 44.
    const char header[4] = { char(size >> 24), char(size >> 16), char(size >> 8), char(size) };
    return writeAll(fd, header, sizeof(header)) && writeAll(fd, bytes.data(), bytes.size());
}

std::optional<std::string> receiveMessage(int fd)
{
    unsigned char header[4];
    if (!readAll(fd, reinterpret_cast<char*>(header), sizeof(header)))
        return std::nullopt;
    const std::uint32_t size = std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16 |
                               std::uint32_t(header[2]) << 8 | std::uint32_t(header[3]);
    // The size is checked before the buffer is allocated, so a bogus header cannot request
    // gigabytes.
    if (size > maxMessageBytes)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (!readAll(fd, bytes.data(), bytes.size()))
        return std::nullopt;
    // A zero byte is refused, so the text matches what a C string of the line would hold.
    if (bytes.find('\0') != std::string::npos)
        return std::nullopt;
    return bytes;
}

juce::String lineFromBytes(const std::string& bytes)
{
    if (juce::CharPointer_UTF8::isValidString(bytes.data(), int(bytes.size())))
        return juce::String::fromUTF8(bytes.data(), int(bytes.size()));
    juce::String line;
    for (std::size_t index = 0; index < bytes.size();)
    {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        // Continuation bytes 0x80 to 0xBF give length 0. For example, a lone 0xE9 looks like a
        // 3-byte lead, fails validation and becomes U+00E9.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length > 0 && index + length <= bytes.size() &&
            juce::CharPointer_UTF8::isValidString(bytes.data() + index, int(length)))
        {
            line += juce::String::fromUTF8(bytes.data() + index, int(length));
            index += length;
            continue;
        }
        line += juce::String::charToString(juce::juce_wchar(lead));
        ++index;
    }
    return line;
}
} // namespace singleinstance
