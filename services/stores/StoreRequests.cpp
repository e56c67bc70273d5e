#include "services/stores/StoreRequests.h"

#include "model/base/Utf8Codec.h"
#include "services/comms/PathSegment.h"
#include "services/comms/RequestFailure.h"
#include "services/stores/StoreListing.h"

#include <exception>

namespace kvservice
{
namespace
{
// A document name as the stores list it, or the whole store.
const char* const documentNamePattern = "\\*\\.\\*|[A-Za-z0-9._~-]{1,128}";

} // namespace

const std::string StoreRequests::placeholderBody = "PLACEHOLDER BODY OF A STORE REQUEST IT CARRIES NO DATA OF ITS OWN";

StoreRequests::StoreRequests(kvinterfaces::IAuthenticationService& authenticationService,
                             std::shared_ptr<kvcomm::CommsManager> comms, int storeNumber)
    : authentication(authenticationService), commsManager(std::move(comms)), store(storeNumber)
{
}

std::string StoreRequests::accountPrefix() const
{
    return accountPrefix(currentUserId());
}

std::string StoreRequests::accountPrefix(const std::string& userId)
{
    return "/account/owner/" + kvcomm::PathSegment::userId(userId);
}

std::string StoreRequests::currentUserId() const
{
    return kvutils::toUtf8(authentication.getCurrentUser().getUserId());
}

std::string StoreRequests::documentSegment(const std::u16string& name)
{
    return kvcomm::PathSegment::documentName(kvutils::toUtf8(name), documentNamePattern);
}

std::string StoreRequests::storePrefix(const std::string& userId) const
{
    return accountPrefix(userId) + "/store/" + std::to_string(store);
}

std::string StoreRequests::request(const std::string& path, const std::string& body) const
{
    return kvcomm::CommsManager::requestOrThrow(path, commsManager, body);
}

std::vector<kvinterfaces::FileProperties> StoreRequests::listDocuments() const
{
    std::vector<kvinterfaces::FileProperties> entries;
    readStoreListing(entries, request(storePrefix(currentUserId()) + "/list", placeholderBody));
    return entries;
}

std::string StoreRequests::getTrailer(const std::u16string& name) const
{
    return request(storePrefix(currentUserId()) + "/tarnil/" + documentSegment(name) + "/trailer", placeholderBody);
}

bool StoreRequests::documentExists(const std::u16string& name) const
{
    return listingOf(name) == kvinterfaces::IDocumentStore::Listing::listed;
}

kvinterfaces::IDocumentStore::Listing StoreRequests::listingOf(const std::u16string& name) const
{
    using Listing = kvinterfaces::IDocumentStore::Listing;
    // Reading the user is not the request: its failures reach the caller.
    const std::string userId = currentUserId();
    try
    {
        const std::string expectedName = kvcomm::PathSegment::upperCased(kvutils::toUtf8(name));
        std::vector<kvinterfaces::FileProperties> entries;
        readStoreListing(entries, request(storePrefix(userId) + "/tarnil/" + documentSegment(name), std::string()));
        return entries.size() == 1 && kvutils::toUtf8(entries.front().getName()) == expectedName ? Listing::listed
                                                                                                 : Listing::notListed;
    }
    catch (const kvcomm::RequestFailure& failure)
    {
        // An answer that is no success says "not listed" only when it is the portal's own refusal; a request
        // refused unsent asked nothing.
        return failure.refused() || !failure.requestMade() ? Listing::notListed : Listing::notKnown;
    }
    catch (const std::exception&)
    {
        // Answered, with a listing that is not of this one document, or a name that cannot be asked about.
        return Listing::notListed;
    }
}

std::int32_t StoreRequests::getDocumentCount() const
{
    const std::string userId = currentUserId();
    try
    {
        std::vector<kvinterfaces::FileProperties> entries;
        readStoreListing(entries, request(storePrefix(userId) + "/tarnil/*.*", std::string()));
        if (entries.size() != 1)
            return -1;
        return static_cast<std::int32_t>(entries.front().getSize());
    }
    catch (const std::exception&)
    {
        return -1;
    }
}
} // namespace kvservice
