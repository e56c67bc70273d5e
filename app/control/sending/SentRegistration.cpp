// The registration a sealed document's file keeps, the portal's copy taken in when the reply tells of more.
#include "app/control/sending/SentRegistration.h"

#include "app/control/common/PortalCopyWords.h"
#include "app/followup/PortalOutcome.h"
#include "app/text/WideText.h"
#include "model/base/Enumerations.h"
#include "services/comms/RequestFailure.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IDocumentStore.h"
#include "services/parser/DocumentCopy.h"

namespace sentregistration
{
namespace
{
[[noreturn]] void sentRegistrationNotTaken(const juce::String& why)
{
    // The sending went through: its reply is what cannot be taken yet.
    const auto words = TRANS("The portal registered the document, but its copy, which holds what was done since, "
                             "could not be taken: ") +
                       why;
    throw kvcomm::RequestFailure::ofReply(
        kvdoc::keCommunicationError(508, "bad server response: '%s'", words.toRawUTF8()));
}
} // namespace

bool toldMoreThanRegistered(const kvinterfaces::DocumentCopy& registered)
{
    if (registered.getDocumentState() != kvinterfaces::DocumentUserState::UnderDistribution)
        return true;
    for (const auto& addressee : registered.getAddressees())
    {
        if (addressee == nullptr)
            continue;
        switch (addressee->getStatus())
        {
        case kvdoc::AddresseeStatus_Refused:
        case kvdoc::AddresseeStatus_Accepted:
        case kvdoc::AddresseeStatus_Opened:
        case kvdoc::AddresseeStatus_Contracted:
        case kvdoc::AddresseeStatus_Expired:
            return true;
        default:
            break;
        }
    }
    return false;
}

std::string textToKeep(const std::string& sealed, const std::string& registered, const Portal& portal,
                       const portalcopymerge::MustStop& mustStop)
{
    const auto registeredCopy = portal.parser.parseDocumentCopy(registered, std::u16string());
    if (!toldMoreThanRegistered(*registeredCopy))
        return registered;
    const auto name = portaloutcome::registeredName(*registeredCopy);
    std::string portalCopy;
    if (!portal.store.getDeliveryNotice(portalCopy, widetext::toWide(name)) || portalCopy.size() < 10)
        sentRegistrationNotTaken(TRANS("the portal did not give it"));
    // The sealed text holds no registration: the portal's copy is the newer, and brings it with what followed.
    const auto outcome = portalcopymerge::mergedWhenNewer(portal.gate, portal.parser, sealed,
                                                          portal.parser.parseDocumentCopy(sealed, std::u16string()),
                                                          portalCopy, mustStop);
    using Kind = portalcopymerge::Outcome::Kind;
    switch (outcome.kind)
    {
    case Kind::merged:
        break;
    case Kind::refused:
        sentRegistrationNotTaken(portalcopywords::refusal(outcome.refusal));
    case Kind::unordered:
        sentRegistrationNotTaken(
            portalcopywords::unordered(outcome.comparison == kvinterfaces::DocumentComparison::Undecidable));
    case Kind::unchanged:
    case Kind::stopped:
        sentRegistrationNotTaken(TRANS("it brought nothing"));
    }
    // The copy must be of the registration the portal has just returned, not of another.
    if (!portaloutcome::registeredName(*portal.parser.parseDocumentCopy(outcome.text, std::u16string()))
             .equalsIgnoreCase(name))
        sentRegistrationNotTaken(TRANS("it is of another registration"));
    return outcome.text;
}
} // namespace sentregistration
