/*
 * Checks values against a whole-match pattern and turns them into request path segments. encode
 * and documentName refuse a value that fails isAcceptable (empty, ".", "..", any '/', or no whole
 * match) through refuse, which throws 506 quoting at most 64 cleaned bytes, and percent-encode the
 * values they accept byte by byte. plain runs the same checks with plainPattern and returns the
 * value unencoded. userId encodes first, so a malformed id is refused as invalid before the
 * no-holder test.
 */
#include "services/comms/PathSegment.h"

#include "model/base/RegexCache.h"
#include "model/base/keException.h"
#include "services/comms/QuotedText.h"

#include <algorithm>

namespace kvcomm
{
namespace
{
// Only bytes that would change what the request names: a portal takes every other byte as it stands.
bool changesTheRequest(unsigned char byte)
{
    return byte <= 0x20 || byte >= 0x7F || byte == '/' || byte == '?' || byte == '#' || byte == '%';
}

std::string percentEncoded(const std::string& value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    // Each byte grows to at most three: a blank becomes "%20" and byte 0xC3 becomes "%C3". No byte
    // the default pattern admits needs escaping, so only a wider caller pattern yields escapes.
    encoded.reserve(value.size() * 3);
    for (char character : value)
    {
        const auto byte = static_cast<unsigned char>(character);
        if (!changesTheRequest(byte))
        {
            encoded += character;
            continue;
        }
        encoded += '%';
        encoded += digits[byte >> 4];
        encoded += digits[byte & 0x0F];
    }
    return encoded;
}

const char* const userIdPattern = "(?:[0-9A-Fa-f]{4}:[0-9A-Fa-f]{4}~)?[0-9]{1,3}(?:\\.[0-9]{1,3}){4}";

bool namesNoHolder(const std::string& userId)
{
    // Without a '~', find gives npos and npos + 1 wraps to 0, so the whole id is tested. Both
    // "0.0.0.0.0" and "AB12:CD34~000.0.00.0.0" name no holder.
    const std::string dotted = userId.substr(userId.find('~') + 1);
    return std::all_of(dotted.begin(), dotted.end(),
                       [](char character) { return character == '0' || character == '.'; });
}
} // namespace

std::string PathSegment::userId(const std::string& userId)
{
    const std::string segment = encode(userId, userIdPattern);
    if (namesNoHolder(userId))
    {
        const std::string quoted = "user id " + userId + ": the request is not sent";
        throw kvdoc::keCommunicationError(506, "no card holder is known: '%s'", quoted.c_str());
    }
    return segment;
}

std::string PathSegment::documentName(const std::string& name, const std::string& wholePattern)
{
    // Upper-casing comes first, so the pattern checks the form that is sent: "ab_1" is checked and
    // sent as "AB_1".
    return encode(upperCased(name), wholePattern);
}

std::string PathSegment::upperCased(std::string name)
{
    for (char& character : name)
    {
        // Only ASCII a-z change; bytes above 0x7F stay as they are.
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
    }
    return name;
}

bool PathSegment::isAcceptable(const std::string& value)
{
    return isAcceptable(value, defaultPattern);
}

bool PathSegment::isAcceptable(const std::string& value, const std::string& wholePattern)
{
    // Dot segments would be resolved away before sending and name another route.
    if (value.empty() || value == "." || value == ".." || value.find('/') != std::string::npos)
        return false;
    return kvutils::matchesWhole(value, wholePattern);
}

bool PathSegment::isPlain(const std::string& value)
{
    // Sent without encoding, so only bytes that no server reads as anything but a name (';' may start a
    // path parameter, a backslash may be taken for '/').
    return isAcceptable(value, plainPattern);
}

std::string PathSegment::plain(const std::string& value)
{
    if (!isPlain(value))
        refuse(value);
    return value;
}

void PathSegment::refuse(const std::string& value)
{
    const std::string quoted = "path segment '" + QuotedText::clean(value, 64) + "' refused";
    throw kvdoc::keCommunicationError(506, "invalid parameters: '%s'", quoted.c_str());
}

std::string PathSegment::encode(const std::string& value)
{
    return encode(value, defaultPattern);
}

std::string PathSegment::encode(const std::string& value, const std::string& wholePattern)
{
    if (!isAcceptable(value, wholePattern))
        refuse(value);
    return percentEncoded(value);
}
} // namespace kvcomm
