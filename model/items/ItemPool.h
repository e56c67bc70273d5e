#pragma once

#include <cstddef>
#include <memory>

namespace kvdoc
{
/**
    Small blocks carved out of large slabs, one free list per size class
    (multiples of 8 bytes up to 128): no header per block and no rounding
    beyond 8 bytes. One lock per class, so that trees on different threads
    may take and give back at once. Freed blocks serve the next blocks of
    their class; when a class has no live block left, it keeps one slab and
    gives the others back to the heap.
*/
class BlockPool
{
public:
    static constexpr std::size_t largestBlock = 128;

    BlockPool();
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    /** A block of at least size bytes (1 to largestBlock), aligned to 8. */
    void* take(std::size_t size);

    /** Gives back a block that take(size) gave, with the same size. */
    void giveBack(void* block, std::size_t size) noexcept;

    /** The bytes of the slabs the pool holds now, live or free. */
    std::size_t heldBytes() const;

private:
    class SizeClass;
    std::unique_ptr<SizeClass[]> classes;
};

/**
    Where items live. A document holds millions of small items; the general
    heap adds a header to each and rounds its size up to 16, which costs a
    fifth of a small item. Larger kinds, and builds with the address
    sanitizer (which must see every item on its own), use the general heap.
*/
class ItemPool
{
public:
    static void* allocate(std::size_t size);
    static void release(void* block, std::size_t size) noexcept;
};
} // namespace kvdoc
