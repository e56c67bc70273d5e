#include "model/document/StoredSize.h"

#include "model/items/BinaryItem.h"
#include "model/items/CompositeItem.h"
#include "model/items/PathItem.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
namespace
{
// Braces, the three letters, two blanks and a length of up to 20 digits.
constexpr std::size_t itemFraming = 26;
// Dates, integers and ranges are at most 51 bytes.
constexpr std::size_t smallValue = 64;

/** The encoded size of n value bytes in a byte representation, rounded up. */
std::size_t encodedSize(std::size_t n, int representation)
{
    switch (representation)
    {
    case ByteRepresentation_Base64:
        return (n + 2) / 3 * 4;
    case ByteRepresentation_Hex:
        return 2 * n;
    case ByteRepresentation_Escaped:
        return 3 * n;
    default:
        return n;
    }
}
} // namespace

std::size_t valueSizeEstimate(const Item& item)
{
    if (const auto* composite = dynamic_cast<const CompositeItem*>(&item))
    {
        std::size_t total = 0;
        for (const auto& child : composite->getChildren())
            total += storedSizeEstimate(*child.second);
        return total;
    }
    if (const auto* binary = dynamic_cast<const BinaryItem*>(&item))
        return binary->value.size();
    if (const auto* path = dynamic_cast<const PathItem*>(&item))
        return path->value.size();
    if (const auto* text = dynamic_cast<const TextItem*>(&item))
        return 3 * text->value.size(); // each 16-bit unit takes at most three UTF-8 bytes
    return smallValue;
}

std::size_t storedSizeEstimate(const Item& item)
{
    return itemFraming + item.getTag().size() + encodedSize(valueSizeEstimate(item), item.byteRepresentation());
}
} // namespace kvdoc
