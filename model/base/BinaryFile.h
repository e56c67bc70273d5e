#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kvutils
{
/** The largest file a document or its content may be: the item format's offsets are 32 bits. */
constexpr std::uint64_t largestDocumentBytes = 0xFFFFFFFFull;

/** How replaceFileWhole ended: done, or the step that failed and its errno. */
struct FileReplacement
{
    enum class Failure
    {
        none,
        /** No temporary file could be made beside the target. */
        creatingTemporary,
        /** Setting the mode, writing, flushing, closing or renaming failed. */
        writing
    };

    Failure failure = Failure::none;
    int error = 0;

    bool succeeded() const { return failure == Failure::none; }
};

/**
    Replaces the file at path (taken as it stands: a link there is replaced,
    not followed) with data: the bytes go to a temporary file in the same
    folder, which is flushed to disk and renamed over path, so path is either
    the old file or the new one, never a partial write. On failure the
    temporary file is removed. With mode the file ends with exactly those
    permission bits (and is never more open while it is written); without
    it, with 0666 less the umask. The temporary file is named after path
    with a marker of this program, the host, the process namespace and the
    process: "<stem>.tarnil-save.<host>.<namespace>.<pid>.<n>" beside path,
    where the stem is path's file name cut to its first 64 bytes (at a
    character's start), so that any name the folder takes has a temporary
    that fits too. Such files
    that an interrupted replacement left in the folder are removed first,
    when they belong to this user and are provably abandoned (their writer
    ran on this host in this namespace and has ended, or they are older
    than a day); no other file is ever removed. Never throws.
*/
FileReplacement replaceFileWhole(const std::string& path, const std::string& data,
                                 std::optional<mode_t> mode = std::nullopt);

/**
    Writes data to the file named by fileName (UTF-8, up to its first zero
    byte), replacing it whole with replaceFileWhole; an existing file keeps
    its permissions, a link is written through, and a device or pipe is
    written in place.
    Returns the number of bytes written. Any failure throws
    std::runtime_error naming the file; "Unable to open file '<name>' for
    writing binary data" when the file cannot be created.
*/
std::size_t writeBinaryFile(const std::string& fileName, const std::string& data);

/**
    Writes data to a new file named by fileName (UTF-8, up to its first
    zero byte), for names that come from outside: only where nothing
    stands, so that no file, link, folder or pipe there is ever replaced,
    followed or written in place, whoever owns it. The file gets the mode of
    a new file (0666 less the umask) and appears whole or not at all: the
    bytes go to a temporary file beside it, are flushed to disk, and are
    linked to the name, which fails when anything stands there by then. On a
    file system without links the file is created at the name exclusively
    and written there (removed again when that write fails).
    Returns false, having written nothing, when something stands at the
    name; any other failure throws std::runtime_error naming the file,
    "Unable to open file '<name>' for writing binary data" when no file can
    be made.
*/
bool writeNewBinaryFile(const std::string& fileName, const std::string& data);
} // namespace kvutils
