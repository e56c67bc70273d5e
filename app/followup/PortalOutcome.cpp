#include "app/followup/PortalOutcome.h"

#include "app/text/WideText.h"
#include "services/interfaces/IDocumentStore.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"

namespace portaloutcome
{
Outcome ofAnswer(kvinterfaces::IDocumentStore& incoming, kvinterfaces::IDocumentStore& available,
                 const juce::String& uid, bool accept)
{
    // The existence read says "not listed" also when the portal could not answer: its listing tells them apart.
    using Listed = kvinterfaces::IDocumentStore::Listing;
    const auto name = widetext::toWide(uid);
    // An accepted document moves to the available store.
    const auto offered = incoming.listingOf(name);
    if (offered == Listed::listed)
        return Outcome::notCarriedOut;
    const auto held = available.listingOf(name);
    if (accept)
        return held == Listed::listed ? Outcome::carriedOut : Outcome::unknown;
    if (held == Listed::listed)
        return Outcome::notCarriedOut;
    // Refused only once both stores answered that neither lists it, and the incoming store answers at all.
    if (offered == Listed::notKnown || held == Listed::notKnown)
        return Outcome::unknown;
    return incoming.listingOf(u"*.*") == Listed::listed ? Outcome::carriedOut : Outcome::unknown;
}

juce::String registeredName(const kvinterfaces::DocumentCopy& copy)
{
    return widetext::toJuce(copy.getSubmissionId() + u"." + copy.getRegisteredCopyNumber());
}

std::u16string cellToSign(const kvinterfaces::DocumentCopy& copy, const std::u16string& holderBanner)
{
    // The signer fills the holder's first row, as the document lists them.
    for (const auto& signatory : copy.getSignatories())
        if (signatory != nullptr && signatory->getBannerText() == holderBanner)
            return signatory->getCellReference();
    return {};
}

Outcome ofSignature(const kvinterfaces::DocumentCopy* portalCopy, const kvservice::DocumentVerdicts* verdicts,
                    const std::u16string& holderBanner, const std::u16string& cell)
{
    if (portalCopy == nullptr)
        return Outcome::unknown;
    const auto signatories = portalCopy->getSignatories();
    if (cell.empty() || verdicts == nullptr || verdicts->signatures.size() != signatories.size())
        return Outcome::notCarriedOut;
    auto outcome = Outcome::notCarriedOut;
    for (std::size_t index = 0; index < signatories.size(); ++index)
    {
        const auto& signatory = signatories[index];
        if (signatory == nullptr || signatory->getBannerText() != holderBanner ||
            signatory->getCellReference() != cell || !kvservice::isSigned(*signatory))
            continue;
        const auto& verdict = verdicts->signatures[index];
        // The holder's own signature is the one made: checked with the holder's key, under the holder's banner.
        if (verdict.kind == kvservice::SignerVerdict::Kind::valid && verdict.bannerText == holderBanner)
            return Outcome::carriedOut;
        if (verdict.kind == kvservice::SignerVerdict::Kind::unchecked)
            outcome = Outcome::unknown;
    }
    return outcome;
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
                                           : " - Document (%s): the portal's copy holds none of your "
                                             "signatures: it did not make the one you stopped; you may sign again";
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

juce::String fetchedFileLine(const juce::String& path)
{
    return TRANS(" - %p: the copy you accepted").replace("%p", path);
}

juce::String cancelTooltip()
{
    return TRANS("Stop waiting for the portal: the portal may still carry out what it has received");
}
} // namespace portaloutcome
