#pragma once

#include <streambuf>
#include <string>

namespace kvdoc
{
/**
    A read-only stream buffer over bytes that the caller keeps alive, so
    that a whole document can be read as a stream without copying it.
    Positions count from the first byte.
*/
class ByteViewStreamBuffer : public std::streambuf
{
public:
    ByteViewStreamBuffer(const char* begin, std::size_t length);
    explicit ByteViewStreamBuffer(const std::string& bytes) : ByteViewStreamBuffer(bytes.data(), bytes.size()) {}

    /**
        Lets the items read from this buffer keep views of its large values
        (BinaryItem) instead of copies: the caller then keeps the bytes,
        unchanged, for as long as those items live.
    */
    void lendBytes() noexcept { lends = true; }
    bool lendsBytes() const noexcept { return lends; }

    /** Appends up to length of the next bytes to out in one copy and moves past them; returns how many. */
    std::size_t takeInto(std::string& out, std::size_t length);

    /** Points data at up to length of the next bytes, without copying, and moves past them; returns how many. */
    std::size_t takeView(const char*& data, std::size_t length);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override;

private:
    bool lends = false;
};
} // namespace kvdoc
