#include "model/base/LargeBuffer.h"

#include "model/base/BinaryFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace kvdoc
{
namespace
{
constexpr std::size_t hugePageSize = std::size_t(2) << 20;
// From half a huge page on, one huge page costs less than faulting in the
// small pages it replaces (on a virtual machine a small page's fault can
// cost as much as filling a huge page), and wastes at most as much as it holds.
constexpr std::size_t adviceThreshold = hugePageSize / 2;

// glibc serves a large block from a mapping of its own, with a 16-byte head
// before the bytes; a mapping of whole huge pages starts on a huge page.
constexpr std::size_t blockHead = 16;
// What malloc adds to a request before it rounds the mapping up to a page.
constexpr std::size_t mallocOverhead = 16;

/** The capacity whose allocation (the capacity, its terminator, malloc's own) fills whole huge pages. */
std::size_t wholeHugePagesCapacity(std::size_t needed)
{
    const std::size_t overhead = mallocOverhead + blockHead + 1;
    const std::size_t pages = (needed + overhead + hugePageSize - 1) / hugePageSize;
    return pages * hugePageSize - overhead;
}

/**
    Whether the bytes at begin are the whole of a block of their own mapping
    of blockSize bytes, as glibc's head before them says (its size, with the
    mark of a mapped block); only then is the first huge page ours alone.
*/
bool isMappedBlockOf(std::uintptr_t begin, std::size_t blockSize)
{
    constexpr std::size_t mappedMark = 2;
    std::size_t head = 0;
    std::memcpy(&head, reinterpret_cast<const void*>(begin - sizeof head), sizeof head);
    return head == (blockSize | mappedMark);
}

// glibc keeps freed blocks below 32 MiB for reuse by itself (its mapping
// threshold rises to their size), but maps every larger block afresh.
constexpr std::size_t smallestKeptBlock = std::size_t(32) << 20;
// The buffers of the largest document accepted (its content, the few bytes
// the document adds, whole huge pages): at every size a document's next
// operation writes into pages already in place rather than a second fresh
// buffer. The operation held that memory already; kept, it goes back within
// the idle span. Anything larger is no document's and is simply released.
constexpr std::size_t largestKeptBlock =
    static_cast<std::size_t>(kvutils::largestDocumentBytes) + (std::size_t(64) << 20);

/**
    The one block kept for reuse. Its memory goes back to the system once
    no large buffer has taken it for the idle span: at the next use of the
    block, or when the program asks (releaseKeptBlockIfIdle). No thread of
    its own: a library that links into a program starts none.
*/
class KeptBlock
{
public:
    /** Swaps the block into buffer (empty) when its capacity fits needed (see takeKeptBlock). */
    bool take(std::string& buffer, std::size_t needed)
    {
        std::string found;
        {
            const std::lock_guard<std::mutex> hold(lock);
            dropWhenIdle(found);
            if (block.capacity() < needed || block.capacity() / 2 > needed)
                return false;
            found.swap(block);
        }
        found.clear();
        buffer.swap(found);
        return true;
    }

    /** Keeps buffer (cleared), handing back the block kept before, to be freed outside the lock. */
    void keep(std::string& buffer, std::string& released)
    {
        const std::lock_guard<std::mutex> hold(lock);
        released.swap(block);
        block.swap(buffer);
        keptAt = std::chrono::steady_clock::now();
    }

    void release()
    {
        std::string released;
        const std::lock_guard<std::mutex> hold(lock);
        released.swap(block);
    }

    void releaseIfIdle()
    {
        std::string released;
        const std::lock_guard<std::mutex> hold(lock);
        dropWhenIdle(released);
    }

    std::size_t capacity()
    {
        std::string released;
        const std::lock_guard<std::mutex> hold(lock);
        dropWhenIdle(released);
        return holdsBlock() ? block.capacity() : 0;
    }

    void setIdleSpan(std::chrono::milliseconds span)
    {
        const std::lock_guard<std::mutex> hold(lock);
        idleSpan = span;
    }

private:
    /** An empty string still has room for a few bytes of its own: only a kept block counts. */
    bool holdsBlock() const { return block.capacity() >= smallestKeptBlock; }

    /** Moves a block left idle for the span into released (the caller frees it); under the lock. */
    void dropWhenIdle(std::string& released)
    {
        if (holdsBlock() && std::chrono::steady_clock::now() >= keptAt + idleSpan)
            released.swap(block);
    }

    std::mutex lock;
    std::string block;
    std::chrono::steady_clock::time_point keptAt;
    std::chrono::milliseconds idleSpan { std::chrono::minutes(1) };
};

KeptBlock& keptBlock()
{
    static KeptBlock kept;
    return kept;
}

/**
    Swaps the kept block into buffer (empty) when its capacity is at least
    needed and at most twice that, so that a small buffer does not hold a
    large block; true when it did.
*/
bool takeKeptBlock(std::string& buffer, std::size_t needed)
{
    return buffer.empty() && keptBlock().take(buffer, needed);
}

void adviseHugePages(std::uintptr_t first, std::uintptr_t last)
{
    if (last > first)
    {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}
/**
    malloc wrote its head (and the string its bytes) before the advice, in a
    small page, so the rest of the first huge page would fault in 4 KiB at a
    time, each as dear on some machines as a whole huge page. Those bytes
    are set aside, their pages given back, and written again: the first
    write faults in one huge page.
*/
void refaultAsHugePage(std::uintptr_t block, std::size_t written)
{
    if (written >= hugePageSize)
        return;
    auto* start = reinterpret_cast<char*>(block);
    const std::string saved(start, written);
    madvise(start, hugePageSize, MADV_DONTNEED);
    std::memcpy(start, saved.data(), written);
}

/**
    Faults in the pages under size bytes at begin, writable, without writing them: the system hands them out
    zeroed already, so a write of every page would only cost a pass more. False when the system cannot (before
    Linux 5.14): the caller writes them.
*/
bool populateForWriting(char* begin, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(pageSize - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size + pageSize - 1) & ~(pageSize - 1);
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)begin;
    (void)size;
    return false;
#endif
}

/** reserveLargeBuffer, true when buffer took the kept block, whose pages are already in place. */
bool reserveLargeBufferReporting(std::string& buffer, std::size_t size)
{
    const std::size_t needed = buffer.size() + size;
    if (needed <= buffer.capacity())
    {
        return false;
    }
    if (needed < adviceThreshold)
    {
        buffer.reserve(needed);
        return false;
    }
    if (takeKeptBlock(buffer, needed))
    {
        return true;
    }
    // At least double, so that the string does not round the request up on its own.
    const std::size_t capacity = wholeHugePagesCapacity(std::max(needed, 2 * buffer.capacity()));
    buffer.reserve(capacity);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t block = begin - blockHead;
    const std::size_t blockSize = capacity + mallocOverhead + blockHead + 1;
    if (buffer.capacity() == capacity && block % hugePageSize == 0 && isMappedBlockOf(begin, blockSize))
    {
        // The whole block is huge pages, the bytes at its head among them.
        adviseHugePages(block, block + blockSize);
        refaultAsHugePage(block, blockHead + buffer.size() + 1);
        return false;
    }
    // A block placed otherwise: only the whole huge pages inside it. The advice is a hint and may be refused.
    adviseHugePages((begin + hugePageSize - 1) & ~std::uintptr_t(hugePageSize - 1),
                    (begin + buffer.capacity()) & ~std::uintptr_t(hugePageSize - 1));
    return false;
}
} // namespace

void reserveLargeBuffer(std::string& buffer, std::size_t size)
{
    reserveLargeBufferReporting(buffer, size);
}

std::size_t largeBufferCapacity(std::size_t size)
{
    return size < adviceThreshold ? size : wholeHugePagesCapacity(size);
}

bool isKeptForReuse(std::size_t capacity)
{
    return capacity >= smallestKeptBlock && capacity <= largestKeptBlock;
}

void keepForReuse(std::string&& buffer)
{
    std::string released;
    if (isKeptForReuse(buffer.capacity()))
    {
        buffer.clear();
        keptBlock().keep(buffer, released);
    }
    else
    {
        released.swap(buffer);
    }
    // The block let go (the one kept before, or this one) is freed outside the lock.
}

void releaseKeptBlock()
{
    keptBlock().release();
}

void releaseKeptBlockIfIdle()
{
    keptBlock().releaseIfIdle();
}

std::size_t keptBlockCapacity()
{
    return keptBlock().capacity();
}

void setKeptBlockIdleSpan(std::chrono::milliseconds span)
{
    keptBlock().setIdleSpan(span);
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
    if (!reserveLargeBufferReporting(buffer, size) && !populateForWriting(buffer.data(), size))
    {
        buffer.resize(size);
        buffer.clear();
    }
    return buffer;
}
} // namespace kvdoc
