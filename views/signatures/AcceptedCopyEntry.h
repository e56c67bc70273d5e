#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    A document the holder accepted whose copy is not in their folder yet, as the Incoming view lists it below
    the incoming documents: what it is called, why its copy is not there, and what this start learnt.
*/
struct AcceptedCopyEntry
{
    /** The name under which the portal keeps the document. */
    juce::String uid;
    juce::String reference;
    juce::String subject;
    juce::String sender;
    /** Why its copy is not in the folder and what comes next, in the holder's words. */
    juce::String why;
    /** What this start learnt of it (a refusal's own line); may be empty. */
    juce::String detail;

    bool operator==(const AcceptedCopyEntry& other) const
    {
        return uid == other.uid && reference == other.reference && subject == other.subject &&
               sender == other.sender && why == other.why && detail == other.detail;
    }
};

using AcceptedCopyList = std::vector<AcceptedCopyEntry>;
