#pragma once

#include <juce_core/juce_core.h>

/** The one-member JSON objects that the application and the views post to the controller. */
namespace actionmessage
{
/** {"key": "value"} on one line, as the framework's JSON writer gives it. */
juce::String make(const juce::String& key, const juce::String& value);
} // namespace actionmessage
