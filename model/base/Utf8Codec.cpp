#include "model/base/Utf8Codec.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace kvutils
{
std::locale::id codecvt::id;

namespace
{
constexpr uint32_t highestCodePoint = 0x10FFFF;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/** How many bytes a unit takes on its own: one to three. */
std::size_t unitLength(uint32_t unit)
{
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

/** Writes the unit's unitLength bytes at target; returns the position after them. */
char* putUnit(uint32_t unit, char* target)
{
    if (unit < 0x80)
    {
        *target++ = static_cast<char>(unit);
    }
    else if (unit < 0x800)
    {
        *target++ = static_cast<char>(0xC0 | (unit >> 6));
        *target++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
    else
    {
        *target++ = static_cast<char>(0xE0 | (unit >> 12));
        *target++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *target++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
    return target;
}
} // namespace

codecvt::result codecvt_utf8::do_in(state_type&, const char* from, const char* fromEnd, const char*& fromNext,
                                    char16_t* to, char16_t* toEnd, char16_t*& toNext) const
{
    const char* source = from;
    char16_t* target = to;
    result outcome = ok;

    while (source < fromEnd && target < toEnd)
    {
        const auto lead = static_cast<unsigned char>(*source);
        std::size_t continuations = 0;
        uint32_t value = 0;
        if (lead < 0x80)
            value = lead;
        else if (lead < 0xC0)
        {
            ++source;
            outcome = error;
            break;
        }
        else if (lead < 0xE0)
        {
            continuations = 1;
            value = lead & 0x1F;
        }
        else if (lead < 0xF0)
        {
            continuations = 2;
            value = lead & 0x0F;
        }
        else if (lead < 0xF8)
        {
            continuations = 3;
            value = lead & 0x07;
        }
        else if (lead < 0xFC)
        {
            continuations = 4;
            value = lead & 0x03;
        }
        else
        {
            continuations = 5;
            value = lead & 0x03;
        }

        if (std::size_t(fromEnd - source) < continuations + 1)
            break;

        bool badContinuation = false;
        for (std::size_t i = 1; i <= continuations; ++i)
        {
            const auto byte = static_cast<unsigned char>(source[i]);
            if (!isContinuation(byte))
            {
                badContinuation = true;
                break;
            }
            value = (value << 6) | (byte & 0x3F);
        }
        if (badContinuation || value > highestCodePoint)
        {
            outcome = error;
            break;
        }

        if (value > 0xFFFF)
        {
            // Beyond the 16-bit plane a value needs a surrogate pair.
            if (toEnd - target < 2)
                break;
            value -= 0x10000;
            *target++ = static_cast<char16_t>(0xD800 + (value >> 10));
            *target++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        }
        else
            *target++ = static_cast<char16_t>(value);
        source += continuations + 1;
    }

    fromNext = source;
    toNext = target;
    if (outcome == error)
        return error;
    return source > from ? ok : partial;
}

codecvt::result codecvt_utf8::do_out(state_type&, const char16_t* from, const char16_t* fromEnd,
                                     const char16_t*& fromNext, char* to, char* toEnd, char*& toNext) const
{
    const char16_t* source = from;
    char* target = to;
    while (source < fromEnd)
    {
        const uint32_t unit = *source;
        if (static_cast<std::size_t>(toEnd - target) < unitLength(unit))
            break;
        target = putUnit(unit, target);
        ++source;
    }
    fromNext = source;
    toNext = target;
    return target > to ? ok : partial;
}

codecvt::result codecvt_utf8::do_unshift(state_type&, char* to, char*, char*& toNext) const
{
    toNext = to;
    return ok;
}

int codecvt_utf8::do_length(state_type& state, const char* from, const char* fromEnd, std::size_t maxUnits) const
{
    // Decode into a small scratch area, step by step, until a step is not ok.
    char16_t scratch[64];
    std::size_t units = 0;
    const char* source = from;
    while (units < maxUnits && source < fromEnd)
    {
        const std::size_t room = std::min<std::size_t>(sizeof scratch / sizeof scratch[0], maxUnits - units);
        const char* sourceNext = source;
        char16_t* targetNext = scratch;
        if (do_in(state, source, fromEnd, sourceNext, scratch, scratch + room, targetNext) != ok)
            break;
        units += std::size_t(targetNext - scratch);
        source = sourceNext;
    }
    return static_cast<int>(units);
}

wstring_convert::wstring_convert()
    // The locale owns the facet and deletes it when the last copy goes.
    : locale(std::locale(), new codecvt_utf8()), facet(std::use_facet<codecvt>(locale))
{
}

wstring_convert::~wstring_convert() = default;

std::u16string wstring_convert::from_bytes(const char* first, const char* last)
{
    state = codecvt::state_type {};
    std::u16string result;
    // Every byte decodes to at most one unit, so one step normally does it all.
    std::size_t bufferSize = std::max<std::size_t>(8, std::size_t(last - first) + 1);
    const std::size_t largestBuffer = bufferSize + 8;
    std::u16string buffer(bufferSize, u'\0');

    const char* source = first;
    while (source < last)
    {
        const char* sourceNext = source;
        char16_t* targetNext = buffer.data();
        const auto outcome =
            facet.in(state, source, last, sourceNext, buffer.data(), buffer.data() + buffer.size(), targetNext);
        if (outcome == codecvt::error)
            throw std::range_error("bad conversion");
        const std::size_t produced = std::size_t(targetNext - buffer.data());
        if (produced > 0)
        {
            result.append(buffer.data(), produced);
            source = sourceNext;
            continue;
        }
        if (buffer.size() >= largestBuffer)
            throw std::range_error("bad conversion");
        buffer.resize(buffer.size() + 8);
    }
    return result;
}

std::u16string wstring_convert::from_bytes(const char* text)
{
    return from_bytes(text, text + std::char_traits<char>::length(text));
}

std::u16string wstring_convert::from_bytes_replacing(const std::string& bytes)
{
    constexpr char16_t replacement = 0xFFFD;
    state = codecvt::state_type {};
    std::u16string result;
    result.reserve(bytes.size());
    const char* source = bytes.data();
    const char* const last = bytes.data() + bytes.size();
    while (source < last)
    {
        // One character a step: room for one unit, then for a surrogate pair when one unit was too little.
        char16_t units[2];
        bool decoded = false;
        for (std::size_t room = 1; room <= 2 && !decoded; ++room)
        {
            const char* sourceNext = source;
            char16_t* targetNext = units;
            const auto outcome = facet.in(state, source, last, sourceNext, units, units + room, targetNext);
            if (outcome == codecvt::error)
                break;
            if (targetNext > units && sourceNext > source)
            {
                result.append(units, std::size_t(targetNext - units));
                source = sourceNext;
                decoded = true;
            }
        }
        if (!decoded)
        {
            result.push_back(replacement);
            ++source;
        }
    }
    return result;
}

std::string wstring_convert::to_bytes(const char16_t* first, const char16_t* last)
{
    state = codecvt::state_type {};
    std::string result;
    std::string buffer(std::max<std::size_t>(8, std::size_t(last - first) * 3), '\0');

    const char16_t* source = first;
    while (source < last)
    {
        const char16_t* sourceNext = source;
        char* targetNext = buffer.data();
        const auto outcome =
            facet.out(state, source, last, sourceNext, buffer.data(), buffer.data() + buffer.size(), targetNext);
        const std::size_t produced = std::size_t(targetNext - buffer.data());
        if (outcome == codecvt::error || produced == 0)
            throw std::range_error("bad conversion"); // a unit always fits: not reached with this facet
        result.append(buffer.data(), produced);
        source = sourceNext;
    }
    return result;
}

void appendUtf8(std::string& out, const std::u16string& text)
{
    std::size_t length = 0;
    for (const char16_t unit : text)
        length += unitLength(unit);
    const std::size_t at = out.size();
    out.resize(at + length);
    char* target = &out[0] + at;
    for (const char16_t unit : text)
        target = putUnit(unit, target);
}

std::string toUtf8(const std::u16string& text)
{
    wstring_convert converter;
    return converter.to_bytes(text);
}

std::u16string fromUtf8(const std::string& bytes)
{
    wstring_convert converter;
    return converter.from_bytes(bytes.c_str());
}

std::u16string fromUtf8Replacing(const std::string& bytes)
{
    wstring_convert converter;
    return converter.from_bytes_replacing(bytes);
}
} // namespace kvutils
