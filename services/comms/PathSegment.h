#pragma once

#include <string>

namespace kvcomm
{
/**
    Turns a value taken from a document or a portal reply (a document name,
    a user id, a banner text, a submission or copy identifier) into one
    segment of a request path.

    The value must match a strict pattern: by default 1 to 128 letters,
    digits, '.', '_', '~', ':' and '-', and never "." or ".."; a caller may
    name a stricter constant pattern that must match the whole value. The
    result is percent-encoded (every byte outside letters, digits and
    "-._~" as %XX). A value that fails is refused before anything is sent:
    kvdoc::keCommunicationError 506 "invalid parameters: '%s'" quoting the
    value cut short and without control characters.
*/
class PathSegment
{
public:
    /** The default pattern a segment must match as a whole. */
    static constexpr const char* defaultPattern = "[A-Za-z0-9._~:-]{1,128}";

    static std::string encode(const std::string& value);
    static std::string encode(const std::string& value, const std::string& wholePattern);

    /** True when the value would be accepted by encode (default pattern). */
    static bool isAcceptable(const std::string& value);
    static bool isAcceptable(const std::string& value, const std::string& wholePattern);
};
} // namespace kvcomm
