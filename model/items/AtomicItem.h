#pragma once

#include "model/items/Item.h"

#include <utility>

namespace kvdoc
{
/**
    An item that holds one value of type T. The kinds derive from its five
    instances and give the value's byte rules; the template itself is
    abstract.
*/
template <class T> class AtomicItem : public Item
{
public:
    std::string getValueBytes(const DocumentSchema* schema) const override = 0;
    void setValueBytes(std::istream& stream, std::uint32_t length) override = 0;
    void setValueBytes(const std::string& bytes) override = 0;

    T value {};

protected:
    AtomicItem() = default;
    explicit AtomicItem(T initial) : value(std::move(initial)) {}
    AtomicItem(const AtomicItem& other) = default;
};
} // namespace kvdoc
