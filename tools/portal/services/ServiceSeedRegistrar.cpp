/*
 * Registers one seed document as its sender would, over a software holder made afresh for each
 * call. The document text passes through create, add addressees, an optional sender signature,
 * seal and transmit, in that order. Each step takes the previous step's result, and the transmit
 * result is returned.
 */
#include "tools/portal/services/ServiceSeedRegistrar.h"

#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "services/comms/CommsManager.h"
#include "services/explorer/ExplorerSupportService.h"
#include "services/signer/SignerSupportService.h"
#include "services/values/AddressedPerson.h"
#include "tools/portal/SoftwareHolder.h"
#include "tools/portal/services/ServicePersons.h"

#include <stdexcept>

namespace kvportal
{
namespace
{
std::u16string wide(const std::string& text)
{
    return kvutils::fromUtf8(text);
}
} // namespace

ServiceSeedRegistrar::ServiceSeedRegistrar(const World& seededWorld, std::shared_ptr<kvcomm::CommsManager> comms)
    : world(seededWorld), commsManager(std::move(comms))
{
}

std::string ServiceSeedRegistrar::registerDocument(const SeedDocument& seed, const std::string& preSubmissionUid)
{
    const auto sender = std::make_shared<SoftwareHolder>(world, seed.from);
    kvservice::SignerSupportService signer(sender, commsManager);
    kvservice::ExplorerSupportService explorer(sender, commsManager);

    // createDocument works on a local copy of the pre-submission uid; the caller's string is not
    // passed to it.
    std::string preSubmission = preSubmissionUid;
    std::string document =
        signer.createDocument(seed.content, preSubmission, seed.senderSigns, u"Editor", wide(seed.subject),
                              wide(seed.documentType), wide(seed.reference), u"");
    std::vector<kvinterfaces::AddressedPerson> addressees;
    for (const SeedAddressee& entry : seed.to)
    {
        // An addressee that names no world person stops registration with a runtime_error before
        // the addressees are added.
        const WorldPerson* person = world.person(entry.person);
        if (person == nullptr)
            throw std::runtime_error("no person '" + entry.person + "' in the world");
        kvinterfaces::AddressedPerson addressee(person->bannerBytes, *personValueOf(*person), entry.involvement);
        // Only involvements from Contractor to SignerOnly carry a role, which is "Contractor" when
        // the seed gives none.
        if (entry.involvement >= kvdoc::Involvement_Contractor && entry.involvement <= kvdoc::Involvement_SignerOnly)
            addressee.setRole(wide(entry.role.empty() ? "Contractor" : entry.role));
        addressees.push_back(addressee);
    }
    document = explorer.addAddressee(document, addressees, u"");
    if (seed.senderSigns)
    {
        bool changed = false;
        document =
            signer.signMainDocument(document, seed.content, u"consent on content", 0, changed, u"", u"", u"", u"");
    }
    document = signer.sealDocument(document, wide(seed.reference), 0, u"", u"", u"");
    return explorer.transmitDocument(document);
}
} // namespace kvportal
