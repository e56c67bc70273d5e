#include "model/base/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace kvdoc
{
namespace
{
constexpr std::size_t hugePageSize = std::size_t(2) << 20;
constexpr std::size_t adviceThreshold = 4 * hugePageSize;
} // namespace

void reserveLargeBuffer(std::string& buffer, std::size_t size)
{
    const std::size_t needed = buffer.size() + size;
    if (needed <= buffer.capacity())
    {
        return;
    }
    buffer.reserve(needed);
    if (needed < adviceThreshold)
    {
        return;
    }
    // Only whole huge pages inside the block; the advice is a hint and may be refused.
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + hugePageSize - 1) & ~std::uintptr_t(hugePageSize - 1);
    const std::uintptr_t last = (begin + buffer.capacity()) & ~std::uintptr_t(hugePageSize - 1);
    if (last > first)
    {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

std::string copyOfLargeBuffer(const std::string& bytes)
{
    std::string copy;
    reserveLargeBuffer(copy, bytes.size());
    copy.append(bytes);
    return copy;
}

std::string touchedLargeBuffer(std::size_t size)
{
    std::string buffer;
    reserveLargeBuffer(buffer, size);
    buffer.resize(size);
    buffer.clear();
    return buffer;
}
} // namespace kvdoc
