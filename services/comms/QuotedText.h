#pragma once

#include <cstddef>
#include <string>

namespace kvcomm
{
/**
    Outside text (portal error bodies, refused path segments) made fit to be
    quoted in a message shown to the user: control characters (below 0x20
    and 0x7F) are dropped and the text is cut after at most maxBytes bytes,
    at a UTF-8 character boundary, with "..." marking the cut.
*/
class QuotedText
{
public:
    static constexpr std::size_t defaultLimit = 200;

    static std::string clean(const std::string& text, std::size_t maxBytes = defaultLimit);
};
} // namespace kvcomm
