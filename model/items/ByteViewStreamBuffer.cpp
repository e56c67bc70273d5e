#include "model/items/ByteViewStreamBuffer.h"

namespace kvdoc
{
ByteViewStreamBuffer::ByteViewStreamBuffer(const char* begin, std::size_t length)
{
    // The get area is read-only in use; streambuf only wants non-const pointers.
    char* first = const_cast<char*>(begin);
    setg(first, first, first + length);
}

std::size_t ByteViewStreamBuffer::takeInto(std::string& out, std::size_t length)
{
    const auto left = static_cast<std::size_t>(egptr() - gptr());
    const std::size_t count = length < left ? length : left;
    out.append(gptr(), count);
    setg(eback(), gptr() + count, egptr());
    return count;
}

std::size_t ByteViewStreamBuffer::takeView(const char*& data, std::size_t length)
{
    const auto left = static_cast<std::size_t>(egptr() - gptr());
    const std::size_t count = length < left ? length : left;
    data = gptr();
    setg(eback(), gptr() + count, egptr());
    return count;
}

std::streambuf::pos_type ByteViewStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                       std::ios_base::openmode which)
{
    if ((which & std::ios_base::in) == 0)
    {
        return pos_type(off_type(-1));
    }
    off_type base = 0;
    if (direction == std::ios_base::cur)
    {
        base = gptr() - eback();
    }
    else if (direction == std::ios_base::end)
    {
        base = egptr() - eback();
    }
    const off_type target = base + offset;
    if (target < 0 || target > egptr() - eback())
    {
        return pos_type(off_type(-1));
    }
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

std::streambuf::pos_type ByteViewStreamBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

std::streamsize ByteViewStreamBuffer::showmanyc()
{
    const std::streamsize left = egptr() - gptr();
    return left > 0 ? left : -1;
}
} // namespace kvdoc
