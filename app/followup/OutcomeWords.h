#pragma once

#include "app/followup/PortalOutcome.h"

#include <juce_core/juce_core.h>

/** The holder's words for a document's name and for what became of a stopped request, worded once. */
namespace outcomewords
{
/** A document as every line names it: "reference, subject", either alone when the other is empty (trimmed). */
juce::String documentName(const juce::String& reference, const juce::String& subject);

/** The status line's words after the time stamp while the portal is asked what became of the stopped request. */
juce::String askingWhatBecameOf(portaloutcome::Request request, const juce::String& uid);
/**
    The words with "%s" replaced by name; "de", "que", "le" and "la" just before it are elided when the name begins
    with a vowel, as French writes them ("d'Alice"). English words never hold them.
*/
juce::String withName(const juce::String& words, const juce::String& name);
/** "your acceptance of %s", ...: a stopped request as a list names it. */
juce::String requestOf(portaloutcome::Request request, const juce::String& name);

/** The quit's notice of the requests the portal had not answered when the holder stopped waiting. */
struct UnsettledNotice
{
    juce::String title;
    juce::String text;
};
UnsettledNotice unsettledAtQuit(const juce::StringArray& requests);

/** The question before an answer is sent again while the earlier one is unsettled. */
juce::String repeatedAnswerQuestion(portaloutcome::Request earlier, const juce::String& name);
} // namespace outcomewords
