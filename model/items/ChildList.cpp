#include "model/items/ChildList.h"

#include "model/items/ChildKeys.h"

#include <algorithm>

namespace kvdoc
{
namespace
{
constexpr std::size_t smallList = 4096;

bool keyBefore(const std::unique_ptr<Item>& left, const std::unique_ptr<Item>& right)
{
    return ChildList::keyOf(*left) < ChildList::keyOf(*right);
}
} // namespace

ChildList::~ChildList() = default;

std::size_t ChildList::lowerIndex(const std::string& key) const
{
    const auto found = std::lower_bound(slots.begin(), slots.end(), key,
                                        [](const std::unique_ptr<Item>& slot, const std::string& wanted)
                                        { return keyOf(*slot) < wanted; });
    return static_cast<std::size_t>(found - slots.begin());
}

std::size_t ChildList::upperIndex(const std::string& key) const
{
    const auto found = std::upper_bound(slots.begin(), slots.end(), key,
                                        [](const std::string& wanted, const std::unique_ptr<Item>& slot)
                                        { return wanted < keyOf(*slot); });
    return static_cast<std::size_t>(found - slots.begin());
}

std::size_t ChildList::indexOf(const Item& child) const
{
    if (child.childIndexHint < slots.size() && slots[child.childIndexHint].get() == &child)
    {
        return child.childIndexHint;
    }
    // A child put in through a position's second: it stands among those with its key.
    const std::string& key = keyOf(child);
    for (std::size_t at = lowerIndex(key); at < slots.size() && keyOf(*slots[at]) == key; ++at)
    {
        if (slots[at].get() == &child)
        {
            child.childIndexHint = static_cast<std::uint32_t>(at);
            return at;
        }
    }
    return slots.size();
}

void ChildList::renumber(std::size_t from) const
{
    for (std::size_t at = from; at < slots.size(); ++at)
    {
        slots[at]->childIndexHint = static_cast<std::uint32_t>(at);
    }
}

ChildList::iterator ChildList::find(const std::string& key)
{
    const std::size_t at = lowerIndex(key);
    return at < slots.size() && keyOf(*slots[at]) == key ? iterator(this, at) : end();
}

ChildList::const_iterator ChildList::find(const std::string& key) const
{
    const std::size_t at = lowerIndex(key);
    return at < slots.size() && keyOf(*slots[at]) == key ? const_iterator(this, at) : end();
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

void ChildList::insert(std::unique_ptr<Item> child)
{
    adopt(*child);
    const std::size_t at = upperIndex(child->tag);
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(at), std::move(child));
    renumber(at);
}

void ChildList::appendWithKey(std::unique_ptr<Item> child, const std::string& key)
{
    adopt(*child);
    if (child->tag != key)
    {
        ChildKeys::keep(*child, key);
    }
    child->childIndexHint = static_cast<std::uint32_t>(slots.size());
    slots.push_back(std::move(child));
}

void ChildList::appendUnordered(std::unique_ptr<Item> child)
{
    adopt(*child);
    child->childIndexHint = static_cast<std::uint32_t>(slots.size());
    slots.push_back(std::move(child));
}

void ChildList::restoreOrder()
{
    if (!std::is_sorted(slots.begin(), slots.end(), keyBefore))
    {
        std::stable_sort(slots.begin(), slots.end(), keyBefore);
        renumber(0);
    }
    // Small lists give back their spare room; a large one keeps it, since
    // a second full-size array for a moment would cost more than it saves.
    if (slots.size() <= smallList && slots.capacity() > slots.size())
    {
        slots.shrink_to_fit();
    }
}

void ChildList::replace(iterator position, std::unique_ptr<Item> replacement)
{
    auto& slot = slots[position.resolve()];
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
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(at));
    renumber(at);
    return iterator(this, at);
}

std::size_t ChildList::eraseMarked(const std::vector<char>& doomed) noexcept
{
    std::size_t kept = 0;
    for (std::size_t at = 0; at < slots.size(); ++at)
    {
        if (doomed[at] == 0)
        {
            slots[kept++].swap(slots[at]);
        }
    }
    const std::size_t removed = slots.size() - kept;
    slots.resize(kept);
    renumber(0);
    return removed;
}

void ChildList::clear() noexcept
{
    slots.clear();
}
} // namespace kvdoc
