#pragma once

#include "model/items/Item.h"

#include <string>

namespace kvdoc
{
/**
    The keys of children whose tag changed after they were added: a child
    keeps the key it was added under. Rare, so kept beside the tree rather
    than in every item; shared by all threads, hence locked.
*/
class ChildKeys
{
public:
    /** Remembers key as the child's key (its tag no longer is). */
    static void keep(Item& child, const std::string& key);

    /** The remembered key; valid until forget. */
    static const std::string& of(const Item& child);

    static void forget(Item& child);
};
} // namespace kvdoc
