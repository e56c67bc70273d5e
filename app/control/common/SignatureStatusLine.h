#pragma once

#include <juce_core/juce_core.h>

#include <map>

/**
    What the Signatures tab's status line shows. An outcome (what became of a request the holder is to learn of)
    stays until the holder acts or a newer outcome comes; every other line, such as the periodic count, goes
    beside it. A final outcome (carried out, not carried out) weighs more than a passing one ("not yet", "asking"):
    a passing outcome goes beside a final one, never over it. An outcome names its document as the incoming list
    does, by reference and subject, once the document was listed or named. Message thread.
*/
class SignatureStatusLine
{
public:
    /** The document the portal names uid is shown as "reference, subject" (either may be empty). */
    void nameDocument(const juce::String& uid, const juce::String& reference, const juce::String& subject);
    /** The name of the document the portal names uid, as the list shows it; empty when it was never named. */
    juce::String nameOf(const juce::String& uid) const;
    enum class Weight
    {
        /** Says what is still going on: asked again, or being asked. */
        passing,
        /** Says what became of it. */
        final
    };
    /** A newer outcome, about the document named uid in it (empty: none); answers the line to show. */
    juce::String keepOutcome(const juce::String& line, const juce::String& uid, Weight weight = Weight::final);
    /** Any other line: shown alone, or beside the outcome kept; answers the line to show. */
    juce::String update(const juce::String& line);
    /** The holder acted: the outcome has been read; answers the line to show. */
    juce::String holderActed();
    /** The line to show. */
    juce::String shown() const;
    bool holdsOutcome() const { return outcome.isNotEmpty(); }
    /** The outcome kept, alone; empty when none. */
    const juce::String& keptOutcome() const { return outcome; }

private:
    juce::String outcome;
    bool outcomeFinal = false;
    /** A passing outcome that came while a final one is kept: beside it. */
    juce::String passing;
    juce::String latest;
    /** The line shown when the outcome came. */
    juce::String lineBefore;
    std::map<juce::String, juce::String> names;
};
