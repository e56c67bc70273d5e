#pragma once

#include <cstddef>
#include <string>

#include "security/crypto/OpenSslHandles.h"

namespace kvdoc
{
/**
    Reads a PEM public key (SubjectPublicKeyInfo). Encrypted PEM blocks get
    the build's pass phrase through an explicit callback, so the reader never
    falls back to a terminal prompt. Null when no key could be read; the
    library's error stays queued for openSslErrorText(). The key of a recent
    text is shared with its other readers: use it, never change it.
*/
openssl::KeyPtr readPublicKeyPem(const std::string& pemText);

/**
    The PEM text ("PUBLIC KEY") of key, at most maxBytes long; empty when the
    export failed.
*/
std::string writePublicKeyPem(EVP_PKEY* key, std::size_t maxBytes);

/**
    The password callback for every PEM read of the program: hands OpenSSL the
    pass phrase set at build time (TARNIL_PEM_PASS_PHRASE).
*/
int pemPassPhraseCallback(char* buffer, int size, int writing, void* userData);
} // namespace kvdoc
