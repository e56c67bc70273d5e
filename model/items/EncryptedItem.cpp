/*
 * Encrypts item value bytes, and decrypts an encrypted item's bytes, through an
 * EncryptionAlgorithm. Both directions keep one order: init, then updates of at most the cipher's
 * block size through feedInBlocks, then final. The cipher's result codes become keSystemError: 304
 * for a failed init, 303 for a result of 2, and 305 or 306 with the failing offset otherwise.
 * Decryption either gathers all plain bytes into one string or hands them out piece by piece,
 * wiping the plain bytes it holds when it fails.
 */
#include "model/items/EncryptedItem.h"

#include "model/base/keException.h"
#include "security/crypto/EncryptionAlgorithm.h"
#include "security/crypto/SecureWipe.h"

#include <algorithm>

namespace kvdoc
{
namespace
{
const char* const missedInitializationFormat =
    "the security algorithm '%s' missed initialization before handling Item '%s' - '%s'";
const char* const failedInitializationFormat =
    "the security algorithm '%s' failed to initialize while handling Item '%s' - '%s'";

/**
    Hands [data, data + length) to update in pieces of at most the cipher's
    block size; returns the offset of the failing piece and its result, or
    length and 1. The remaining size is computed from the offset, so it can
    never wrap below zero.
*/
template <class Update>
std::pair<std::size_t, int> feedInBlocks(const char* data, std::size_t length, int blockSize, Update update)
{
    // A block size below 1 could never move the loop forward, so non-empty data fails at offset 0
    // with result 0. Empty data skips the loop and returns {0, 1}.
    if (length > 0 && blockSize < 1)
    {
        return { 0, 0 };
    }
    std::size_t offset = 0;
    while (offset < length)
    {
        // Example: 40 bytes with block size 16 are fed as pieces of 16, 16 and 8, at offsets 0, 16
        // and 32.
        const std::size_t piece = std::min(length - offset, static_cast<std::size_t>(blockSize));
        const int result = update(data + offset, data + offset + piece);
        if (result != 1)
        {
            return { offset, result };
        }
        offset += piece;
    }
    return { length, 1 };
}

/** encryptItemBytes, the output after out's first *offset bytes when offset is given (encryptItemBytesAfter). */
void encryptItemBytesWithOffset(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& tag,
                                std::string_view data, std::string& out, const std::size_t* offset,
                                const std::function<void(std::string_view)>& eachPiece)
{
    if (cipher.encryptInit() != 1)
    {
        throw keSystemError(304, failedInitializationFormat, cipher.getName().c_str(), tag.c_str(),
                            cipher.getLastError().c_str());
    }
    // Only encryptItemBytesAfter passes an offset. The output storage is set before any update
    // writes output.
    if (offset != nullptr)
        cipher.adoptOutputStorageAfter(out, *offset);
    const std::size_t length = data.size();
    cipher.expectInputLength(length);
    const auto fed = feedInBlocks(data.data(), length, cipher.getBlockSize(),
                                  [&cipher, &eachPiece](const char* begin, const char* end)
                                  {
                                      // eachPiece sees each piece just before encryptUpdate is
                                      // given the same range.
                                      if (eachPiece)
                                          eachPiece(std::string_view(begin, static_cast<std::size_t>(end - begin)));
                                      return cipher.encryptUpdate(begin, end);
                                  });
    // A failed update skips the final, and failedAt is then the start of the failing piece; after
    // a final it is the whole length.
    int result = fed.second;
    std::size_t failedAt = fed.first;
    if (result == 1)
    {
        // data may be out itself: nothing touches out before this call.
        result = cipher.encryptFinal(out);
        failedAt = length;
    }
    // A result of 2, from an update or from the final, is reported as a missed initialization.
    if (result == 2)
    {
        throw keSystemError(303, missedInitializationFormat, cipher.getName().c_str(), tag.c_str(),
                            cipher.getLastError().c_str());
    }
    if (result != 1)
    {
        throw keSystemError(305, "the encryption algorithm '%s' failed at offset '%u' while handling Item '%s' - '%s'",
                            cipher.getName().c_str(), static_cast<unsigned>(failedAt), tag.c_str(),
                            cipher.getLastError().c_str());
    }
}

} // namespace

void encryptItemBytes(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& tag, std::string_view data,
                      std::string& out, const std::function<void(std::string_view)>& eachPiece)
{
    encryptItemBytesWithOffset(cipher, tag, data, out, nullptr, eachPiece);
}

void encryptItemBytesAfter(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& tag, std::string_view data,
                           std::string& out, std::size_t offset, const std::function<void(std::string_view)>& eachPiece)
{
    encryptItemBytesWithOffset(cipher, tag, data, out, &offset, eachPiece);
}

EncryptedItem::EncryptedItem()
{
    marker = ItemMarker_Encrypted;
}

EncryptedItem::EncryptedItem(const Item& source, kvinterfaces::EncryptionAlgorithm& cipher)
{
    setTag(source.getTag());
    marker = ItemMarker_Encrypted;
    // Kept apart because valueType() returns it in place of the binary item's own type.
    originalValueType = source.valueType();
    value = source.encryptValue(cipher);
}

std::unique_ptr<Item> EncryptedItem::clone() const
{
    std::unique_ptr<EncryptedItem> copy(new EncryptedItem(*this));
    // The copy constructor is protected and defaulted, so clone calls it directly and sets the
    // marker to '*' again on the copy.
    copy->marker = ItemMarker_Encrypted;
    return copy;
}

void EncryptedItem::openDecryption(kvinterfaces::EncryptionAlgorithm& cipher) const
{
    if (cipher.decryptInit() != 1)
    {
        throw keSystemError(304, failedInitializationFormat, cipher.getName().c_str(), tag.c_str(),
                            cipher.getLastError().c_str());
    }
}

void EncryptedItem::finishDecryption(kvinterfaces::EncryptionAlgorithm& cipher,
                                     const std::function<int(const char*, const char*)>& update,
                                     std::string& plain) const
{
    const std::string_view bytes = valueView();
    const std::size_t length = bytes.size();
    const auto fed = feedInBlocks(bytes.data(), length, cipher.getBlockSize(), update);
    int result = fed.second;
    std::size_t failedAt = fed.first;
    if (result == 1)
    {
        result = cipher.decryptFinal(plain);
        failedAt = length;
    }
    if (result == 2)
    {
        // Any partial plain output is wiped before the throw.
        secureWipe(plain);
        throw keSystemError(303, missedInitializationFormat, cipher.getName().c_str(), tag.c_str(),
                            cipher.getLastError().c_str());
    }
    if (result != 1)
    {
        secureWipe(plain);
        throw keSystemError(306, "the decryption algorithm '%s' failed at offset '%u' while handling Item '%s' - '%s'",
                            cipher.getName().c_str(), static_cast<unsigned>(failedAt), tag.c_str(),
                            cipher.getLastError().c_str());
    }
}

std::string EncryptedItem::decryptValue(kvinterfaces::EncryptionAlgorithm& cipher) const
{
    std::string plain;
    decryptValueInto(cipher, plain);
    return plain;
}

void EncryptedItem::decryptValueInto(kvinterfaces::EncryptionAlgorithm& cipher, std::string& plain) const
{
    openDecryption(cipher);
    // Set before the first update, so the cipher writes its output into plain's memory.
    cipher.adoptOutputStorage(plain);
    cipher.expectInputLength(valueView().size());
    finishDecryption(
        cipher, [&cipher](const char* begin, const char* end) { return cipher.decryptUpdate(begin, end); }, plain);
}

void EncryptedItem::decryptInPieces(kvinterfaces::EncryptionAlgorithm& cipher,
                                    const std::function<void(const char* begin, const char* end)>& use) const
{
    openDecryption(cipher);
    // Only the final's output lands here; the output of each update goes straight to use through
    // drainOutput.
    std::string last;
    finishDecryption(
        cipher,
        [&cipher, &use](const char* begin, const char* end)
        {
            const int result = cipher.decryptUpdate(begin, end);
            // Output is drained only after an update succeeds, so use receives the pieces in
            // cipher order, before the final's bytes.
            if (result == 1)
                cipher.drainOutput(use);
            return result;
        },
        last);
    // last is wiped whether use returns or throws.
    try
    {
        use(last.data(), last.data() + last.size());
    }
    catch (...)
    {
        secureWipe(last);
        throw;
    }
    secureWipe(last);
}

std::unique_ptr<BinaryItem> EncryptedItem::decryptToBinary(kvinterfaces::EncryptionAlgorithm& cipher) const
{
    auto plainItem = std::make_unique<BinaryItem>();
    plainItem->setTag(tag);
    // Marked before the value is set; the tag is this encrypted item's tag.
    plainItem->markDecryptedPlainText();
    plainItem->value = decryptValue(cipher);
    return plainItem;
}
} // namespace kvdoc
