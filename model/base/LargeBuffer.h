#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kvdoc
{
/**
    Reserves room for size more bytes in buffer. From a megabyte on, the
    buffer is sized to whole huge pages and advised to be backed by them:
    filling fresh 4 KiB pages costs more than copying the bytes into them.
    An empty buffer takes the block kept by keepForReuse when that fits.
*/
void reserveLargeBuffer(std::string& buffer, std::size_t size);

/**
    Keeps the memory of a large buffer that is done with, so that the next
    large buffer reserved (by this thread or another) writes into pages that
    are already in place: fresh pages cost the system a fill of their own.
    Its bytes stay in the memory until overwritten, so it must hold nothing
    secret (wipe plain text first). One block is kept, the latest, from
    32 MiB (below, the allocator keeps freed blocks itself) to what the
    buffers of the largest document accepted take (4 GiB and what the
    document adds); other buffers are simply released. The kept block goes back to the
    system once no large buffer took it for a minute: when the next large
    buffer is reserved or kept, or when the program calls
    releaseKeptBlockIfIdle. Nothing here starts a thread: a program that may
    idle for long calls releaseKeptBlockIfIdle from time to time, as it
    chooses at its start.
*/
void keepForReuse(std::string&& buffer);

/** The capacity reserveLargeBuffer gives an empty buffer for size bytes, from a megabyte on. */
std::size_t largeBufferCapacity(std::size_t size);

/** Whether keepForReuse keeps a buffer of that capacity (from 32 MiB to what the largest document takes). */
bool isKeptForReuse(std::size_t capacity);

/** Gives the kept block back to the system now, at the end of the operation that kept it. */
void releaseKeptBlock();

/** Gives the kept block back to the system when it has been left idle for the span (see keepForReuse). */
void releaseKeptBlockIfIdle();

/** The capacity of the block kept for reuse; 0 when none is kept (one left idle is given back first). */
std::size_t keptBlockCapacity();

/** How long a kept block waits for a buffer to take it (a minute unless set). */
void setKeptBlockIdleSpan(std::chrono::milliseconds span);

/** A copy of bytes in a buffer reserved as above. */
std::string copyOfLargeBuffer(const std::string& bytes);

/**
    An empty buffer reserved as above with room for size bytes, every page of
    which was already written once: filling it later costs no page faults.
*/
std::string touchedLargeBuffer(std::size_t size);
} // namespace kvdoc
