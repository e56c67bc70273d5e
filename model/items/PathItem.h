#pragma once

#include "model/items/AtomicItem.h"

namespace kvdoc
{
/**
    An 8-bit path or name, kept as bytes. Reading from a stream takes up to
    the length, cut before the first zero byte; a short stream gives the
    shorter value.
*/
class PathItem : public AtomicItem<std::string>
{
public:
    PathItem();
    PathItem(const std::string& tag, const std::string& initial);
    /** Recovered plain text is wiped. */
    ~PathItem() override;

    std::unique_ptr<Item> clone() const override;
    int valueType() const override { return ValueType_Path; }
    std::size_t valueBytesBound() const override;
    std::string getValueBytes(const DocumentSchema* schema) const override;
    void setValueBytes(std::istream& stream, std::uint32_t length) override;
    void setValueBytes(const std::string& bytes) override;
};
} // namespace kvdoc
