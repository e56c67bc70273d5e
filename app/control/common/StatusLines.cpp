/*
 * Words the incoming list's status lines. Each text is passed through TRANS before its placeholder
 * is filled, so a translation keeps the placeholder where the translator put it.
 */
#include "app/control/common/StatusLines.h"

#include "app/text/WideText.h"
#include "model/base/TextHelpers.h"

namespace statuslines
{
juce::String incomingCount(int count)
{
    // Only a count of exactly one takes the singular text; zero and negatives take the plural.
    if (count == 1)
        return TRANS(" - you have 1 new/incoming document");
    return TRANS(" - you have %d new/incoming documents").replace("%d", juce::String(count));
}

juce::String fetchFailed(const juce::String& uid)
{
    // The translated text is the format and the uid fills its %s through kvutils::format; the
    // result is read back from UTF-8.
    return widetext::fromUtf8(kvutils::format(
        TRANS(" - Document (%s) failed to fetch, not lost, check your Internet connection and Retry").toRawUTF8(),
        uid.toRawUTF8()));
}

juce::String askingForIncoming(const juce::String& time)
{
    return TRANS("... connecting to server and fetching data ...") +
           TRANS(" (since %t: Refresh stops this wait and asks again)").replace("%t", time);
}

juce::String askingForIncomingAgain(const juce::String& time)
{
    return TRANS("... the earlier wait is stopped: asking the portal again since %t ...").replace("%t", time);
}
} // namespace statuslines
