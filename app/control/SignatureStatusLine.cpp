#include "app/control/SignatureStatusLine.h"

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
    const auto trimmedReference = reference.trim();
    const auto trimmedSubject = subject.trim();
    if (uid.isEmpty() || (trimmedReference.isEmpty() && trimmedSubject.isEmpty()))
        return;
    if (trimmedReference.isEmpty() || trimmedSubject.isEmpty())
        names[uid] = trimmedReference + trimmedSubject;
    else
        names[uid] = trimmedReference + ", " + trimmedSubject;
}

juce::String SignatureStatusLine::nameOf(const juce::String& uid) const
{
    const auto found = names.find(uid);
    return found == names.end() ? juce::String() : found->second;
}

juce::String SignatureStatusLine::keepOutcome(const juce::String& line, const juce::String& uid)
{
    const auto name = nameOf(uid);
    // The portal's number means nothing to the holder; the list showed the document by its reference and subject.
    outcome = uid.isEmpty() || name.isEmpty() ? line : line.replace(uid, name);
    // What stood before goes back once the outcome is read, unless a later line came meanwhile.
    if (latest.isNotEmpty())
        lineBefore = latest;
    latest.clear();
    return shown();
}

juce::String SignatureStatusLine::update(const juce::String& line)
{
    latest = line;
    return shown();
}

juce::String SignatureStatusLine::holderActed()
{
    outcome.clear();
    if (latest.isEmpty())
        latest = lineBefore;
    return shown();
}

juce::String SignatureStatusLine::shown() const
{
    if (outcome.isEmpty())
        return latest;
    const auto beside = withoutTimeStamp(latest).trim();
    return beside.isEmpty() ? outcome : outcome + "  |  " + beside;
}
