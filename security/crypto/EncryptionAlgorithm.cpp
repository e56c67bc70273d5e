#include "security/crypto/EncryptionAlgorithm.h"

#include <algorithm>
#include <cstring>

#include "model/base/LargeBuffer.h"
#include "security/crypto/SecureWipe.h"
#include "security/crypto/UnfilledGrowth.h"

namespace kvinterfaces
{
EncryptionAlgorithm::EncryptionAlgorithm() : ownerUID(u"UNDEFINED") {}

EncryptionAlgorithm::~EncryptionAlgorithm()
{
    if (storageMayHoldPlainText())
        kvdoc::secureWipe(outputStorage);
}

bool EncryptionAlgorithm::storageMayHoldPlainText() const
{
    return outputIsPlainText || storageHoldsForeignBytes;
}

std::string EncryptionAlgorithm::getLastError() const
{
    return lastError;
}

void EncryptionAlgorithm::setOwnerUID(const std::u16string& newOwnerUID)
{
    ownerUID = newOwnerUID;
}

std::u16string EncryptionAlgorithm::getOwnerUID() const
{
    return ownerUID;
}

void EncryptionAlgorithm::clearOutputBuffer()
{
    if (storageMayHoldPlainText())
        kvdoc::secureWipe(outputStorage.data(), outputLength);
    outputLength = 0;
}

void EncryptionAlgorithm::expectInputLength(std::size_t inputLength)
{
    reserveOutputBuffer(outputLength + outputBound(inputLength));
}

void EncryptionAlgorithm::adoptOutputStorage(std::string& room)
{
    if (outputLength != 0 || room.capacity() <= outputStorage.capacity())
        return;
    if (storageMayHoldPlainText())
        kvdoc::secureWipe(outputStorage);
    outputStorage.clear();
    room.clear();
    outputStorage.swap(room);
    // The room may hold the caller's earlier plain text: wiped when it is let go.
    storageHoldsForeignBytes = true;
}

void EncryptionAlgorithm::adoptOutputStorageAfter(std::string& room, std::size_t offset)
{
    clearOutputBuffer();
    if (storageMayHoldPlainText())
        kvdoc::secureWipe(outputStorage);
    outputStorage.clear();
    room.resize(offset);
    outputStorage.swap(room);
    outputLength = offset;
    // What the room held may be the caller's plain text: wiped when it is let go.
    storageHoldsForeignBytes = true;
}

void EncryptionAlgorithm::reserveOutputBuffer(std::size_t needed)
{
    if (needed <= outputStorage.capacity())
        return;
    // Grow by hand, so that plain text left behind is wiped, not just freed.
    std::string larger;
    kvdoc::reserveLargeBuffer(larger, std::max(needed, 2 * outputStorage.capacity()));
    larger.assign(outputStorage, 0, outputLength);
    if (storageMayHoldPlainText())
        kvdoc::secureWipe(outputStorage);
    outputStorage.swap(larger);
    storageHoldsForeignBytes = false;
}

void EncryptionAlgorithm::appendToOutputBuffer(const unsigned char* bytes, std::size_t length)
{
    if (length == 0)
        return;
    std::memcpy(extendOutputBuffer(length), bytes, length);
}

unsigned char* EncryptionAlgorithm::extendOutputBuffer(std::size_t length)
{
    const std::size_t needed = outputLength + length;
    reserveOutputBuffer(needed);
    // The caller writes these bytes at once: growing leaves them unfilled
    // where the library allows, else the fill covers one update's room, still
    // in the cache when the cipher writes it.
    kvdoc::growUnfilled(outputStorage, needed);
    unsigned char* start = reinterpret_cast<unsigned char*>(outputStorage.data()) + outputLength;
    outputLength += length;
    return start;
}

void EncryptionAlgorithm::shortenOutputBuffer(std::size_t length)
{
    length = std::min(length, outputLength);
    outputLength -= length;
    if (outputIsPlainText)
        kvdoc::secureWipe(outputStorage.data() + outputLength, length);
}

void EncryptionAlgorithm::drainOutput(const std::function<void(const char* begin, const char* end)>& use)
{
    const char* begin = outputStorage.data();
    try
    {
        use(begin, begin + outputLength);
    }
    catch (...)
    {
        clearOutputBuffer();
        throw;
    }
    clearOutputBuffer();
}

void EncryptionAlgorithm::moveOutputBufferTo(std::string& out)
{
    outputStorage.resize(outputLength);
    // out's earlier contents come back as room to write into; later output
    // overwrites them, and, as they may be plain text, they are wiped with
    // the rest when this object goes or outgrows them.
    out.swap(outputStorage);
    storageHoldsForeignBytes = true;
    outputLength = 0;
}
} // namespace kvinterfaces
