/*
 * Builds an RSA public key from raw modulus and exponent bytes through OpenSSL's parameter builder
 * and EVP_PKEY_fromdata. The bytes become BIGNUMs, which are pushed as the n and e parameters, and
 * the key is made from those parameters. Every handle is freed on every path.
 */
#include "security/crypto/RsaPublicKeyFromParts.h"

#include <openssl/core_names.h>

namespace kvdoc
{
namespace
{
openssl::BignumPtr bigEndianNumber(const std::string& bytes)
{
    // The bytes are read big-endian: exponent bytes 01 00 01 give 1*65536 + 0*256 + 1 = 65537.
    return openssl::BignumPtr(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}
} // namespace

openssl::KeyPtr rsaPublicKeyFromParts(const std::string& modulus, const std::string& exponent)
{
    // Empty parts are refused, and the 16384-byte cap keeps the int cast in bigEndianNumber in
    // range.
    if (modulus.empty() || exponent.empty() || modulus.size() > 16384 || exponent.size() > 16384)
        return nullptr;
    const openssl::BignumPtr n = bigEndianNumber(modulus);
    const openssl::BignumPtr e = bigEndianNumber(exponent);
    const openssl::ParamBuilderPtr builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder)
        return nullptr;
    if (OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    const openssl::ParamsPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
    const openssl::KeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1)
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return openssl::KeyPtr(key);
}
} // namespace kvdoc
