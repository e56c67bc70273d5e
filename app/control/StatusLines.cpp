#include "app/control/StatusLines.h"

#include "app/control/WideText.h"
#include "model/base/TextHelpers.h"

namespace statuslines
{
juce::String documentName(const juce::String& reference, const juce::String& subject)
{
    const auto trimmedReference = reference.trim();
    const auto trimmedSubject = subject.trim();
    if (trimmedReference.isEmpty() || trimmedSubject.isEmpty())
        return trimmedReference + trimmedSubject;
    return trimmedReference + ", " + trimmedSubject;
}

juce::String incomingCount(int count)
{
    if (count == 1)
        return TRANS(" - you have 1 new/incoming document");
    return TRANS(" - you have %d new/incoming documents").replace("%d", juce::String(count));
}

juce::String fetchFailed(const juce::String& uid, const juce::String& refusal)
{
    // The connection worked: the copy that came was not let in, and saying otherwise would send the holder astray.
    if (refusal.isNotEmpty())
        return " - " + refusal;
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

juce::String askingWhatBecameOf(portaloutcome::Request request, const juce::String& uid)
{
    using portaloutcome::Request;
    const char* key = request == Request::accept ? " - Document (%s): asking the portal what became of your acceptance"
                      : request == Request::refuse
                          ? " - Document (%s): asking the portal what became of your refusal"
                          : " - Document (%s): asking the portal what became of your signature";
    return TRANS(key).replace("%s", uid);
}

juce::String requestOf(portaloutcome::Request request, const juce::String& name)
{
    using portaloutcome::Request;
    const char* key = request == Request::accept   ? "your acceptance of %s"
                      : request == Request::refuse ? "your refusal of %s"
                                                   : "your signature on %s";
    return TRANS(key).replace("%s", name);
}

UnsettledNotice unsettledAtQuit(const juce::StringArray& requests)
{
    UnsettledNotice notice;
    notice.title = TRANS("Requests the portal has not answered");
    notice.text = TRANS("You stopped waiting for these requests and the portal has not answered them yet: it may "
                        "still carry them out. After the next start, the incoming list shows what is still offered "
                        "to you.") +
                  "\n\n- " + requests.joinIntoString("\n- ");
    return notice;
}

juce::String repeatedAnswerQuestion(portaloutcome::Request earlier, const juce::String& name)
{
    return TRANS("The portal has not answered %r yet: it may still carry it out. Send this answer all the same?")
        .replace("%r", requestOf(earlier, name));
}
} // namespace statuslines
