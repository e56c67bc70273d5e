#include "support/StorePortal.h"

#include "model/base/Utf8Codec.h"
#include "model/document/Tarnil.h"
#include "services/explorer/ExplorerSupportService.h"
#include "services/signer/SignerSupportService.h"
#include "services/values/NaturalPerson.h"
#include "support/StoreDocumentModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace storetests
{
const kvportal::World& smallWorld()
{
    static const kvportal::World world = kvportal::World::generate(kvportal::smallWorld());
    return world;
}

const kvportal::WorldPerson& worldPerson(const std::string& id)
{
    const kvportal::WorldPerson* person = smallWorld().person(id);
    if (person == nullptr)
        throw std::invalid_argument("no person " + id + " in the small world");
    return *person;
}

kvinterfaces::AddressedPerson addressedPerson(const std::string& id, int involvement)
{
    const kvportal::WorldPerson& person = worldPerson(id);
    kvinterfaces::NaturalPerson natural(kvutils::fromUtf8(person.surname));
    natural.setCivility(kvutils::fromUtf8(person.civility));
    natural.setFirstName(kvutils::fromUtf8(person.firstName));
    kvinterfaces::AddressedPerson addressed(person.bannerBytes, natural, involvement);
    if (involvement >= 5)
        addressed.setRole(u"Contractor");
    return addressed;
}

std::u16string RegisteredDocument::copyName(int copyNumber) const
{
    char number[8];
    std::snprintf(number, sizeof number, "%05d", copyNumber);
    return kvutils::fromUtf8(submissionUid + "." + number);
}

kvportal::EmulatorOptions strictPortalOptions(kvportal::ReplyFraming framing)
{
    kvportal::EmulatorOptions options;
    options.strict = true;
    options.framing = framing;
    return options;
}

StorePortal::StorePortal(const kvportal::EmulatorOptions& options) : portal(options)
{
    installDocumentModelOnce();
    portal.loadWorld(smallWorld());
    portal.start();
    commsManager = std::make_shared<kvcomm::CommsManager>(kvcomm::CommsManager::builtInInstanceName, portal.baseUrl());
}

StorePortal::~StorePortal()
{
    commsManager.reset();
    portal.stop();
}

void StorePortal::holdCardOf(const std::string& personId)
{
    holder.insert(worldPerson(personId).cardImage);
}

std::string StorePortal::sealedDocument(const std::vector<std::pair<std::string, int>>& addressees,
                                        std::string preSubmissionId)
{
    holdCardOf("alice");
    kvservice::SignerSupportService signer(holder.authentication(), commsManager);
    kvservice::ExplorerSupportService explorer(holder.authentication(), commsManager);

    std::string document = signer.createDocument("Terms of the lease.\n", preSubmissionId, false, u"", u"Lease",
                                                 u"C01-contract", u"REF-7", u"");
    std::vector<kvinterfaces::AddressedPerson> persons;
    for (const auto& [id, involvement] : addressees)
        persons.push_back(addressedPerson(id, involvement));
    document = explorer.addAddressee(document, persons, u"");
    holder.verifyHolder();
    return signer.sealDocument(document, u"REF-7", 0, u"", u"", u"");
}

RegisteredDocument StorePortal::registerDocument(const std::vector<std::pair<std::string, int>>& addressees)
{
    const std::string sealed = sealedDocument(addressees);
    kvservice::ExplorerSupportService explorer(holder.authentication(), commsManager);
    RegisteredDocument registered;
    registered.text = explorer.transmitDocument(sealed);

    kvdoc::Tarnil document;
    document.setValueBytes(registered.text);
    registered.submissionUid = kvutils::toUtf8(
        document.getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice").getText("SubmissionUID"));
    portal.clearRequests();
    return registered;
}

std::vector<kvportal::RequestRecord> StorePortal::requestsOf(kvportal::Route route) const
{
    std::vector<kvportal::RequestRecord> found;
    for (const kvportal::RequestRecord& record : portal.requests())
    {
        if (record.route == route)
            found.push_back(record);
    }
    return found;
}
} // namespace storetests
