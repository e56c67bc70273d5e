/*
 * Feeds a composite's children to a hash in bounded pieces, in the item byte format without a
 * schema. Small items are serialized into a pending buffer, which goes to the digest once it
 * reaches 64 KiB. A raw binary value is hashed straight from its bytes after its head and length.
 * A raw composite that the WritePlan marked large is written as its head, its exact value size and
 * then its children, recursively. digestCompositeValue builds the WritePlan first, because
 * largeRawComposite reads it through the thread's current plan. Pending bytes are wiped after
 * every flush and on destruction.
 */
#include "model/items/ValueDigest.h"

#include "model/items/BinaryItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/WritePlan.h"
#include "security/crypto/HashAlgorithm.h"
#include "security/crypto/SecureWipe.h"

#include <string>
#include <unordered_map>

namespace kvdoc
{
namespace
{
constexpr std::size_t pieceSize = std::size_t(1) << 16;

class ValueDigest
{
public:
    explicit ValueDigest(kvinterfaces::HashAlgorithm& target) : digest(target) {}
    ~ValueDigest() { secureWipe(pending); }
    ValueDigest(const ValueDigest&) = delete;
    ValueDigest& operator=(const ValueDigest&) = delete;

    bool feedChildren(const CompositeItem& composite)
    {
        for (const auto& child : composite.getChildren())
        {
            if (!feedItem(*child.second))
            {
                return false;
            }
        }
        return flush();
    }

private:
    /** A composite the plan found large is fed child by child; so is a raw binary value. */
    static const CompositeItem* largeRawComposite(const Item& item)
    {
        if (item.byteRepresentation() != ByteRepresentation_Raw || WritePlan::largeValueBound(item) == 0)
        {
            return nullptr;
        }
        return dynamic_cast<const CompositeItem*>(&item);
    }

    static const BinaryItem* rawBinary(const Item& item)
    {
        return item.byteRepresentation() == ByteRepresentation_Raw ? dynamic_cast<const BinaryItem*>(&item) : nullptr;
    }

    bool feedItem(const Item& item)
    {
        if (const BinaryItem* binary = rawBinary(item))
        {
            appendItemHead(pending, item);
            const std::string_view bytes = binary->valueView();
            // The head and length are flushed before the value bytes, so the digest sees the
            // serialized order and the value is never copied into pending.
            pending += std::to_string(bytes.size()) + ' ';
            if (!flush() || !update(bytes.data(), bytes.size()))
            {
                return false;
            }
            pending += '}';
            return true;
        }
        if (const CompositeItem* composite = largeRawComposite(item))
        {
            appendItemHead(pending, item);
            pending += std::to_string(valueSize(*composite)) + ' ';
            if (!feedChildren(*composite))
            {
                return false;
            }
            pending += '}';
            return true;
        }
        appendSerializedItem(pending, item, nullptr);
        // Flushes only once pending reaches pieceSize, so small items are hashed together.
        return pending.size() < pieceSize || flush();
    }

    /** The exact length of a large composite's value bytes, as the writer would give it. */
    std::size_t valueSize(const CompositeItem& composite)
    {
        // Sizes are stored per composite, so nested large composites are not measured again at
        // every enclosing level.
        const auto known = sizes.find(&composite);
        if (known != sizes.end())
        {
            return known->second;
        }
        std::size_t size = 0;
        for (const auto& child : composite.getChildren())
        {
            size += itemSize(*child.second);
        }
        sizes.emplace(&composite, size);
        return size;
    }

    std::size_t itemSize(const Item& item)
    {
        std::size_t value = 0;
        if (const BinaryItem* binary = rawBinary(item))
        {
            value = binary->valueView().size();
        }
        else if (const CompositeItem* composite = largeRawComposite(item))
        {
            value = valueSize(*composite);
        }
        else
        {
            std::string bytes;
            appendSerializedItem(bytes, item, nullptr);
            const std::size_t size = bytes.size();
            secureWipe(bytes);
            return size;
        }
        // The head counts the opening brace, the tag and four more bytes, followed by the length
        // digits, a blank, the value and the closing brace. For example, tag 'Data' with a 10-byte
        // value gives 9 + 2 + 1 + 10 + 1 = 23.
        const std::size_t head = 1 + item.tagText().size() + 4;
        return head + std::to_string(value).size() + 1 + value + 1;
    }

    // Only a hashUpdate result of 1 counts as acceptance; any other result stops the feed.
    bool update(const char* data, std::size_t size) { return digest.hashUpdate(data, data + size) == 1; }

    bool flush()
    {
        const bool accepted = update(pending.data(), pending.size());
        secureWipe(pending);
        pending.clear();
        return accepted;
    }

    kvinterfaces::HashAlgorithm& digest;
    std::string pending;
    std::unordered_map<const Item*, std::size_t> sizes;
};
} // namespace

bool digestCompositeValue(const CompositeItem& composite, kvinterfaces::HashAlgorithm& digest)
{
    const WritePlan plan(composite);
    ValueDigest feed(digest);
    return feed.feedChildren(composite);
}
} // namespace kvdoc
