/*
 * Turns raw bytes or text into text an alert can quote. fromBytes decodes UTF-8 one sequence at a
 * time through decodeAt, replaces invalid sequences, drops control characters other than line
 * breaks and tabs, and caps the length. fromText, of and lineOf all pass through it. portalAnswer
 * runs a listing of the store and returns what its failure says.
 */
#include "app/control/common/ShownCause.h"

#include "model/base/keException.h"

#include <algorithm>

namespace
{
const juce::juce_wchar replacement = 0xFFFD;

/** The code point of the UTF-8 sequence at bytes[at], moving at past it; replacement when it is no valid one. */
juce::juce_wchar decodeAt(const std::string& bytes, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(bytes[at++]);
    if (lead < 0x80)
        return lead;
    // The payload bits of the lead byte, the continuation bytes and the least value each length may carry.
    int following = 0;
    juce::juce_wchar value = 0;
    juce::juce_wchar least = 0;
    // The lead's high bits give the length: 110xxxxx takes one continuation byte, 1110xxxx two,
    // 11110xxx three. A stray continuation byte or a lead of 0xF8 and above is replaced, consuming
    // only that byte.
    if ((lead & 0xE0) == 0xC0)
    {
        following = 1;
        value = lead & 0x1F;
        least = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        following = 2;
        value = lead & 0x0F;
        least = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        following = 3;
        value = lead & 0x07;
        least = 0x10000;
    }
    else
    {
        return replacement;
    }
    for (int i = 0; i < following; ++i)
    {
        // A missing or wrong continuation byte is not consumed, so it is decoded afresh as the
        // next lead.
        if (at >= bytes.size() || (static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80)
            return replacement;
        value = (value << 6) | (static_cast<unsigned char>(bytes[at++]) & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // Overlong forms are rejected: C0 80 builds 0, below least 0x80, so it is replaced.
    return value < least || value > 0x10FFFF || surrogate ? replacement : value;
}

bool isControl(juce::juce_wchar character)
{
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}
} // namespace

namespace showncause
{
juce::String fromBytes(const std::string& bytes)
{
    juce::String shown;
    // At most four bytes per kept character, plus room for the closing mark.
    shown.preallocateBytes(std::min(bytes.size(), std::size_t(maxCharacters) * 4) + 4);
    int characters = 0;
    std::size_t at = 0;
    while (at < bytes.size())
    {
        auto character = decodeAt(bytes, at);
        if (character == '\r')
        {
            // CR LF and a lone CR both end a line.
            if (at < bytes.size() && bytes[at] == '\n')
                ++at;
            character = '\n';
        }
        if (isControl(character) && character != '\n' && character != '\t')
            continue;
        // The mark is added only when another character follows 2000 kept ones; exactly 2000 come
        // back without it.
        if (characters == maxCharacters)
            return shown + juce::String::fromUTF8("\xE2\x80\xA6");
        shown += character;
        ++characters;
    }
    return shown;
}

juce::String fromText(const juce::String& text)
{
    return fromBytes(text.toStdString());
}

juce::String of(const std::exception& failure)
{
    const std::string text = failure.what();
    return text.empty() ? TRANS("Unknown exception") : fromBytes(text);
}

juce::String lineOf(const juce::String& text, int limit)
{
    const auto cleaned = fromText(text);
    juce::StringArray lines;
    lines.addLines(cleaned);
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.length() <= limit)
            return trimmed;
        // Cut to limit - 1 characters plus the one-character mark, so the line is at most limit
        // long: with 200, a 250-character line keeps 199 and the mark.
        return trimmed.substring(0, juce::jmax(0, limit - 1)).trimEnd() + juce::String::fromUTF8("\xE2\x80\xA6");
    }
    return {};
}

juce::String portalAnswer(const std::function<void()>& listStore)
{
    try
    {
        listStore();
    }
    catch (const kvdoc::keCommunicationError& failure)
    {
        const int code = failure.getCode();
        if (code == 502 || code == 504 || code == 505)
            return {};
        return of(failure);
    }
    catch (const std::exception& failure)
    {
        return of(failure);
    }
    // The listing worked, so the portal answered; only its summary was not understood.
    return TRANS("the portal's store summary is not understood");
}
} // namespace showncause
