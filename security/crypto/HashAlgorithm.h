#pragma once

#include <string>

namespace kvinterfaces
{
/**
    A streaming digest with a verifying end step.

    hashInit opens a digest (1, or 2 on failure), any number of hashUpdate
    absorb bytes (1, or 0 on failure, which closes the digest), then exactly
    one hashFinal or hashVerify closes it. hashFinal always empties its
    argument first and returns 1 with exactly the digest bytes, 2 when no
    digest was open, 0 on failure. hashVerify is true only when the digest
    could be finished and equals expected byte for byte, lengths included.

    No operation throws; a failure replaces the last-error text, which starts
    with getName(). One thread at a time per object; not copyable.
*/
class HashAlgorithm
{
public:
    HashAlgorithm();
    virtual ~HashAlgorithm();

    HashAlgorithm(const HashAlgorithm&) = delete;
    HashAlgorithm& operator=(const HashAlgorithm&) = delete;

    /** A copy of the latest failure text; empty until something failed. */
    virtual std::string getLastError() const;

    virtual std::string getName() const = 0;
    virtual int hashInit() = 0;
    /** Absorbs [begin, end). */
    virtual int hashUpdate(const char* begin, const char* end) = 0;
    virtual int hashFinal(std::string& digest) = 0;
    virtual bool hashVerify(const std::string& expected) = 0;

protected:
    std::string lastError;
};
} // namespace kvinterfaces
