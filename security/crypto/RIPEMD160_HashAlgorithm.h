#pragma once

#include <string>

#include "security/crypto/HashAlgorithm.h"
#include "security/crypto/OpenSslHandles.h"

namespace kvdoc
{
/**
    The RIPEMD-160 digest (20 bytes) behind kvinterfaces::HashAlgorithm.
    Unlike the ciphers, hashInit starts a fresh digest after any failure.
*/
class RIPEMD160_HashAlgorithm : public kvinterfaces::HashAlgorithm
{
public:
    RIPEMD160_HashAlgorithm();
    ~RIPEMD160_HashAlgorithm() override;

    std::string getName() const override;
    int hashInit() override;
    int hashUpdate(const char* begin, const char* end) override;
    int hashFinal(std::string& digest) override;
    bool hashVerify(const std::string& expected) override;

    static constexpr std::size_t digestLength = 20;

private:
    void fail(const char* suffix, const std::string& detail);

    openssl::DigestContextPtr context;
};
} // namespace kvdoc
