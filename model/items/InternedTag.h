#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvdoc
{
/**
    An item's tag, held once per process for all items with the same text:
    documents repeat a few tags over and over. A reference-counted entry in
    a shared table, safe to copy and drop on any thread; the text stays at
    one address while any holder lives, so keys can be read by reference.
    A numbered tag ("Record%0001") is shared only by copies of its item.
*/
class InternedTag
{
public:
    /** "NOTAG", the tag of an item before one is set. */
    InternedTag() noexcept;
    explicit InternedTag(const std::string& text);
    InternedTag(const InternedTag& other) noexcept;
    InternedTag& operator=(const InternedTag& other) noexcept;
    InternedTag& operator=(const std::string& text);
    ~InternedTag();

    const std::string& text() const noexcept { return entry->text; }
    operator const std::string&() const noexcept { return text(); }
    const char* c_str() const noexcept { return text().c_str(); }
    std::size_t size() const noexcept { return text().size(); }
    bool empty() const noexcept { return text().empty(); }

    /** How many distinct tags the shared table holds now. */
    static std::size_t distinctCount();

    /** One tag's text and how many holders it has; the shared table owns it. */
    struct Entry
    {
        Entry(const std::string& tagText, std::uint32_t tagHash) : hash(tagHash), text(tagText) {}

        std::atomic<std::uint32_t> references { 1 };
        std::uint32_t hash;
        std::string text;
    };

private:
    Entry* entry;
};

inline bool operator==(const InternedTag& left, const std::string& right) noexcept
{
    return left.text() == right;
}
inline bool operator!=(const InternedTag& left, const std::string& right) noexcept
{
    return left.text() != right;
}
} // namespace kvdoc
