#pragma once

#include <string>

namespace kvdoc
{
/**
    The library's text for the oldest error in this thread's OpenSSL error
    queue (at most 249 characters), which ends every failure text of the
    ciphers and the digest. The rest of the queue is dropped, so that a later
    failure never reports an error left over from this one.
*/
std::string openSslErrorText();
} // namespace kvdoc
