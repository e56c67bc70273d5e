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
    result is percent-encoded only where a byte would change what the
    request names (control bytes, blank, '/', '?', '#', '%' and bytes above
    0x7E, as %XX); ':', '*', '~' and every other byte go as they stand, as
    the portal routes on them. A value that fails is refused before anything is sent:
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

    /**
        A card holder's user id as the account segment: dotted (five values
        of 0-255), optionally behind a "XXXX:XXXX~" prefix. The user id of
        no holder (all five values zero) names no account: it is refused
        with 506 "no card holder is known: '%s'" and nothing is sent.
    */
    static std::string userId(const std::string& userId);

    /**
        A registered document name as every path carries it: ASCII letters
        upper-cased, then checked against the pattern and encoded.
    */
    static std::string documentName(const std::string& name, const std::string& wholePattern);

    /** The name with its ASCII letters upper-cased, as documentName sends it. */
    static std::string upperCased(std::string name);

    /** The pattern of a value sent exactly as it stands (a copy name). */
    static constexpr const char* plainPattern = "[A-Za-z0-9._~:*-]{1,128}";

    /**
        A value sent exactly as it stands: refused (506, as encode) unless it
        matches plainPattern as a whole and is no dot segment.
    */
    static std::string plain(const std::string& value);
    static bool isPlain(const std::string& value);

    /** True when the value would be accepted by encode (default pattern). */
    static bool isAcceptable(const std::string& value);
    static bool isAcceptable(const std::string& value, const std::string& wholePattern);

private:
    [[noreturn]] static void refuse(const std::string& value);
};
} // namespace kvcomm
