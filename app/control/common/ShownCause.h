#pragma once

#include <juce_core/juce_core.h>

#include <exception>
#include <functional>
#include <string>

/**
    A failure's text as an alert quotes it. The text may carry a portal's reply whole, so what reaches the
    holder is valid text without control characters other than line breaks and tabs, cut to a length an alert
    can show.
*/
namespace showncause
{
constexpr int maxCharacters = 2000;

juce::String fromBytes(const std::string& bytes);
juce::String fromText(const juce::String& text);
/** The exception's text, or "Unknown exception" when it has none. */
juce::String of(const std::exception& failure);
/** The first line of the text that holds more than blanks, cut to at most the given characters: what a status
    line shows of a cause. */
juce::String lineOf(const juce::String& text, int limit = 200);
/**
    What the portal said when its store summary was not understood, asked again by listing the store; empty
    when there is no connection or no answer at all, the only case that is "no server connection".
*/
juce::String portalAnswer(const std::function<void()>& listStore);
} // namespace showncause
