#pragma once

#include <string>

#include "security/crypto/OpenSslHandles.h"

namespace cryptotest
{
/** Bytes from hexadecimal text (no separators). */
std::string fromHex(const std::string& hex);
/** Lower-case hexadecimal of bytes. */
std::string toHex(const std::string& bytes);

/** A fresh RSA key pair of the given size, made with EVP. */
kvdoc::openssl::KeyPtr generateRsaKey(unsigned bits);

/** The PEM "PUBLIC KEY" text of key. */
std::string publicKeyPem(EVP_PKEY* key);

/** A self-signed DER certificate over key; no common name when commonName is empty. */
std::string certificateDer(EVP_PKEY* key, const std::string& commonName);

/** A PKCS#1 v1.5 type-1 block over data made with the private key (raw, no digest). */
std::string signRaw(EVP_PKEY* key, const std::string& data);

/** Decrypts a PKCS#1 v1.5 type-2 block with the private key. */
std::string decryptWithPrivateKey(EVP_PKEY* key, const std::string& block);
} // namespace cryptotest
