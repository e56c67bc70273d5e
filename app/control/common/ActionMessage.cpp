/*
 * Builds the strings that the views post to the controller: a one-member JSON object written on
 * one line, and the value of an ask-again click.
 */
#include "app/control/common/ActionMessage.h"

namespace actionmessage
{
juce::String make(const juce::String& key, const juce::String& value)
{
    juce::DynamicObject::Ptr object(new juce::DynamicObject());
    object->setProperty(juce::Identifier(key), value);
    juce::MemoryOutputStream stream(1024);
    juce::JSON::writeToStream(stream, juce::var(object.get()), true, 15);
    return stream.toString();
}

juce::String askAgain(const juce::String& uid)
{
    // With uid "42" this gives "av_AskAgain(42)".
    return juce::String(askAgainId) + "(" + uid + ")";
}
} // namespace actionmessage
