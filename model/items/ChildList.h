#pragma once

#include "model/items/ChildKeys.h"
#include "model/items/Item.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvdoc
{
class ChildList;

/** One child as a multimap would give it: first is its key, second owns it. */
template <bool Constant> struct ChildEntry
{
    using Slot = std::conditional_t<Constant, const std::unique_ptr<Item>, std::unique_ptr<Item>>;

    const std::string& first;
    Slot& second;
};

/**
    A position in a ChildList. It names its child, not a slot, so that it
    stays on that child while others are added or removed, as a multimap
    position would; the index the child remembers makes the common case fast.
*/
template <bool Constant> class ChildIterator
{
public:
    using List = std::conditional_t<Constant, const ChildList, ChildList>;
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = ChildEntry<Constant>;
    using difference_type = std::ptrdiff_t;
    using reference = ChildEntry<Constant>;

    /** What operator-> returns: the entry, kept alive for the expression. */
    struct pointer
    {
        ChildEntry<Constant> entry;
        const ChildEntry<Constant>* operator->() const noexcept { return &entry; }
    };

    ChildIterator() = default;
    ChildIterator(List* owner, std::size_t at);

    /** A constant position from a mutable one. */
    template <bool Other, class = std::enable_if_t<Constant && !Other>>
    ChildIterator(const ChildIterator<Other>& other) : list(other.list), item(other.item)
    {
    }

    reference operator*() const;
    pointer operator->() const { return pointer { **this }; }

    ChildIterator& operator++();
    ChildIterator operator++(int)
    {
        ChildIterator before = *this;
        ++*this;
        return before;
    }
    ChildIterator& operator--();
    ChildIterator operator--(int)
    {
        ChildIterator before = *this;
        --*this;
        return before;
    }

    friend bool operator==(const ChildIterator& left, const ChildIterator& right) noexcept
    {
        return left.item == right.item && (left.item != nullptr || left.list == right.list);
    }
    friend bool operator!=(const ChildIterator& left, const ChildIterator& right) noexcept { return !(left == right); }

private:
    template <bool> friend class ChildIterator;
    friend class ChildList;

    /** The current index of the child (the list's size for the end position). */
    std::size_t resolve() const;

    List* list = nullptr;
    const Item* item = nullptr;
};

/**
    The children of a composite in child order: ascending by key (bytes
    compared unsigned, a key before every longer key it begins), equal keys
    in the order they were added. A child's key is its tag when it was
    added; the key is read from the child, so a tag is stored once. Offers
    what callers used of a multimap.

    Children are held in one array whose spare room is a gap that follows
    the last change: adding or removing beside the previous change moves
    nothing, so a run of changes in child order (a merge, records numbered
    past a digit) costs time in proportion to its length, not to the list's.
*/
class ChildList
{
public:
    using iterator = ChildIterator<false>;
    using const_iterator = ChildIterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using size_type = std::size_t;
    using value_type = ChildEntry<true>;

    ChildList() = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ~ChildList();

    iterator begin() noexcept { return iterator(this, 0); }
    iterator end() noexcept { return iterator(this, used); }
    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, used); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    size_type size() const noexcept { return used; }
    bool empty() const noexcept { return used == 0; }

    /**
        The child at an index in child order (below size()), as an entry's
        second gives it; a walk by index need not find each child again.
    */
    Item& childAtIndex(std::size_t index) const noexcept { return *slotAt(index); }

    iterator lower_bound(const std::string& key) { return iterator(this, lowerIndex(key)); }
    const_iterator lower_bound(const std::string& key) const { return const_iterator(this, lowerIndex(key)); }
    iterator upper_bound(const std::string& key) { return iterator(this, upperIndex(key)); }
    const_iterator upper_bound(const std::string& key) const { return const_iterator(this, upperIndex(key)); }
    std::pair<iterator, iterator> equal_range(const std::string& key) { return { lower_bound(key), upper_bound(key) }; }
    std::pair<const_iterator, const_iterator> equal_range(const std::string& key) const
    {
        return { lower_bound(key), upper_bound(key) };
    }
    iterator find(const std::string& key);
    const_iterator find(const std::string& key) const;
    size_type count(const std::string& key) const { return upperIndex(key) - lowerIndex(key); }

    /** Adds the child under its tag, after the children with that key. */
    void insert(std::unique_ptr<Item> child);

    /** Adds the child at the end under the key (not its tag if it was renamed); the caller keeps the order. */
    void appendWithKey(std::unique_ptr<Item> child, const std::string& key);

    /** Adds the child at the end, out of order until restoreOrder: for reading many at once. */
    void appendUnordered(std::unique_ptr<Item> child);

    /** Puts children added by appendUnordered in child order (stable). */
    void restoreOrder();

    /** Replaces the child at position, which keeps its key. */
    void replace(iterator position, std::unique_ptr<Item> replacement);

    /** Removes and destroys the child; returns the position after it. */
    iterator erase(iterator position);

    /** Removes and destroys, in one pass, every child for whose position remove is true; returns how many. */
    template <class Remove> std::size_t eraseIf(Remove remove)
    {
        std::vector<char> doomed(used, 0);
        try
        {
            for (std::size_t at = 0; at < used; ++at)
            {
                doomed[at] = remove(iterator(this, at)) ? 1 : 0;
            }
        }
        catch (...)
        {
            // Those found before the failure are gone, as one at a time would have it.
            eraseMarked(doomed);
            throw;
        }
        return eraseMarked(doomed);
    }

    void clear() noexcept;
    void swap(ChildList& other) noexcept;

    /** Moves every child out, in child order, each no longer a child; the list is left empty. */
    std::vector<std::unique_ptr<Item>> releaseAll();

    /** The key of a child. */
    static const std::string& keyOf(const Item& child)
    {
        return child.keyKept ? ChildKeys::of(child) : child.tag.text();
    }

private:
    template <bool> friend class ChildIterator;

    using Slot = std::unique_ptr<Item>;

    /** The slot of the child at a position in child order (below size()). */
    Slot& slotAt(std::size_t at) const noexcept { return cells[at < gapAt ? at : at + gapLength]; }
    Item* childAt(std::size_t at) const noexcept { return at < used ? slotAt(at).get() : nullptr; }

    std::size_t lowerIndex(const std::string& key) const;
    std::size_t upperIndex(const std::string& key) const;
    /** What upperIndex gives, found in a few steps when the place is at or just after the gap. */
    std::size_t upperIndexFromGap(const std::string& key) const;
    /** The first index in [low, high) whose key is after key, or high. */
    std::size_t upperIndexBetween(const std::string& key, std::size_t low, std::size_t high) const;
    std::size_t indexOf(const Item& child) const;
    void renumber(std::size_t from, std::size_t to) const;
    void moveGap(std::size_t to) noexcept;
    void openGap(std::size_t at);
    void fitRoom(std::size_t room);
    std::size_t room() const noexcept { return std::size_t { used } + gapLength; }
    void put(std::size_t at, std::unique_ptr<Item> child);
    std::size_t eraseMarked(const std::vector<char>& doomed) noexcept;
    void adopt(Item& child);

    // A child's hint is the index of its cell: children before the gap sit
    // at their position, those after it gapLength further on.
    Slot* cells = nullptr;
    std::uint32_t used = 0;
    std::uint32_t gapAt = 0;
    std::uint32_t gapLength = 0;
};

template <bool Constant>
ChildIterator<Constant>::ChildIterator(List* owner, std::size_t at) : list(owner), item(owner->childAt(at))
{
}

template <bool Constant> std::size_t ChildIterator<Constant>::resolve() const
{
    return item == nullptr ? list->size() : list->indexOf(*item);
}

template <bool Constant> typename ChildIterator<Constant>::reference ChildIterator<Constant>::operator*() const
{
    auto& slot = list->slotAt(resolve());
    return reference { ChildList::keyOf(*slot), slot };
}

template <bool Constant> ChildIterator<Constant>& ChildIterator<Constant>::operator++()
{
    item = list->childAt(resolve() + 1);
    return *this;
}

template <bool Constant> ChildIterator<Constant>& ChildIterator<Constant>::operator--()
{
    item = list->childAt(resolve() - 1);
    return *this;
}
} // namespace kvdoc
