#pragma once

#include "model/items/AtomicItem.h"

#include <string_view>

namespace kvdoc
{
/**
    Raw bytes, zero bytes included. Reading from a stream takes exactly the
    length or fails with keCorruptedDocument 102, keeping the old value.

    A large value read from bytes the reader lends (ByteViewStreamBuffer)
    stays a view of them: a whole document's content is then not copied
    into fresh pages. While it views, value is empty and valueView() gives
    the bytes; code that changes value in place calls ownValue() first.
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
    /** Null while the value is a view (viewHeldValue gives it then). */
    const std::string* heldValueBytes() const noexcept override { return viewsLentBytes() ? nullptr : &value; }
    bool viewHeldValue(std::string_view& bytes) const noexcept override;
    std::string getValueBytes(const DocumentSchema* schema) const override;
    void setValueBytes(std::istream& stream, std::uint32_t length) override;
    void setValueBytes(const std::string& bytes) override;
    void appendValueBytes(std::string& out, const DocumentSchema* schema) const override;
    std::string encryptValue(kvinterfaces::EncryptionAlgorithm& cipher) const override;

    /** The value's bytes, whether own or viewed. */
    std::string_view valueView() const noexcept { return viewsLentBytes() ? lent : std::string_view(value); }

    /** Whether the value is a view of lent bytes rather than an own copy. */
    bool viewsLentBytes() const noexcept { return lent.data() != nullptr; }

    /**
        The value becomes a view of bytes that the caller keeps alive and
        unchanged until the value is set again or the item goes.
    */
    void viewBytes(std::string_view bytes);

    /** The value as an own copy, made now if it was a view: for a change in place. */
    std::string& ownValue();

    /** Values from this length on are read as views of lent bytes. */
    static constexpr std::uint32_t smallestLentValue = 1u << 20;

protected:
    /** A copy owns its bytes: it may outlive what the original viewed. */
    BinaryItem(const BinaryItem& other);

private:
    std::string_view lent;
};
} // namespace kvdoc
