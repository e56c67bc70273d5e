#include "app/followup/SendOutcome.h"

namespace sendoutcome
{
juce::String askedLine(const juce::String& path)
{
    return TRANS(" - Document [%p]: it had left whole when the sending stopped; the portal is asked what became of it")
        .replace("%p", path);
}

juce::String registeredLine(const juce::String& path, const juce::String& name)
{
    return TRANS(" - Document [%p]: the portal registered it as %s after the sending stopped; its file holds the "
                 "registration")
        .replace("%s", name)
        .replace("%p", path);
}

juce::String unknownLine(const juce::String& path)
{
    return TRANS(" - Document [%p]: not known yet whether the portal registered it; asked again shortly")
        .replace("%p", path);
}

juce::String askedAtRefreshLine(const juce::String& path)
{
    return TRANS(" - Document [%p]: not known yet whether the portal registered it; asked again at the next refresh")
        .replace("%p", path);
}

juce::String noLongerAskedLine(const juce::String& path)
{
    return TRANS(" - Document [%p]: still not known whether the portal registered it; it is no longer asked: load the "
                 "file again to send it (the portal gives the same registration back)")
        .replace("%p", path);
}

juce::String refusedLine(const juce::String& path)
{
    return TRANS(" - Document [%p]: the portal refused it, nothing was registered; load the file again to send it")
        .replace("%p", path);
}

juce::String notSentLine(const juce::String& path)
{
    return TRANS(" - Document [%p] was not sent: the sending stopped before it left whole; load the file again to "
                 "send it")
        .replace("%p", path);
}

juce::String beingSentMark()
{
    return TRANS(" - being sent to the portal ...");
}
} // namespace sendoutcome
