#include "model/items/InternedTag.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kvdoc
{
namespace
{
using Entry = InternedTag::Entry;

constexpr std::size_t smallestTable = 64;

/** A slot of the table: the hash beside the entry, so that probing reads no entry it passes. */
struct Slot
{
    Entry* entry = nullptr;
    std::uint32_t hash = 0;
};

/**
    Open addressing with linear probing: no node per entry, and removal
    shifts the run back so that no tombstones pile up.
*/
class TagTable
{
public:
    Entry* acquire(const std::string& text, std::uint32_t hash)
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::size_t at = hash & mask();
        for (; slots[at].entry != nullptr; at = (at + 1) & mask())
        {
            Entry* candidate = slots[at].entry;
            if (slots[at].hash == hash && candidate->text == text)
            {
                candidate->references.fetch_add(1, std::memory_order_relaxed);
                return candidate;
            }
        }
        auto created = std::make_unique<Entry>(text, hash);
        slots[at] = Slot { created.get(), hash };
        ++count;
        if (count * 2 > slots.size())
        {
            resize(slots.size() * 2);
        }
        return created.release();
    }

    /** Drops one reference; the last one, taken only under the lock, removes the entry. */
    void release(Entry* entry) noexcept
    {
        std::uint32_t references = entry->references.load(std::memory_order_relaxed);
        while (references > 1)
        {
            if (entry->references.compare_exchange_weak(references, references - 1, std::memory_order_release,
                                                        std::memory_order_relaxed))
            {
                return;
            }
        }
        const std::lock_guard<std::mutex> guard(lock);
        if (entry->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        {
            return;
        }
        remove(entry);
        std::unique_ptr<Entry> gone(entry);
        if (slots.size() > smallestTable && count * 8 < slots.size())
        {
            resize(slots.size() / 2);
        }
    }

    std::size_t size()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return count;
    }

private:
    std::size_t mask() const noexcept { return slots.size() - 1; }

    void remove(const Entry* entry) noexcept
    {
        std::size_t hole = entry->hash & mask();
        while (slots[hole].entry != entry)
        {
            hole = (hole + 1) & mask();
        }
        // Entries after the hole that could stand in it move back, so every
        // entry stays reachable from its home slot without a gap.
        for (std::size_t next = (hole + 1) & mask(); slots[next].entry != nullptr; next = (next + 1) & mask())
        {
            const std::size_t home = slots[next].hash & mask();
            const bool homeAfterHole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (!homeAfterHole)
            {
                slots[hole] = slots[next];
                hole = next;
            }
        }
        slots[hole] = Slot();
        --count;
    }

    void resize(std::size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(slots);
        for (const Slot& slot : old)
        {
            if (slot.entry != nullptr)
            {
                std::size_t at = slot.hash & mask();
                while (slots[at].entry != nullptr)
                {
                    at = (at + 1) & mask();
                }
                slots[at] = slot;
            }
        }
    }

    std::mutex lock;
    std::vector<Slot> slots = std::vector<Slot>(smallestTable);
    std::size_t count = 0;
};

TagTable& tagTable()
{
    // Never destroyed: items in static storage may drop their tags after it would be.
    static TagTable* const table = new TagTable;
    return *table;
}

/** An entry outside the table has hash 0; one in it never does. */
constexpr std::uint32_t unsharedHash = 0;

/** FNV-1a: tags are short, and this runs for every item read. */
std::uint32_t hashOf(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (const char character : text)
    {
        hash = (hash ^ static_cast<unsigned char>(character)) * 16777619u;
    }
    return hash == unsharedHash ? 1 : hash;
}

/**
    A numbered tag ("Record%0001": digits after the last '%') names one
    item of a series and rarely repeats, so it gets an entry of its own
    instead of a place in the table: reading a long series takes no lock
    and leaves the table small. Equal tags compare by text anyway.
*/
bool isNumbered(const std::string& text)
{
    const std::size_t percent = text.rfind('%');
    if (percent == std::string::npos || percent + 1 == text.size())
    {
        return false;
    }
    for (std::size_t at = percent + 1; at < text.size(); ++at)
    {
        if (text[at] < '0' || text[at] > '9')
        {
            return false;
        }
    }
    return true;
}

/** The default tag, held for the whole run and never counted: every new item starts with it. */
Entry* noTag()
{
    static Entry* const entry = tagTable().acquire("NOTAG", hashOf("NOTAG"));
    return entry;
}

void hold(Entry* entry) noexcept
{
    if (entry != noTag())
    {
        entry->references.fetch_add(1, std::memory_order_relaxed);
    }
}

void drop(Entry* entry) noexcept
{
    if (entry->hash == unsharedHash)
    {
        if (entry->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            std::unique_ptr<Entry> gone(entry);
        }
    }
    else if (entry != noTag())
    {
        tagTable().release(entry);
    }
}

/**
    The tags this thread used last, each holding a reference, so that
    reading a document finds its repeated tags without taking the lock.
*/
class RecentTags
{
public:
    RecentTags() = default;
    RecentTags(const RecentTags&) = delete;
    RecentTags& operator=(const RecentTags&) = delete;
    ~RecentTags()
    {
        for (Entry* entry : slots)
        {
            if (entry != nullptr)
            {
                tagTable().release(entry);
            }
        }
    }

    Entry* acquire(const std::string& text)
    {
        const std::uint32_t hash = hashOf(text);
        Entry*& slot = slots[hash % slotCount];
        if (slot != nullptr && slot->hash == hash && slot->text == text)
        {
            slot->references.fetch_add(1, std::memory_order_relaxed);
            return slot;
        }
        Entry* entry = tagTable().acquire(text, hash);
        entry->references.fetch_add(1, std::memory_order_relaxed);
        if (slot != nullptr)
        {
            tagTable().release(slot);
        }
        slot = entry;
        return entry;
    }

private:
    static constexpr std::size_t slotCount = 256;
    Entry* slots[slotCount] = {};
};

Entry* acquire(const std::string& text)
{
    if (isNumbered(text))
    {
        return std::make_unique<Entry>(text, unsharedHash).release();
    }
    thread_local RecentTags recent;
    return recent.acquire(text);
}
} // namespace

InternedTag::InternedTag() noexcept : entry(noTag()) {}

InternedTag::InternedTag(const std::string& text) : entry(acquire(text)) {}

InternedTag::InternedTag(const InternedTag& other) noexcept : entry(other.entry)
{
    hold(entry);
}

InternedTag& InternedTag::operator=(const InternedTag& other) noexcept
{
    if (entry != other.entry)
    {
        hold(other.entry);
        drop(entry);
        entry = other.entry;
    }
    return *this;
}

InternedTag& InternedTag::operator=(const std::string& text)
{
    if (entry->text != text)
    {
        Entry* replacement = acquire(text);
        drop(entry);
        entry = replacement;
    }
    return *this;
}

InternedTag::~InternedTag()
{
    drop(entry);
}

std::size_t InternedTag::distinctCount()
{
    return tagTable().size();
}
} // namespace kvdoc
