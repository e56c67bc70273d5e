#include "app/control/common/SignatureStatusLine.h"

#include "app/followup/OutcomeWords.h"

namespace
{
/** The line without its leading time stamp ("@... - "): beside an outcome, the outcome's time leads. */
juce::String withoutTimeStamp(const juce::String& line)
{
    if (!line.startsWithChar('@'))
        return line;
    const int dash = line.indexOf(" - ");
    return dash < 0 ? line : line.substring(dash + 3);
}
} // namespace

void SignatureStatusLine::nameDocument(const juce::String& uid, const juce::String& reference,
                                       const juce::String& subject)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto name = outcomewords::documentName(reference, subject);
    if (uid.isNotEmpty() && name.isNotEmpty())
        names[uid] = name;
}

juce::String SignatureStatusLine::nameOf(const juce::String& uid) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = names.find(uid);
    return found == names.end() ? juce::String() : found->second;
}

juce::String SignatureStatusLine::keepOutcome(const juce::String& line, const juce::String& uid, Weight weight)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto name = nameOf(uid);
    // The portal's number means nothing to the holder; the list showed the document by its reference and subject.
    const auto named = uid.isEmpty() || name.isEmpty() ? line : line.replace(uid, name);
    // What is still going on never pushes out what became of a request: the holder has not read it yet.
    if (weight == Weight::passing && outcomeFinal)
    {
        passing = named;
        return shown();
    }
    outcome = named;
    outcomeFinal = weight == Weight::final;
    passing.clear();
    // What stood before goes back once the outcome is read, unless a later line came meanwhile.
    if (latest.isNotEmpty())
        lineBefore = latest;
    latest.clear();
    return shown();
}

juce::String SignatureStatusLine::update(const juce::String& line)
{
    JUCE_ASSERT_MESSAGE_THREAD
    latest = line;
    return shown();
}

juce::String SignatureStatusLine::holderActed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    outcome.clear();
    outcomeFinal = false;
    passing.clear();
    if (latest.isEmpty())
        latest = lineBefore;
    return shown();
}

juce::String SignatureStatusLine::shown() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (outcome.isEmpty())
        return latest;
    auto shownLine = outcome;
    for (const auto& line : { passing, latest })
        if (const auto beside = withoutTimeStamp(line).trim(); beside.isNotEmpty())
            shownLine += "  |  " + beside;
    return shownLine;
}
