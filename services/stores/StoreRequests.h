#pragma once

#include "services/comms/CommsManager.h"
#include "services/interfaces/IAuthenticationService.h"
#include "services/interfaces/IDocumentStore.h"
#include "services/values/FileProperties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvservice
{
/**
    The requests that every portal store makes, for one store of the
    current user's account. Made for one call and thrown away: the user id
    is read anew for every request.

    Values from outside (the card's user id, document names) become path
    segments only after a strict check; a value that fails is refused with
    kvdoc::keCommunicationError 506 before anything is sent.
*/
class StoreRequests
{
public:
    /**
        The fixed body of listing, trailer, document and archive requests:
        it carries nothing, but being non-empty it makes them uploads.
    */
    static const std::string placeholderBody;

    StoreRequests(kvinterfaces::IAuthenticationService& authentication,
                  std::shared_ptr<kvcomm::CommsManager> commsManager, int store);

    /** "/account/owner/" and the current user's user id (read now). */
    std::string accountPrefix() const;
    /** "/account/owner/" and the given user id as a checked path segment. */
    static std::string accountPrefix(const std::string& userId);

    /** The current user's user id in UTF-8, as the authentication service reads it now. */
    std::string currentUserId() const;

    /**
        The document name as a path segment: its UTF-8 bytes with ASCII
        letters upper-cased, checked and percent-encoded. Besides plain
        names, "*.*" (the whole store) is accepted.
    */
    static std::string documentSegment(const std::u16string& name);

    /** The request through the comms manager; the reply is never empty (else 502-508). */
    std::string request(const std::string& path, const std::string& body) const;

    /** PUT P/store/N/list, read as a listing. */
    std::vector<kvinterfaces::FileProperties> listDocuments() const;

    /** PUT P/store/N/tarnil/NAME/trailer. */
    std::string getTrailer(const std::u16string& name) const;

    /** GET P/store/N/tarnil/NAME: true when the listing is that one document; false on any failure. */
    bool documentExists(const std::u16string& name) const;
    kvinterfaces::IDocumentStore::Listing listingOf(const std::u16string& name) const;

    /** GET the whole store ("*.*"): the size field of its only entry; -1 on any failure. */
    std::int32_t getDocumentCount() const;

private:
    std::string storePrefix(const std::string& userId) const;

    kvinterfaces::IAuthenticationService& authentication;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
    int store;
};
} // namespace kvservice
