/*
 * Converts between bytes and document items. Reading calls the installed kvdoc::itemReader
 * repeatedly on one stream, and writing serializes each item with the process document schema.
 * readComposite builds on reading and accepts exactly one composite.
 */
#include "tools/portal/ItemBytes.h"

#include "model/items/DocumentSchema.h"

#include <sstream>
#include <stdexcept>

namespace kvportal
{
std::vector<std::unique_ptr<kvdoc::Item>> readItemSequence(const std::string& bytes)
{
    // With no reader installed, the function throws here instead of calling a null function
    // pointer.
    if (kvdoc::itemReader == nullptr)
        throw std::runtime_error("the item reader is not installed");
    std::istringstream stream(bytes);
    std::vector<std::unique_ptr<kvdoc::Item>> items;
    // Reading stops at the first empty pointer the reader returns, and items keep their order in
    // the bytes.
    while (auto item = kvdoc::itemReader(stream))
        items.push_back(std::move(item));
    return items;
}

std::string writeItemSequence(const std::vector<std::unique_ptr<kvdoc::Item>>& items)
{
    std::string bytes;
    for (const auto& item : items)
        bytes += itemBytes(*item);
    return bytes;
}

std::string itemBytes(const kvdoc::Item& item)
{
    return kvdoc::serializeItem(item, kvdoc::processDocumentSchema());
}

std::unique_ptr<kvdoc::CompositeItem> readComposite(const std::string& bytes)
{
    auto items = readItemSequence(bytes);
    if (items.size() != 1 || dynamic_cast<kvdoc::CompositeItem*>(items.front().get()) == nullptr)
        throw std::runtime_error("the bytes do not hold exactly one composite item");
    // The dynamic_cast check above makes this static_cast valid; release hands ownership to the
    // result.
    return std::unique_ptr<kvdoc::CompositeItem>(static_cast<kvdoc::CompositeItem*>(items.front().release()));
}
} // namespace kvportal
