/*
 * Turns the oldest queued OpenSSL error into text and empties the queue.
 */
#include "security/crypto/OpenSslErrorText.h"

#include <openssl/err.h>

namespace kvdoc
{
std::string openSslErrorText()
{
    char text[250] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    ERR_clear_error();
    return text;
}
} // namespace kvdoc
