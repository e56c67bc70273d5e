#pragma once

#include <cstdint>

namespace kvutils
{
/**
    Fills the first length bytes of buffer from the cryptographic library's
    private random generator, the one source of random bytes in the system.

    A length below 1 returns at once without touching the buffer. When the
    generator refuses, it is asked once more; a second refusal throws
    kvdoc::keSystemError 308 and leaves the buffer's contents undefined.
    Keeps no state; safe from any thread.
*/
void secureRandomFill(unsigned char* buffer, std::int32_t length);
} // namespace kvutils
