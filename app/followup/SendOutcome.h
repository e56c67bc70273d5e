#pragma once

#include <juce_core/juce_core.h>

/**
    The words for what became of a sealed document whose sending was stopped,
    in the holder's language: the status line's words after the time stamp,
    and the Envelope's line while a sending waits on the portal.
*/
namespace sendoutcome
{
/** The whole document had left when the sending stopped: the portal is asked what became of it. */
juce::String askedLine(const juce::String& path);
/** The portal gave its registration, under the registered name, and the file holds it. */
juce::String registeredLine(const juce::String& path, const juce::String& name);
/** The portal could not be asked, or did not tell. */
juce::String unknownLine(const juce::String& path);
/** As unknownLine, when the next re-send waits for a refresh. */
juce::String askedAtRefreshLine(const juce::String& path);
/** As unknownLine, when its re-sends are spent: it is asked no more, and how to send it. */
juce::String noLongerAskedLine(const juce::String& path);
/** The portal refused the document: nothing was registered. */
juce::String refusedLine(const juce::String& path);
/** The document never left whole: nothing was sent, and how to send it. */
juce::String notSentLine(const juce::String& path);
/** What follows the path on the Envelope's line while the document is being sent. */
juce::String beingSentMark();
} // namespace sendoutcome
