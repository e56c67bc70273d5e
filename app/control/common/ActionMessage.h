#pragma once

#include <juce_core/juce_core.h>

/** The one-member JSON objects that the application and the views post to the controller. */
namespace actionmessage
{
/** {"key": "value"} on one line, as the framework's JSON writer gives it. */
juce::String make(const juce::String& key, const juce::String& value);

/** The id a row below the Incoming list clicks with, asking the portal again for an accepted document's copy. */
inline constexpr const char* askAgainId = "av_AskAgain";
/** The click's value for that ask about the document uid: the id, then the uid in brackets. */
juce::String askAgain(const juce::String& uid);
} // namespace actionmessage
