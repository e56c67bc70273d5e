#pragma once

#include <algorithm>

#include "security/crypto/EncryptionAlgorithm.h"
#include "security/crypto/HashAlgorithm.h"

#include <string>
#include <vector>

namespace tarniltest
{
/**
    A cipher that records every call and can be told to fail: its Init, its
    n-th Update (counted from 1 within one operation) or its Final, with the
    result code to return. "Encryption" flips every byte and appends a
    two-byte trailer; decryption undoes it, so round trips can be checked.
*/
class RecordingCipher : public kvinterfaces::EncryptionAlgorithm
{
public:
    std::string getName() const override { return "FAKE_CIPHER"; }
    int getBlockSize() const override { return blockSize; }

    int encryptInit() override { return init("encryptInit"); }
    int encryptUpdate(const char* begin, const char* end) override { return update("encryptUpdate", begin, end); }
    int encryptFinal(std::string& out) override { return finish("encryptFinal", out, true); }
    int decryptInit() override { return init("decryptInit"); }
    int decryptUpdate(const char* begin, const char* end) override { return update("decryptUpdate", begin, end); }
    int decryptFinal(std::string& out) override { return finish("decryptFinal", out, false); }

    int setCredential(const std::string&) override { return 2; }
    int getCredential(std::string&) override { return 2; }

    int blockSize = 16384;
    int initResult = 1;
    int failingUpdate = 0; // 0: none
    int updateFailure = 0;
    int finalResult = 1;

    std::vector<std::string> calls;
    std::vector<std::size_t> updateSizes;

private:
    int init(const char* name)
    {
        calls.push_back(name);
        updates = 0;
        updateSizes.clear();
        produced.clear();
        if (initResult != 1)
        {
            lastError = "FAKE_CIPHER Init failure - refused";
        }
        return initResult;
    }

    int update(const char* name, const char* begin, const char* end)
    {
        calls.push_back(name);
        updateSizes.push_back(static_cast<std::size_t>(end - begin));
        if (++updates == failingUpdate)
        {
            lastError = "FAKE_CIPHER Update failure - broken";
            return updateFailure;
        }
        for (const char* byte = begin; byte != end; ++byte)
        {
            produced += static_cast<char>(~*byte);
        }
        return 1;
    }

    int finish(const char* name, std::string& out, bool encrypting)
    {
        calls.push_back(name);
        if (finalResult != 1)
        {
            lastError = "FAKE_CIPHER Final failure - broken";
            produced.clear();
            return finalResult;
        }
        if (encrypting)
        {
            produced += "~~";
        }
        else
        {
            // The flipped trailer is "\x81\x81"; a real cipher would check its padding here.
            if (produced.size() < 2)
            {
                lastError = "FAKE_CIPHER Final failure - no trailer";
                return 0;
            }
            produced.resize(produced.size() - 2);
        }
        out = produced;
        produced.clear();
        return 1;
    }

    int updates = 0;
    std::string produced;
};

/** A digest that keeps every byte it is fed; hashUpdate answers updateResult. */
class RecordingDigest : public kvinterfaces::HashAlgorithm
{
public:
    std::string getName() const override { return "FAKE_DIGEST"; }
    int hashInit() override
    {
        fed.clear();
        return 1;
    }
    int hashUpdate(const char* begin, const char* end) override
    {
        ++updates;
        largestUpdate = std::max(largestUpdate, static_cast<std::size_t>(end - begin));
        fed.append(begin, end);
        return updateResult;
    }
    int hashFinal(std::string& digest) override
    {
        digest = fed;
        return 1;
    }
    bool hashVerify(const std::string& expected) override { return expected == fed; }

    std::string fed;
    int updates = 0;
    std::size_t largestUpdate = 0;
    int updateResult = 1;
};
} // namespace tarniltest
