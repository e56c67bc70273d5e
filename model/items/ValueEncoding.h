#pragma once

#include <string>

namespace kvdoc
{
/**
    The byte representations of the item byte format ('6', 'H', 'E') over
    the codecs of model/base, so that large values never need a second
    full-size copy: hexadecimal is written in place, base64 in pieces of
    whole groups, each encoding as its slice of the whole text.
*/

/** Appends the length of the encoded bytes, a blank and the encoded bytes to out. */
void appendEncodedValue(std::string& out, const std::string& bytes, int representation);

/** The bytes that the encoded text [data, data + size) stands for, exactly as the codec decodes the whole text. */
std::string decodeValue(const char* data, std::size_t size, int representation);
} // namespace kvdoc
