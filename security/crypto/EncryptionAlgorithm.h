#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <string>

namespace kvinterfaces
{
/**
    A streaming cipher that holds a credential (a key, or a reference to a key
    held elsewhere) and the user id of the person the key belongs to.

    Status codes: 1 success; 2 a refused or failed Init, a refused credential,
    or an Update/Final that found no open operation; any other value (0) a
    failed Update, Final or export. No operation throws; a failure replaces
    the last-error text, which starts with getName().

    Calling order: optionally setCredential, then encryptInit (or decryptInit),
    getBlockSize, any number of Updates in that direction with at most
    getBlockSize() bytes each, then the matching Final, which hands the whole
    output over and closes the operation. An Init empties the output buffer.

    One thread at a time per object. Copying is not allowed: implementations
    own library contexts and key material.
*/
class EncryptionAlgorithm
{
public:
    EncryptionAlgorithm();
    virtual ~EncryptionAlgorithm();

    EncryptionAlgorithm(const EncryptionAlgorithm&) = delete;
    EncryptionAlgorithm& operator=(const EncryptionAlgorithm&) = delete;

    /** A copy of the latest failure text; empty until something failed. */
    virtual std::string getLastError() const;

    /** The most bytes one Update accepts; meaningful after the Init. */
    virtual int getBlockSize() const { return INT_MAX; }

    /** The algorithm's name, which begins every failure text. */
    virtual std::string getName() const = 0;

    virtual int encryptInit() = 0;
    /** Processes [begin, end); the result goes to the output buffer. */
    virtual int encryptUpdate(const char* begin, const char* end) = 0;
    /** On 1 the whole output replaces the contents of out. */
    virtual int encryptFinal(std::string& out) = 0;

    virtual int decryptInit() = 0;
    virtual int decryptUpdate(const char* begin, const char* end) = 0;
    virtual int decryptFinal(std::string& out) = 0;

    /** Allowed only while no operation is open: 1 accepted, 2 refused. */
    virtual int setCredential(const std::string& credential) = 0;
    /** Appends the credential to out: 1, 2 refused, 0 export failed. */
    virtual int getCredential(std::string& out) = 0;

    /**
        Sizes the output buffer once for the open operation, whose Updates
        bring inputLength bytes in all, so that no Update has to grow it.
        Call it after the Init; more or less input still works.
    */
    void expectInputLength(std::size_t inputLength);

    /**
        Takes room's memory as the output buffer of the operation just
        opened, when it is larger than the buffer's own, so that the output
        is written into pages already in place; room is left with the
        smaller buffer. A Final that hands the output to room gives the
        memory back. Call it after the Init, before any Update.
    */
    void adoptOutputStorage(std::string& room);

    /**
        As adoptOutputStorage, whatever its size, but the output goes after
        room's first offset bytes (room is cut or grown to offset first),
        which stay in front of it: a caller that puts the output at its place
        in a larger form of its own writes it once. The Final that hands the
        output to room gives them back in front of it. Call it after the
        Init, before any Update.
    */
    void adoptOutputStorageAfter(std::string& room, std::size_t offset);

    /** The exact length an encryption of inputLength bytes gives; 0 when it is not known beforehand. */
    virtual std::size_t encryptedLength(std::size_t inputLength) const
    {
        (void)inputLength;
        return 0;
    }

    /**
        Hands the output the open operation produced so far to use, then
        drops it (wiped when it is plain text), so that a long operation's
        output can be used piece by piece in a small buffer; the operation
        stays open and its Final gives the rest.
    */
    void drainOutput(const std::function<void(const char* begin, const char* end)>& use);

    virtual void setOwnerUID(const std::u16string& ownerUID);
    virtual std::u16string getOwnerUID() const;

protected:
    /** Empties the output buffer, wiping what it held (it may be plain text). */
    void clearOutputBuffer();

    /** Appends to the output buffer; storage it outgrows is wiped before release. */
    void appendToOutputBuffer(const unsigned char* bytes, std::size_t length);

    /**
        Lengthens the output buffer by length bytes and returns where they
        start, so that a library can write its result in place. The bytes
        are not filled beforehand: give back what it did not write with
        shortenOutputBuffer.
    */
    unsigned char* extendOutputBuffer(std::size_t length);

    /** Wipes and drops the last length bytes of the output buffer. */
    void shortenOutputBuffer(std::size_t length);

    /** Hands the output buffer to out (replacing out's contents) and leaves it empty. */
    void moveOutputBufferTo(std::string& out);

    /** How many bytes the open operation has produced so far. */
    std::size_t outputBufferSize() const { return outputLength; }

    /** The most output an operation over inputLength bytes can produce. */
    virtual std::size_t outputBound(std::size_t inputLength) const { return inputLength; }

    /**
        Whether the open operation's output is plain text, which is wiped
        before its storage is released; cipher text is simply let go.
    */
    bool outputIsPlainText = true;

    std::string lastError;
    std::u16string ownerUID;

private:
    void reserveOutputBuffer(std::size_t needed);
    bool storageMayHoldPlainText() const;

    // The output is the first outputLength bytes of outputStorage; the rest
    // of it, and its spare capacity, is room to write into.
    std::string outputStorage;
    std::size_t outputLength = 0;
    // The storage holds a caller's earlier bytes, handed over by a Final.
    bool storageHoldsForeignBytes = false;
};
} // namespace kvinterfaces
