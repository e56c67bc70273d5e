#pragma once

#include "services/comms/CommsManager.h"
#include "services/interfaces/IAuthenticationService.h"
#include "services/interfaces/IAvailableDocumentStore.h"

#include <memory>
#include <string>

namespace kvservice
{
class StoreRequests;

/**
    Store 1 of the current user's account: the registered copies the user
    holds, their fetching and archive orders. The trailer of a copy that is
    no longer in store 1 is read from store 3, where final documents go.
    Keeps nothing between calls; safe to use from the message thread and
    the worker at once.
*/
class AvailableDocumentStore final : public kvinterfaces::IAvailableDocumentStore
{
public:
    AvailableDocumentStore(std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService,
                           std::shared_ptr<kvcomm::CommsManager> commsManager);
    ~AvailableDocumentStore() override;

    AvailableDocumentStore(const AvailableDocumentStore&) = delete;
    AvailableDocumentStore& operator=(const AvailableDocumentStore&) = delete;

    std::vector<kvinterfaces::FileProperties> listDocuments() override;
    bool getDeliveryNotice(std::string& notice, const std::u16string& name) override;
    /** Store 1's trailer; after any failure there, store 3's (whose failure reaches the caller). */
    std::string getTrailer(const std::u16string& name) override;
    bool documentExists(const std::u16string& name) override;
    Listing listingOf(const std::u16string& name) override;
    std::int32_t getDocumentCount() override;

    /** The registered copy's document bytes, from store 1 (the name, then the whole document: "/" "*"). */
    std::string getDocument(const std::u16string& name) override;
    void reservedOperation1() override;
    void reservedOperation2() override;
    /** PUT P/tarnil/NAME/archive/order: true only for the reply "ARCHIVE DEPOSIT". */
    bool archiveDocument(const std::u16string& name) override;

    static constexpr int storeNumber = 1;
    static constexpr int closedStoreNumber = 3;

private:
    StoreRequests requests(int store) const;

    std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
};
} // namespace kvservice
