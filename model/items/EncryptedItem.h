#pragma once

#include "model/items/BinaryItem.h"

#include <functional>

namespace kvdoc
{
/**
    Stands in a tree for an item whose value bytes were encrypted: marker
    '*' for its whole life, the cipher bytes as its value, and the value-type
    letter of the item it replaced, which valueType() returns so that the
    item byte format writes that letter after the '*'.
*/
class EncryptedItem : public BinaryItem
{
public:
    /** Tag "NOTAG", marker '*', originalValueType '~', no bytes (the item reader fills it). */
    EncryptedItem();

    /**
        The encryption of source under cipher: its tag and valueType, the
        cipher bytes, representation 'B'. The source is not changed. Cipher
        failures raise keSystemError 303, 304 or 305.
    */
    EncryptedItem(const Item& source, kvinterfaces::EncryptionAlgorithm& cipher);

    std::unique_ptr<Item> clone() const override;
    int valueType() const override { return originalValueType; }

    /** The plain bytes (keSystemError 303, 304 or 306 when the cipher fails). The caller wipes them. */
    std::string decryptValue(kvinterfaces::EncryptionAlgorithm& cipher) const;

    /**
        decryptValue into plain, whose memory the cipher writes into when it
        has room, as a caller that decrypts again and again keeps its pages.
    */
    void decryptValueInto(kvinterfaces::EncryptionAlgorithm& cipher, std::string& plain) const;

    /**
        Decrypts the value piece by piece, handing each piece of plain bytes
        to use and wiping it after: the whole plain text is never held. The
        failures of decryptValue; the pieces used before a failure stand.
    */
    void decryptInPieces(kvinterfaces::EncryptionAlgorithm& cipher,
                         const std::function<void(const char* begin, const char* end)>& use) const;

    /**
        A new binary item with this tag and the plain bytes (representation
        'B', marker '~'), marked as recovered plain text.
    */
    std::unique_ptr<BinaryItem> decryptToBinary(kvinterfaces::EncryptionAlgorithm& cipher) const;

    /** ValueType letter of the item whose bytes were encrypted. */
    int originalValueType = ValueType_Item;

protected:
    EncryptedItem(const EncryptedItem& other) = default;

private:
    void openDecryption(kvinterfaces::EncryptionAlgorithm& cipher) const;
    /** Feeds the value to update in the cipher's blocks, then the Final into plain; failures throw. */
    void finishDecryption(kvinterfaces::EncryptionAlgorithm& cipher,
                          const std::function<int(const char*, const char*)>& update, std::string& plain) const;
};

/**
    Runs data through the cipher (init, updates of at most getBlockSize()
    bytes, final) into out; tag names the item in failure messages
    (keSystemError 303, 304, 305). data and out may be the same string.
    eachPiece, when given, sees each piece of data just before the cipher
    does, while it is in the processor's cache: a caller that must read the
    data too need not make a pass of its own.
*/
void encryptItemBytes(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& tag, std::string_view data,
                      std::string& out, const std::function<void(std::string_view)>& eachPiece = nullptr);

/**
    encryptItemBytes with the cipher text written into out's own memory
    after its first offset bytes (out is cut or grown to offset first): out
    ends as those bytes and the cipher text, which is then at its place in a
    form whose first offset bytes the caller writes. data must not be out.
*/
void encryptItemBytesAfter(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& tag, std::string_view data,
                           std::string& out, std::size_t offset,
                           const std::function<void(std::string_view)>& eachPiece = nullptr);
} // namespace kvdoc
