#pragma once

#include "model/items/Item.h"

#include <cstddef>
#include <unordered_map>

namespace kvdoc
{
/**
    Prepares writing a tree: how much room the whole tree takes, about, and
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

    /** About the bytes of the whole root item (exact for binary values, generous for small ones); 0 in an inner plan.
     */
    std::size_t sizeBound() const noexcept { return reserved; }

    /** The value-size bound of a large composite of the tree being written on this thread, or 0. */
    static std::size_t largeValueBound(const Item& item);

private:
    std::unordered_map<const Item*, std::size_t> largeBounds;
    std::size_t reserved = 0;
    bool outermost = false;
};
} // namespace kvdoc
