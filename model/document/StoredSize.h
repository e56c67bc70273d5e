#pragma once

#include "model/items/Item.h"

#include <cstddef>

namespace kvdoc
{
/**
    An upper estimate of the bytes that an item takes in the item byte
    format, found without writing it. Writing into a buffer reserved this
    large never reallocates, so a large document is not held twice while
    its stored form grows; reserved pages that are never written cost no
    memory.
*/
std::size_t storedSizeEstimate(const Item& item);

/** The same for a composite's value bytes alone (its children). */
std::size_t valueSizeEstimate(const Item& item);
} // namespace kvdoc
