#pragma once

#include "model/base/GeoDateTime.h"

#include <juce_core/juce_core.h>

/** The pure rules of the action dispatch: message keys, command paths, refused drops, envelope fields. */
namespace dispatchrules
{
enum class MessageKey
{
    none,
    init,
    query,
    command,
    click
};

struct ParsedMessage
{
    MessageKey key = MessageKey::none;
    juce::String value;
};

/** The first of "INIT", "QUERY", "COMMAND", "CLICK" present in the JSON object decides; anything else is none. */
ParsedMessage parseMessage(const juce::String& message);

/** Blanks trimmed, then one pair of enclosing quotes removed. */
juce::String commandPath(const juce::String& value);

/** False for an empty path and for executable and script endings (compared upper-cased). */
bool acceptsDrop(const juce::String& path);

/** A reference or subject counts when it is not empty and does not begin with "...". */
bool isFieldSet(const juce::String& text);

/** The uid of an ask for an accepted document's copy (actionmessage::askAgain); else empty. */
juce::String askedAgainUid(const juce::String& id);

/** Every field zero: a date that was never set (a signatory's signed state is kvservice::isSigned). */
bool isNullDate(const kvutils::GeoDateTime& date);
} // namespace dispatchrules
