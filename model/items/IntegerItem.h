#pragma once

#include "model/items/AtomicItem.h"

namespace kvdoc
{
/**
    A 32-bit signed integer written in decimal ("-42", "0"). Reading takes
    an optional leading '-' and digits only; a number outside the 32-bit
    range saturates at the nearest bound.
*/
class IntegerItem : public AtomicItem<std::int32_t>
{
public:
    IntegerItem();
    IntegerItem(const std::string& tag, std::int32_t initial);

    std::unique_ptr<Item> clone() const override;
    int valueType() const override { return ValueType_Integer; }
    std::string getValueBytes(const DocumentSchema* schema) const override;
    void appendValueBytes(std::string& out, const DocumentSchema* schema) const override;
    void setValueBytes(std::istream& stream, std::uint32_t length) override;
    void setValueBytes(const std::string& bytes) override;
};
} // namespace kvdoc
