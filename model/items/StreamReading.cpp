/*
 * Reads length-prefixed values from an istream without trusting the announced length. Bytes are
 * taken straight from a ByteViewStreamBuffer when the stream has one; otherwise they are pulled in
 * chunks of at most 1 MiB, so the string grows only as bytes actually arrive. A short read sets
 * eofbit. Text reads stop at the first zero byte, and streamOffset gives the read position for
 * failure messages.
 */
#include "model/items/StreamReading.h"

#include "model/base/LargeBuffer.h"
#include "model/items/ByteViewStreamBuffer.h"

#include <algorithm>

namespace kvdoc
{
namespace
{
// Large enough that a big value is copied in few steps, small enough that a
// forged length costs nothing before the bytes are there.
constexpr std::uint32_t readChunkSize = 1u << 20;
} // namespace

std::uint32_t readBoundedBytes(std::istream& stream, std::uint32_t length, std::string& out)
{
    out.clear();
    std::streambuf* buffer = stream.rdbuf();
    if (length == 0 || buffer == nullptr)
    {
        return 0;
    }
    // Bytes already in memory behind the stream may be reserved at once.
    const std::streamsize available = buffer->in_avail();
    if (available > 0)
    {
        // The reservation is capped at what is already buffered, never at the claimed length: with
        // 10 bytes buffered and a length of 1000000, only 10 are reserved.
        reserveLargeBuffer(out, static_cast<std::size_t>(std::min<std::streamsize>(available, length)));
    }
    std::uint32_t total = 0;
    if (auto* view = dynamic_cast<ByteViewStreamBuffer*>(buffer))
    {
        total = static_cast<std::uint32_t>(view->takeInto(out, length));
    }
    else
    {
        while (total < length)
        {
            const std::uint32_t wanted = std::min(length - total, readChunkSize);
            const std::size_t before = out.size();
            out.resize(before + wanted);
            const std::streamsize got = buffer->sgetn(&out[before], wanted);
            const auto gotBytes = static_cast<std::uint32_t>(std::max<std::streamsize>(got, 0));
            // Shrinks back after a short sgetn so that out holds only the bytes read; a negative
            // result counts as zero.
            out.resize(before + gotBytes);
            total += gotBytes;
            if (gotBytes < wanted)
            {
                break;
            }
        }
    }
    if (total < length)
    {
        stream.setstate(std::ios_base::eofbit);
    }
    return total;
}

void readTextBytes(std::istream& stream, std::uint32_t length, std::string& out)
{
    readBoundedBytes(stream, length, out);
    const std::size_t zero = out.find('\0');
    if (zero != std::string::npos)
    {
        out.resize(zero);
    }
}

std::uint32_t streamOffset(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    if (buffer == nullptr)
    {
        return unknownStreamOffset;
    }
    const std::streampos position = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    // pubseekoff returns -1 when the buffer cannot report a position.
    if (position == std::streampos(std::streamoff(-1)))
    {
        return unknownStreamOffset;
    }
    return static_cast<std::uint32_t>(static_cast<std::streamoff>(position));
}
} // namespace kvdoc
