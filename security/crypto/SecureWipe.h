#pragma once

#include <cstddef>
#include <string>

namespace kvdoc
{
/** Overwrites the bytes of a secret (OPENSSL_cleanse) so that no copy outlives its use. */
void secureWipe(void* bytes, std::size_t length);

/** Wipes the whole capacity of text, then empties it. */
void secureWipe(std::string& text);
} // namespace kvdoc
