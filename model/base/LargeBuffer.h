#pragma once

#include <cstddef>
#include <string>

namespace kvdoc
{
/**
    Reserves room for size more bytes in buffer. From a megabyte on, the
    buffer is sized to whole huge pages and advised to be backed by them:
    filling fresh 4 KiB pages costs more than copying the bytes into them.
*/
void reserveLargeBuffer(std::string& buffer, std::size_t size);

/** A copy of bytes in a buffer reserved as above. */
std::string copyOfLargeBuffer(const std::string& bytes);

/**
    An empty buffer reserved as above with room for size bytes, every page of
    which was already written once: filling it later costs no page faults.
*/
std::string touchedLargeBuffer(std::size_t size);
} // namespace kvdoc
