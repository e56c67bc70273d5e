#include "app/control/PortalOutcome.h"

#include "app/control/WideText.h"
#include "services/interfaces/IDocumentStore.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"

namespace portaloutcome
{
namespace
{
/** The portal answers at all: its incoming store's summary is there. */
bool answers(kvinterfaces::IDocumentStore& incoming)
{
    return incoming.documentExists(u"*.*");
}
} // namespace

Outcome ofAnswer(kvinterfaces::IDocumentStore& incoming, kvinterfaces::IDocumentStore& available,
                 const juce::String& uid, bool accept)
{
    const auto name = widetext::toWide(uid);
    // An accepted document moves to the available store; the existence reads say false also when unreachable.
    const bool offered = incoming.documentExists(name);
    if (offered)
        return Outcome::notCarriedOut;
    const bool held = available.documentExists(name);
    if (accept)
        return held ? Outcome::carriedOut : Outcome::unknown;
    if (held)
        return Outcome::notCarriedOut;
    return answers(incoming) ? Outcome::carriedOut : Outcome::unknown;
}

Outcome ofSignature(const kvinterfaces::DocumentCopy* portalCopy, const std::u16string& holderBanner)
{
    if (portalCopy == nullptr)
        return Outcome::unknown;
    for (const auto& signatory : portalCopy->getSignatories())
        if (signatory != nullptr && signatory->getBannerText() == holderBanner)
            return kvservice::isSigned(*signatory) ? Outcome::carriedOut : Outcome::notCarriedOut;
    return Outcome::notCarriedOut;
}

juce::String statusLine(Request request, Outcome outcome, const juce::String& uid)
{
    const char* key = " - Document (%s): not known yet whether the portal carried out your request; asked again "
                      "at the next refresh";
    if (outcome == Outcome::carriedOut)
        key = request == Request::accept   ? " - Document (%s): the portal carried out your acceptance after you "
                                             "stopped waiting"
              : request == Request::refuse ? " - Document (%s): the portal carried out your refusal after you "
                                             "stopped waiting"
                                           : " - Document (%s): the portal made your signature after you stopped "
                                             "waiting";
    else if (outcome == Outcome::notCarriedOut)
        key = request == Request::accept   ? " - Document (%s): the portal has not carried out your acceptance; "
                                             "the document is still offered to you"
              : request == Request::refuse ? " - Document (%s): the portal has not carried out your refusal; the "
                                             "document is still offered to you"
                                           : " - Document (%s): the portal has not made your signature";
    return TRANS(key).replace("%s", uid);
}

juce::String notYetLine(Request request, const juce::String& uid)
{
    const char* key = request == Request::accept
                          ? " - Document (%s): the portal has not carried out your acceptance yet; asked again shortly"
                      : request == Request::refuse
                          ? " - Document (%s): the portal has not carried out your refusal yet; asked again shortly"
                          : " - Document (%s): the portal has not made your signature yet; asked again shortly";
    return TRANS(key).replace("%s", uid);
}

juce::String fetchedLine(const juce::String& uid, const juce::String& path)
{
    return TRANS(" - Document (%s) accepted: its copy is in your folder, %p").replace("%s", uid).replace("%p", path);
}

juce::String cancelTooltip()
{
    return TRANS("Stop waiting for the portal: the portal may still carry out what it has received");
}
} // namespace portaloutcome
