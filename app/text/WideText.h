/*
 * Converts between UTF-16, UTF-8 and juce strings, passing through juce::String where no direct
 * conversion exists.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Conversions between the services' wide and UTF-8 texts and the framework's strings. */
namespace widetext
{
inline juce::String toJuce(const std::u16string& text)
{
    // Reads only up to the first zero unit, so any text after an embedded zero is dropped.
    return juce::String(
        juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text.c_str())));
}

inline juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), int(text.size()));
}

inline std::u16string toWide(const juce::String& text)
{
    std::u16string wide;
    auto pointer = text.toUTF16();
    // Copies UTF-16 units one by one up to the terminator, so a surrogate pair stays two units.
    for (auto unit = reinterpret_cast<const char16_t*>(pointer.getAddress()); *unit != 0; ++unit)
        wide.push_back(*unit);
    return wide;
}

inline std::string toUtf8(const juce::String& text)
{
    return text.toStdString();
}

inline std::string wideToUtf8(const std::u16string& text)
{
    return toUtf8(toJuce(text));
}
} // namespace widetext
