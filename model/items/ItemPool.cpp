#include "model/items/ItemPool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TARNIL_ITEM_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNIL_ITEM_POOL_OFF 1
#endif
#endif

namespace kvdoc
{
namespace
{
constexpr std::size_t granule = 8;
constexpr std::size_t classCount = BlockPool::largestBlock / granule;
constexpr std::size_t slabSize = 64 * 1024;

std::size_t classIndex(std::size_t size) noexcept
{
    return (size + granule - 1) / granule - 1;
}
} // namespace

/**
    The blocks of one size: freed ones first, then the rest of the newest
    slab. When the last live block goes, all slabs but one go back to the
    heap: a large document's items do not stay with the process.
*/
class BlockPool::SizeClass
{
    struct FreeBlock
    {
        FreeBlock* next;
    };

public:
    void* take(std::size_t blockSize)
    {
        const std::lock_guard<std::mutex> guard(lock);
        ++live;
        if (freed != nullptr)
        {
            FreeBlock* block = freed;
            freed = block->next;
            return block;
        }
        if (slabEnd - slabNext < static_cast<std::ptrdiff_t>(blockSize))
        {
            // Not filled: every block is written by the item built in it.
            slabs.push_back(std::unique_ptr<FreeBlock[]>(new FreeBlock[slabSize / sizeof(FreeBlock)]));
            slabNext = reinterpret_cast<char*>(slabs.back().get());
            slabEnd = slabNext + slabSize;
        }
        char* block = slabNext;
        slabNext += blockSize;
        return block;
    }

    void giveBack(void* block) noexcept
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (--live == 0)
        {
            keepOneEmptySlab();
            return;
        }
        auto* freedBlock = static_cast<FreeBlock*>(block);
        freedBlock->next = freed;
        freed = freedBlock;
    }

    std::size_t slabCount()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return slabs.size();
    }

private:
    void keepOneEmptySlab() noexcept
    {
        // The oldest slab stays, so that one item made and dropped over and over does not churn the heap;
        // the newer ones lie nearer the heap's top, from where the heap can give them back to the system.
        slabs.erase(slabs.begin() + 1, slabs.end());
        freed = nullptr;
        slabNext = reinterpret_cast<char*>(slabs.front().get());
        slabEnd = slabNext + slabSize;
    }

    std::mutex lock;
    std::size_t live = 0;
    FreeBlock* freed = nullptr;
    char* slabNext = nullptr;
    char* slabEnd = nullptr;
    std::vector<std::unique_ptr<FreeBlock[]>> slabs;
};

BlockPool::BlockPool() : classes(std::make_unique<SizeClass[]>(classCount)) {}

BlockPool::~BlockPool() = default;

void* BlockPool::take(std::size_t size)
{
    const std::size_t index = classIndex(size);
    return classes[index].take((index + 1) * granule);
}

void BlockPool::giveBack(void* block, std::size_t size) noexcept
{
    classes[classIndex(size)].giveBack(block);
}

std::size_t BlockPool::heldBytes() const
{
    std::size_t slabs = 0;
    for (std::size_t index = 0; index < classCount; ++index)
    {
        slabs += classes[index].slabCount();
    }
    return slabs * slabSize;
}

namespace
{
bool pooled(std::size_t size) noexcept
{
#ifdef TARNIL_ITEM_POOL_OFF
    (void)size;
    return false;
#else
    return size != 0 && size <= BlockPool::largestBlock;
#endif
}

BlockPool& itemBlocks()
{
    // Never destroyed: items in static storage may be freed after it would be.
    static BlockPool* const pool = new BlockPool;
    return *pool;
}
} // namespace

void* ItemPool::allocate(std::size_t size)
{
    return pooled(size) ? itemBlocks().take(size) : ::operator new(size);
}

void ItemPool::release(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
    {
        return;
    }
    if (pooled(size))
    {
        itemBlocks().giveBack(block, size);
    }
    else
    {
        ::operator delete(block);
    }
}
} // namespace kvdoc
