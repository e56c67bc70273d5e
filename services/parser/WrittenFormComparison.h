#pragma once

#include "model/items/Item.h"

#include <string>

namespace kvservice
{
/**
    Tells whether two items would be written out as the same bytes, by
    walking both trees side by side instead of writing either: the heads
    (tag, marker, value type, representation) and, item by item, the value
    bytes of what holds them. Composites are alike when their children
    are, in child order: a schema only puts alike children in the same
    order, so it plays no part. Reuses its buffers from one comparison to
    the next.
*/
class WrittenFormComparison
{
public:
    /** Writing either item would give the same bytes. */
    bool sameItem(const kvdoc::Item& first, const kvdoc::Item& second);

    /** What the items' value bytes (no schema) would be is the same. */
    bool sameValueBytes(const kvdoc::Item& first, const kvdoc::Item& second);

private:
    bool sameAtomicValue(const kvdoc::Item& first, const kvdoc::Item& second);
    bool sameChildren(const kvdoc::Item& first, const kvdoc::Item& second);

    std::string firstBytes;
    std::string secondBytes;
};
} // namespace kvservice
