/*
 * Computes, once for each tree written, an upper bound on its serialized size and the value bounds
 * of composites whose children total at least 1 MiB. The outermost WritePlan publishes its map
 * through a thread-local pointer that largeValueBound reads. Nested plans find the pointer already
 * set and do nothing.
 */
#include "model/items/WritePlan.h"

#include "model/items/CompositeItem.h"

namespace kvdoc
{
namespace
{
thread_local const std::unordered_map<const Item*, std::size_t>* largeValueBounds = nullptr;

constexpr std::size_t largeValue = std::size_t(1) << 20;

std::size_t valueBound(const Item& item, std::unordered_map<const Item*, std::size_t>* large);

std::size_t itemBound(const Item& item, std::unordered_map<const Item*, std::size_t>* large)
{
    return storedBytesBoundOf(item, valueBound(item, large));
}

/** What Item::valueBytesBound gives, noting the large composites on the way. */
std::size_t valueBound(const Item& item, std::unordered_map<const Item*, std::size_t>* large)
{
    const CompositeItem* composite = item.asComposite();
    if (composite == nullptr)
    {
        return item.valueBytesBound();
    }
    std::size_t bound = 0;
    const ChildMap& children = composite->getChildren();
    for (std::size_t index = 0; index < children.size(); ++index)
    {
        bound += itemBound(children.childAtIndex(index), large);
    }
    // Only composites reaching 1 MiB are recorded, which keeps the map small; smaller ones get 0
    // from largeValueBound.
    if (large != nullptr && bound >= largeValue)
    {
        (*large)[&item] = bound;
    }
    return bound;
}

} // namespace

std::size_t storedBytesBoundOf(const Item& item, std::size_t bound)
{
    // Braces, the three letters, two blanks and a length of up to 20 digits.
    constexpr std::size_t framing = 26;
    switch (item.byteRepresentation())
    {
    case ByteRepresentation_Base64:
        // Base64 rounds up to whole groups: 10 bytes give (10 + 2) / 3 * 4 = 16 characters.
        bound = (bound + 2) / 3 * 4;
        break;
    case ByteRepresentation_Hex:
        bound *= 2;
        break;
    case ByteRepresentation_Escaped:
        // Escaping is counted as at most three characters per byte.
        bound *= 3;
        break;
    default:
        break;
    }
    return framing + item.tagText().size() + bound;
}

WritePlan::WritePlan(const Item& root)
{
    // An inner plan leaves reserved and rootValueBound at 0 and does not clear the pointer when it
    // is destroyed.
    if (largeValueBounds != nullptr)
    {
        return;
    }
    rootValueBound = valueBound(root, &largeBounds);
    reserved = storedBytesBoundOf(root, rootValueBound);
    largeValueBounds = &largeBounds;
    outermost = true;
}

WritePlan::~WritePlan()
{
    if (outermost)
    {
        largeValueBounds = nullptr;
    }
}

std::size_t WritePlan::largeValueBound(const Item& item)
{
    if (largeValueBounds == nullptr)
    {
        return 0;
    }
    const auto found = largeValueBounds->find(&item);
    return found != largeValueBounds->end() ? found->second : 0;
}
} // namespace kvdoc
