/*
 * Serves store 1 of the current user's account by building a fresh StoreRequests for every call
 * from the authentication service and the comms manager, so the object holds nothing but those two
 * pointers. A read of the trailer falls back to store 3 when store 1 fails, and the delivery
 * notice is read through that same fallback. Archive orders report failure as false; the other
 * requests let their exceptions reach the caller.
 */
#include "services/stores/AvailableDocumentStore.h"

#include "services/stores/DeliveryNotice.h"
#include "services/stores/StoreRequests.h"

#include <exception>
#include <stdexcept>

namespace kvservice
{
AvailableDocumentStore::AvailableDocumentStore(std::shared_ptr<kvinterfaces::IAuthenticationService> authentication,
                                               std::shared_ptr<kvcomm::CommsManager> comms)
    : authenticationService(std::move(authentication)), commsManager(std::move(comms))
{
}

AvailableDocumentStore::~AvailableDocumentStore() = default;

StoreRequests AvailableDocumentStore::requests(int store) const
{
    // Every request is built anew from the current authentication state, so nothing is kept
    // between calls.
    return StoreRequests(*authenticationService, commsManager, store);
}

std::vector<kvinterfaces::FileProperties> AvailableDocumentStore::listDocuments()
{
    return requests(storeNumber).listDocuments();
}

bool AvailableDocumentStore::getDeliveryNotice(std::string& notice, const std::u16string& name)
{
    // The notice is read through getTrailer, so a copy already in store 3 still gives its notice.
    return readDeliveryNotice([&] { return getTrailer(name); }, notice);
}

std::string AvailableDocumentStore::getTrailer(const std::u16string& name)
{
    // Any std::exception from store 1, not only a missing copy, leads to the second try in store
    // 3.
    try
    {
        return requests(storeNumber).getTrailer(name);
    }
    catch (const std::exception&)
    {
        // A copy whose document became final has moved to the closed store.
    }
    return requests(closedStoreNumber).getTrailer(name);
}

bool AvailableDocumentStore::documentExists(const std::u16string& name)
{
    return requests(storeNumber).documentExists(name);
}

kvinterfaces::IDocumentStore::Listing AvailableDocumentStore::listingOf(const std::u16string& name)
{
    return requests(storeNumber).listingOf(name);
}

std::int32_t AvailableDocumentStore::getDocumentCount()
{
    return requests(storeNumber).getDocumentCount();
}

std::string AvailableDocumentStore::getDocument(const std::u16string& name)
{
    const StoreRequests store = requests(storeNumber);
    const std::string path = store.accountPrefix() + "/store/1/tarnil/" + StoreRequests::documentSegment(name) + "/*";
    // The bytes as the portal sent them: whoever reads the copy checks that it is one.
    return store.request(path, StoreRequests::placeholderBody);
}

void AvailableDocumentStore::reservedOperation1()
{
    throw std::logic_error("not implemented");
}

void AvailableDocumentStore::reservedOperation2()
{
    throw std::logic_error("not implemented");
}

bool AvailableDocumentStore::archiveDocument(const std::u16string& name)
{
    const StoreRequests store = requests(storeNumber);
    // The user id is read outside the try, so a failure to get it reaches the caller instead of
    // giving false.
    const std::string userId = store.currentUserId();
    try
    {
        const std::string reply = store.request(StoreRequests::accountPrefix(userId) + "/tarnil/" +
                                                    StoreRequests::documentSegment(name) + "/archive/order",
                                                StoreRequests::placeholderBody);
        // Any other reply, even one that differs only in case or spacing, counts as a failed
        // order.
        return reply == "ARCHIVE DEPOSIT";
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace kvservice
