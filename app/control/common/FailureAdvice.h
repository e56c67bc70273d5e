#pragma once

#include <juce_core/juce_core.h>

/**
    What a failure alert tells the holder: first, in the holder's language, what failed and what to do about
    it; then the technical cause, cleaned and bounded, for whoever helps. The cause is read as the program
    words it: a portal that answered with an HTTP status, a transfer that found no portal, a request the
    holder stopped. Message thread or any thread: no state.
*/
namespace failureadvice
{
enum class Kind
{
    cancelled, // the holder stopped the request: no failure
    noAnswer,  // no portal, no reply, a time-out or the portal's own trouble (5xx)
    refused,   // the portal answered and refused the request (4xx)
    untrusted, // the secure connection to the portal failed
    other      // anything the program itself found
};

Kind kindOf(const juce::String& cause);

/** The portal's own words in a refusal, on one bounded line; empty when the cause holds none. */
juce::String portalWords(const juce::String& cause);

/** The advice line for the cause, translated. */
juce::String adviceFor(const juce::String& cause);

/** The alert's message: the lead (may be empty), the advice, then "Cause: " and the cleaned cause without its
    "ERROR: " prefix. */
juce::String alertMessage(const juce::String& lead, const juce::String& cause);

/**
    A failure status (as the operations leave it) whose words already say what failed and what to do, when only
    the holder can mend the cause (a folder to make writable): its alert is those words, with no advice of a
    retry and no cause below them.
*/
juce::String selfAdvised(const juce::String& words);

/** As alertMessage, for a lead that already says what failed and what to do: no advice line. */
juce::String withCauseBelow(const juce::String& lead, const juce::String& cause);
} // namespace failureadvice
