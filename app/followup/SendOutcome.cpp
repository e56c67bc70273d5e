#include "app/followup/SendOutcome.h"

#include "app/followup/OutcomeWords.h"
#include "app/text/WideText.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentCopy.h"

#include <exception>

namespace sendoutcome
{
juce::String nameOf(kvinterfaces::IDocumentParser& parser, const std::string& sealedText, const juce::String& path)
{
    if (!sealedText.empty())
    {
        try
        {
            return nameOf(parser.parseDocumentCopy(sealedText, std::u16string()).get(), path);
        }
        catch (const std::exception&)
        {
            // Not readable: the file's name is all there is.
        }
    }
    return nameOf(nullptr, path);
}

juce::String nameOf(const kvinterfaces::DocumentCopy* copy, const juce::String& path)
{
    const auto name = copy == nullptr ? juce::String()
                                      : outcomewords::documentName(widetext::toJuce(copy->getSenderReference()),
                                                                   widetext::toJuce(copy->getTitle()));
    return name.isNotEmpty() ? name : juce::File(path).getFileName();
}

juce::String askedLine(const juce::String& name)
{
    return TRANS(" - Document (%s): the portal is asked whether it registered it; it had left whole when the sending "
                 "stopped")
        .replace("%s", name);
}

juce::String registeredLine(const juce::String& name)
{
    return TRANS(" - Document (%s): registered by the portal after the sending stopped; its file holds the "
                 "registration")
        .replace("%s", name);
}

juce::String unknownLine(const juce::String& name)
{
    return TRANS(" - Document (%s): not known yet whether the portal registered it; asked again shortly")
        .replace("%s", name);
}

juce::String askedAtRefreshLine(const juce::String& name)
{
    return TRANS(" - Document (%s): not known yet whether the portal registered it; asked again at the next refresh")
        .replace("%s", name);
}

juce::String noLongerAskedLine(const juce::String& name)
{
    return TRANS(" - Document (%s): still not known whether the portal registered it; load its file again to send it "
                 "(the portal gives the same registration back); it is no longer asked")
        .replace("%s", name);
}

juce::String refusedLine(const juce::String& name)
{
    return TRANS(" - Document (%s) refused by the portal: load its file again to send it; nothing was registered")
        .replace("%s", name);
}

juce::String notSentLine(const juce::String& name)
{
    return TRANS(" - Document (%s) was not sent: load its file again to send it; the sending stopped before it left "
                 "whole")
        .replace("%s", name);
}

juce::String beingSentMark()
{
    return TRANS(" - being sent to the portal ...");
}
} // namespace sendoutcome
