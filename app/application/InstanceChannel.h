#pragma once

#include "model/base/OwnedDescriptor.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/**
    The local channel between a second start of the program and the instance
    already running for the same user: a Unix-domain socket in the user's own
    runtime folder, carrying one length-prefixed command line and one byte of
    acknowledgement.
*/
namespace singleinstance
{
/** Longer command lines are refused: a path is far shorter. */
constexpr std::size_t maxMessageBytes = 64 * 1024;
/** The byte with which the running instance confirms that it took a command line. */
constexpr char acknowledgement = 'K';
/** The byte with which a running instance that goes on says that it will not act on the line. */
constexpr char denial = 'N';

using FileDescriptor = kvutils::OwnedDescriptor;

/**
    The folder that holds the socket: $XDG_RUNTIME_DIR when it is an absolute
    folder owned by this user and closed to others, else ~/.tarnil, made with
    mode 0700 and checked likewise. Empty when neither is usable.
*/
std::string runtimeFolder();

/** True when the path is a real folder (not a link) owned by this user with no access for others. */
bool isPrivateFolder(const std::string& folder);

std::string socketPath(const std::string& folder);
std::string lockPath(const std::string& folder);

/**
    A stream socket connected to the path, or an invalid descriptor with errno
    set: ENOENT (no socket) or ECONNREFUSED (nothing listens) when no instance
    runs there, EAGAIN when one listens but its queue is full. Never waits.
*/
FileDescriptor connectTo(const std::string& path);

/** Applies a receive and send time limit to a connected socket, so that a silent peer cannot hold it. */
void limitWaiting(int fd, int seconds);

/** True when the connected peer runs as this process's user. */
bool peerIsSameUser(int fd);

/** Writes a 4-byte big-endian length and the bytes; false on any failure or an over-long message. */
bool sendMessage(int fd, const std::string& bytes);

/** Reads one message written by sendMessage; nothing when it is over-long, cut short or holds a zero byte. */
std::optional<std::string> receiveMessage(int fd);

/**
    A command line's bytes as text: UTF-8 as it is; a byte that is not part of
    a UTF-8 sequence (a file name in another encoding) as the Latin-1
    character of that byte, so that nothing is dropped.
*/
juce::String lineFromBytes(const std::string& bytes);
} // namespace singleinstance
