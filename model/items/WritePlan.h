#pragma once

#include "model/items/Item.h"

#include <cstddef>
#include <unordered_map>

namespace kvdoc
{
/** An upper estimate of the whole item in the item byte format when its value bytes are at most valueBound. */
std::size_t storedBytesBoundOf(const Item& item, std::size_t valueBound);

/**
    Prepares writing a tree: how much room the whole tree takes at most, and
    the value sizes of its large composites, so that their length fields can
    be written before their values instead of being moved in front of them
    afterwards. While a plan lives on a thread, the writer consults it; an
    inner plan defers to the outer one.
*/
class WritePlan
{
public:
    explicit WritePlan(const Item& root);
    ~WritePlan();
    WritePlan(const WritePlan&) = delete;
    WritePlan& operator=(const WritePlan&) = delete;

    /** What the root's storedBytesBound gives; 0 in an inner plan. */
    std::size_t sizeBound() const noexcept { return reserved; }

    /** What the root's valueBytesBound gives; 0 in an inner plan. */
    std::size_t valueSizeBound() const noexcept { return rootValueBound; }

    /** The value-size bound of a large composite of the tree being written on this thread, or 0. */
    static std::size_t largeValueBound(const Item& item);

private:
    std::unordered_map<const Item*, std::size_t> largeBounds;
    std::size_t reserved = 0;
    std::size_t rootValueBound = 0;
    bool outermost = false;
};
} // namespace kvdoc
