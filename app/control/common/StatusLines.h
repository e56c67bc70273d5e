#pragma once

#include <juce_core/juce_core.h>

/** Status-line texts of the incoming list that more than one step writes, worded once. */
namespace statuslines
{
/** " - you have N new/incoming documents", in the singular for one document. */
juce::String incomingCount(int count);

/**
    The Envelope's line after a fetch that got no copy (after its time stamp): the fetch named as failed, a
    connection to check. A refused copy is named below the Incoming list instead.
*/
juce::String fetchFailed(const juce::String& uid);

/** The activity line while the incoming listing waits on the portal, asked at time (HH:MM:SS). */
juce::String askingForIncoming(const juce::String& time);
/** As askingForIncoming, after Refresh stopped a wait that was still going on. */
juce::String askingForIncomingAgain(const juce::String& time);
} // namespace statuslines
