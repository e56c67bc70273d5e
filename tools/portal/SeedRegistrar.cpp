/*
 * Registers a seed document by acting as its sender through a SoftwareHolder and HolderDocuments,
 * rebuilding the document text at each step: create, add addressees, sign the content when the
 * seed asks, then seal. The sealed text is posted as a transmission body to the portal path for
 * the sender and pre-submission id. The portal's reply is then merged into the sealed document.
 */
#include "tools/portal/SeedRegistrar.h"

#include "tools/portal/HolderDocuments.h"
#include "tools/portal/PortalClient.h"
#include "tools/portal/SoftwareHolder.h"

#include <stdexcept>

namespace kvportal
{
ModelSeedRegistrar::ModelSeedRegistrar(const World& seededWorld, const std::string& portalBase,
                                       const std::string& caCertificate)
    : world(seededWorld), baseUrl(portalBase), caFile(caCertificate)
{
}

std::string ModelSeedRegistrar::registerDocument(const SeedDocument& seed, const std::string& preSubmissionUid)
{
    SoftwareHolder sender(world, seed.from);
    HolderDocuments documents(sender);
    std::string document = documents.create(seed.content, seed.subject, seed.reference, seed.documentType,
                                            seed.senderSigns, preSubmissionUid);
    document = documents.addAddressees(document, world, seed.to);
    // Only senders that sign add a local signature before sealing; unsigned seeds go straight to
    // the seal.
    if (seed.senderSigns)
        document = documents.signLocally(document, seed.content, "consent on content");
    document = documents.seal(document, seed.reference);
    // The path carries the sender's banner text and the caller's pre-submission id, and is passed
    // on to mergeRegistration.
    const std::string path = "/account/uid/" + sender.person().bannerText() + "/tarnil/psid/" + preSubmissionUid;
    PortalClient client(baseUrl, caFile);
    const PortalClient::Reply reply = client.request(path, HolderDocuments::transmissionBody(document));
    // Any status but 200 throws, with the status and the reply body in the message, so nothing is
    // merged.
    if (reply.status != 200)
        throw std::runtime_error("the transmission got HTTP " + std::to_string(reply.status) + " " + reply.body);
    return documents.mergeRegistration(document, reply.body, path);
}
} // namespace kvportal
