#pragma once

#include <juce_core/juce_core.h>

/** Status-line texts of the incoming list that more than one step writes, worded once. */
namespace statuslines
{
/** " - you have N new/incoming documents", in the singular for one document. */
juce::String incomingCount(int count);

/**
    The Envelope's line after a fetch that failed (after its time stamp): the portal's copy named as
    refused and why, when the copy was refused; else the fetch named as failed, a connection to check.
*/
juce::String fetchFailed(const juce::String& uid, const juce::String& refusal);

/** The activity line while the incoming listing waits on the portal, asked at time (HH:MM:SS). */
juce::String askingForIncoming(const juce::String& time);
/** As askingForIncoming, after Refresh stopped a wait that was still going on. */
juce::String askingForIncomingAgain(const juce::String& time);
} // namespace statuslines
