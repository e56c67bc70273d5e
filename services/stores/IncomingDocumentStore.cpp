#include "services/stores/IncomingDocumentStore.h"

#include "model/base/keException.h"
#include "services/stores/DeliveryNotice.h"
#include "services/stores/StoreRequests.h"

#include <exception>

namespace kvservice
{
IncomingDocumentStore::IncomingDocumentStore(std::shared_ptr<kvinterfaces::IAuthenticationService> authentication,
                                             std::shared_ptr<kvcomm::CommsManager> comms)
    : authenticationService(std::move(authentication)), commsManager(std::move(comms))
{
}

IncomingDocumentStore::~IncomingDocumentStore() = default;

StoreRequests IncomingDocumentStore::requests() const
{
    return StoreRequests(*authenticationService, commsManager, storeNumber);
}

std::vector<kvinterfaces::FileProperties> IncomingDocumentStore::listDocuments()
{
    return requests().listDocuments();
}

bool IncomingDocumentStore::getDeliveryNotice(std::string& notice, const std::u16string& name)
{
    return readDeliveryNotice([&] { return getTrailer(name); }, notice);
}

std::string IncomingDocumentStore::getTrailer(const std::u16string& name)
{
    return requests().getTrailer(name);
}

bool IncomingDocumentStore::documentExists(const std::u16string& name)
{
    return requests().documentExists(name);
}

kvinterfaces::IDocumentStore::Listing IncomingDocumentStore::listingOf(const std::u16string& name)
{
    return requests().listingOf(name);
}

std::int32_t IncomingDocumentStore::getDocumentCount()
{
    return requests().getDocumentCount();
}

void IncomingDocumentStore::acceptDocument(const std::string& answer)
{
    requireEcho("/store/0/accept", answer);
}

void IncomingDocumentStore::refuseDocument(const std::string& answer)
{
    requireEcho("/store/0/refuse", answer);
}

void IncomingDocumentStore::requireEcho(const std::string& storePath, const std::string& answer)
{
    const StoreRequests store = requests();
    const std::string reply = store.request(store.accountPrefix() + storePath, answer);
    if (reply != answer)
        throw kvdoc::keCommunicationError(508, "bad server response: '%s'",
                                          "the server reply data is not matching the expected response");
}
} // namespace kvservice
