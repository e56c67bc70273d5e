#pragma once

#include "model/items/AtomicItem.h"

namespace kvdoc
{
/**
    Wide text, stored as UTF-8 (each 16-bit unit on its own). Bytes that are
    not UTF-8 raise std::range_error "bad conversion" and leave the value.
    Reading from a stream takes up to the length, cut before the first zero
    byte.
*/
class TextItem : public AtomicItem<std::u16string>
{
public:
    TextItem();
    TextItem(const std::string& tag, const std::u16string& initial);
    /** The text is the 8-bit string up to its first zero byte, decoded as UTF-8. */
    TextItem(const std::string& tag, const std::string& utf8Text);
    /** Recovered plain text is wiped. */
    ~TextItem() override;

    std::unique_ptr<Item> clone() const override;
    int valueType() const override { return ValueType_Text; }
    std::size_t valueBytesBound() const override;
    std::string getValueBytes(const DocumentSchema* schema) const override;
    void appendValueBytes(std::string& out, const DocumentSchema* schema) const override;
    void setValueBytes(std::istream& stream, std::uint32_t length) override;
    void setValueBytes(const std::string& bytes) override;
};
} // namespace kvdoc
