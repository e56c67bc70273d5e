#pragma once

#include <juce_core/juce_core.h>

/** Status-line texts that more than one step writes, worded once. */
namespace statuslines
{
/** " - you have N new/incoming documents", in the singular for one document. */
juce::String incomingCount(int count);

/**
    The Envelope's line after a fetch that failed (after its time stamp): the portal's copy named as
    refused and why, when the copy was refused; else the fetch named as failed, a connection to check.
*/
juce::String fetchFailed(const juce::String& uid, const juce::String& refusal);
} // namespace statuslines
