#include "model/items/ChildList.h"

#include "model/items/ChildKeys.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kvdoc
{
// Every composite holds one: no larger than the vector it replaced.
static_assert(sizeof(ChildList) <= 3 * sizeof(void*), "a child list grew");

namespace
{
constexpr std::size_t smallList = 4096;

bool keyBefore(const std::unique_ptr<Item>& left, const std::unique_ptr<Item>& right)
{
    return ChildList::keyOf(*left) < ChildList::keyOf(*right);
}

using Cells = std::allocator<std::unique_ptr<Item>>;

/** Room for cells, all empty. An allocator's array, which, unlike new[], keeps no used before it. */
std::unique_ptr<Item>* allocateCells(std::size_t room)
{
    if (room == 0)
        return nullptr;
    Cells cells;
    auto* first = cells.allocate(room);
    std::uninitialized_value_construct_n(first, room);
    return first;
}

void releaseCells(std::unique_ptr<Item>* first, std::size_t room) noexcept
{
    if (first == nullptr)
        return;
    std::destroy_n(first, room);
    Cells().deallocate(first, room);
}
} // namespace

ChildList::~ChildList()
{
    clear();
}

std::size_t ChildList::lowerIndex(const std::string& key) const
{
    std::size_t low = 0;
    std::size_t high = used;
    while (low < high)
    {
        const std::size_t middle = low + (high - low) / 2;
        if (keyOf(*slotAt(middle)) < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::size_t ChildList::upperIndex(const std::string& key) const
{
    return upperIndexBetween(key, 0, used);
}

std::size_t ChildList::upperIndexBetween(const std::string& key, std::size_t low, std::size_t high) const
{
    while (low < high)
    {
        const std::size_t middle = low + (high - low) / 2;
        if (key < keyOf(*slotAt(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

std::size_t ChildList::indexOf(const Item& child) const
{
    const std::size_t cell = child.childIndexHint;
    if (cell < gapAt && cells[cell].get() == &child)
    {
        return cell;
    }
    if (cell >= std::size_t { gapAt } + gapLength && cell < room() && cells[cell].get() == &child)
    {
        return cell - gapLength;
    }
    // A child put in through a position's second: it stands among those with its key.
    const std::string& key = keyOf(child);
    for (std::size_t at = lowerIndex(key); at < used && keyOf(*slotAt(at)) == key; ++at)
    {
        if (slotAt(at).get() == &child)
        {
            renumber(at, at + 1);
            return at;
        }
    }
    return used;
}

void ChildList::renumber(std::size_t from, std::size_t to) const
{
    for (std::size_t at = from; at < to; ++at)
    {
        slotAt(at)->childIndexHint = static_cast<std::uint32_t>(at < gapAt ? at : at + gapLength);
    }
}

void ChildList::moveGap(std::size_t to) noexcept
{
    const std::size_t from = gapAt;
    if (to < from)
    {
        std::move_backward(cells + to, cells + from, cells + from + gapLength);
        gapAt = static_cast<std::uint32_t>(to);
        renumber(to, from);
    }
    else if (to > from)
    {
        std::move(cells + from + gapLength, cells + to + gapLength, cells + from);
        gapAt = static_cast<std::uint32_t>(to);
        renumber(from, to);
    }
}

void ChildList::fitRoom(std::size_t newRoom)
{
    if (newRoom > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many children");
    auto* fresh = allocateCells(newRoom);
    const std::size_t after = used - gapAt;
    std::move(cells, cells + gapAt, fresh);
    std::move(cells + gapAt + gapLength, cells + room(), fresh + newRoom - after);
    releaseCells(cells, room());
    cells = fresh;
    gapLength = static_cast<std::uint32_t>(newRoom - used);
    renumber(gapAt, used);
}

void ChildList::openGap(std::size_t at)
{
    if (gapLength > 0)
    {
        moveGap(at);
        return;
    }
    // No room left: the gap is empty, so it may stand anywhere before it widens.
    gapAt = static_cast<std::uint32_t>(at);
    fitRoom(used == 0 ? 1 : 2 * std::size_t { used });
}

void ChildList::put(std::size_t at, std::unique_ptr<Item> child)
{
    openGap(at);
    adopt(*child);
    child->childIndexHint = gapAt;
    cells[gapAt] = std::move(child);
    ++gapAt;
    --gapLength;
    ++used;
}

ChildList::iterator ChildList::find(const std::string& key)
{
    const std::size_t at = lowerIndex(key);
    return at < used && keyOf(*slotAt(at)) == key ? iterator(this, at) : end();
}

ChildList::const_iterator ChildList::find(const std::string& key) const
{
    const std::size_t at = lowerIndex(key);
    return at < used && keyOf(*slotAt(at)) == key ? const_iterator(this, at) : end();
}

void ChildList::adopt(Item& child)
{
    // The key is the tag the child has now.
    if (child.keyKept)
    {
        ChildKeys::forget(child);
    }
    child.heldAsChild = true;
}

std::size_t ChildList::upperIndexFromGap(const std::string& key) const
{
    const std::size_t start = gapAt;
    if (start > used || (start > 0 && key < keyOf(*slotAt(start - 1))))
        return upperIndex(key);
    // Its place is at or after the gap: probe 1, 2, 4... children on, then search the last stride.
    std::size_t low = start;
    std::size_t high = used;
    for (std::size_t stride = 1; low < used; stride *= 2)
    {
        const std::size_t probe = std::min(low + stride - 1, std::size_t { used } - 1);
        if (key < keyOf(*slotAt(probe)))
        {
            high = probe;
            break;
        }
        low = probe + 1;
    }
    return upperIndexBetween(key, low, high);
}

void ChildList::insert(std::unique_ptr<Item> child)
{
    // Its tag is its key once adopted, whatever key it was kept under before. Inserts in key order (a merge,
    // a growing journal) land just after the previous one, so the search starts at the gap.
    const std::size_t at = upperIndexFromGap(child->tag);
    put(at, std::move(child));
}

void ChildList::appendWithKey(std::unique_ptr<Item> child, const std::string& key)
{
    Item& added = *child;
    put(used, std::move(child));
    if (added.tag != key)
    {
        ChildKeys::keep(added, key);
    }
}

void ChildList::appendUnordered(std::unique_ptr<Item> child)
{
    put(used, std::move(child));
}

void ChildList::restoreOrder()
{
    const auto ordered = [this]
    {
        for (std::size_t at = 1; at < used; ++at)
        {
            if (keyOf(*slotAt(at)) < keyOf(*slotAt(at - 1)))
                return false;
        }
        return true;
    };
    if (!ordered())
    {
        moveGap(used);
        std::stable_sort(cells, cells + used, keyBefore);
        renumber(0, used);
    }
    // Small lists give back their spare room; a large one keeps it, since
    // a second full-size array for a moment would cost more than it saves.
    if (used <= smallList && gapLength > 0)
    {
        try
        {
            moveGap(used);
            fitRoom(used);
        }
        catch (const std::bad_alloc&)
        {
            // Only spare room stays; the children are in order all the same.
        }
    }
}

void ChildList::replace(iterator position, std::unique_ptr<Item> replacement)
{
    auto& slot = slotAt(position.resolve());
    const std::string key = keyOf(*slot);
    adopt(*replacement);
    if (replacement->tag != key)
    {
        ChildKeys::keep(*replacement, key);
    }
    replacement->childIndexHint = slot->childIndexHint;
    slot = std::move(replacement);
}

ChildList::iterator ChildList::erase(iterator position)
{
    const std::size_t at = position.resolve();
    moveGap(at);
    // Destroyed once the list is whole again.
    const std::unique_ptr<Item> doomed = std::move(cells[at + gapLength]);
    ++gapLength;
    --used;
    return iterator(this, at);
}

std::size_t ChildList::eraseMarked(const std::vector<char>& doomed) noexcept
{
    moveGap(used);
    std::size_t kept = 0;
    for (std::size_t at = 0; at < used; ++at)
    {
        if (doomed[at] == 0)
        {
            cells[kept++].swap(cells[at]);
        }
    }
    const std::size_t removed = used - kept;
    for (std::size_t at = kept; at < used; ++at)
    {
        cells[at].reset();
    }
    used = static_cast<std::uint32_t>(kept);
    gapAt = used;
    gapLength += static_cast<std::uint32_t>(removed);
    renumber(0, used);
    return removed;
}

void ChildList::clear() noexcept
{
    // Children go first to last, as they came.
    for (std::size_t at = 0; at < used; ++at)
    {
        slotAt(at).reset();
    }
    releaseCells(cells, room());
    cells = nullptr;
    used = 0;
    gapAt = 0;
    gapLength = 0;
}

std::vector<std::unique_ptr<Item>> ChildList::releaseAll()
{
    std::vector<std::unique_ptr<Item>> released;
    released.reserve(used);
    for (std::size_t at = 0; at < used; ++at)
    {
        Item& child = *slotAt(at);
        // Its key goes with the list: a later rename is a rename, nothing to keep.
        if (child.keyKept)
            ChildKeys::forget(child);
        child.heldAsChild = false;
        released.push_back(std::move(slotAt(at)));
    }
    clear();
    return released;
}

void ChildList::swap(ChildList& other) noexcept
{
    std::swap(cells, other.cells);
    std::swap(used, other.used);
    std::swap(gapAt, other.gapAt);
    std::swap(gapLength, other.gapLength);
}
} // namespace kvdoc
