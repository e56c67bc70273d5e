#pragma once

#include "model/items/AtomicItem.h"

namespace kvdoc
{
/**
    Raw bytes, zero bytes included. Reading from a stream takes exactly the
    length or fails with keCorruptedDocument 102, keeping the old value.
*/
class BinaryItem : public AtomicItem<std::string>
{
public:
    BinaryItem();
    /** The length bytes at data; any representation letter is accepted. */
    BinaryItem(const std::string& tag, const char* data, std::int32_t length, int byteRepresentation);
    BinaryItem(const std::string& tag, const std::string& initial, int byteRepresentation);
    /** Recovered plain text is wiped. */
    ~BinaryItem() override;

    std::unique_ptr<Item> clone() const override;
    int valueType() const override { return ValueType_Binary; }
    std::size_t valueBytesBound() const override;
    const std::string* heldValueBytes() const noexcept override { return &value; }
    std::string getValueBytes(const DocumentSchema* schema) const override;
    void setValueBytes(std::istream& stream, std::uint32_t length) override;
    void setValueBytes(const std::string& bytes) override;
    void appendValueBytes(std::string& out, const DocumentSchema* schema) const override;
    std::string encryptValue(kvinterfaces::EncryptionAlgorithm& cipher) const override;

protected:
    BinaryItem(const BinaryItem& other) = default;
};
} // namespace kvdoc
