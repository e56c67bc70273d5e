#include "services/parser/WrittenFormComparison.h"

#include "model/items/CompositeItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/TextItem.h"

namespace kvservice
{
bool WrittenFormComparison::sameItem(const kvdoc::Item& first, const kvdoc::Item& second)
{
    if (&first == &second)
        return true;
    if (first.marker != second.marker || first.valueType() != second.valueType() ||
        first.byteRepresentation() != second.byteRepresentation() || first.tagText() != second.tagText())
        return false;
    // The same representation encodes the same bytes alike, and different bytes differently.
    if (first.asComposite() != nullptr && second.asComposite() != nullptr)
        return sameChildren(first, second);
    return sameAtomicValue(first, second);
}

bool WrittenFormComparison::sameValueBytes(const kvdoc::Item& first, const kvdoc::Item& second)
{
    if (&first == &second)
        return true;
    if (first.asComposite() != nullptr && second.asComposite() != nullptr)
        return sameChildren(first, second);
    return sameAtomicValue(first, second);
}

bool WrittenFormComparison::sameAtomicValue(const kvdoc::Item& first, const kvdoc::Item& second)
{
    std::string_view firstHeld;
    std::string_view secondHeld;
    if (first.viewHeldValue(firstHeld) && second.viewHeldValue(secondHeld))
        return firstHeld == secondHeld;
    // A text's bytes are each of its units on its own, so equal texts, and only they, give equal bytes.
    const auto* firstText = dynamic_cast<const kvdoc::TextItem*>(&first);
    const auto* secondText = firstText != nullptr ? dynamic_cast<const kvdoc::TextItem*>(&second) : nullptr;
    if (secondText != nullptr)
        return firstText->value == secondText->value;
    firstBytes.clear();
    secondBytes.clear();
    first.appendValueBytes(firstBytes, nullptr);
    second.appendValueBytes(secondBytes, nullptr);
    return firstBytes == secondBytes;
}

bool WrittenFormComparison::sameChildren(const kvdoc::Item& first, const kvdoc::Item& second)
{
    // Children are written by the item writer, each as an item: only then is a child's form its head and value.
    if (kvdoc::itemWriter != &kvdoc::binarySerializerOut)
    {
        firstBytes.clear();
        secondBytes.clear();
        first.appendValueBytes(firstBytes, nullptr);
        second.appendValueBytes(secondBytes, nullptr);
        return firstBytes == secondBytes;
    }
    const kvdoc::ChildMap& firstChildren = first.asComposite()->getChildren();
    const kvdoc::ChildMap& secondChildren = second.asComposite()->getChildren();
    const std::size_t count = firstChildren.size();
    if (secondChildren.size() != count)
        return false;
    for (std::size_t index = 0; index < count; ++index)
    {
        if (!sameItem(firstChildren.childAtIndex(index), secondChildren.childAtIndex(index)))
            return false;
    }
    return true;
}
} // namespace kvservice
