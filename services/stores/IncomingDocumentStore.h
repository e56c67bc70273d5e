#pragma once

#include "services/comms/CommsManager.h"
#include "services/interfaces/IAuthenticationService.h"
#include "services/interfaces/IIncomingDocumentStore.h"

#include <memory>
#include <string>

namespace kvservice
{
class StoreRequests;

/**
    Store 0 of the current user's account: the documents that await the
    user's answer, and the answers. Keeps nothing between calls; safe to use
    from the message thread and the worker at once.
*/
class IncomingDocumentStore final : public kvinterfaces::IIncomingDocumentStore
{
public:
    IncomingDocumentStore(std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService,
                          std::shared_ptr<kvcomm::CommsManager> commsManager);
    ~IncomingDocumentStore() override;

    IncomingDocumentStore(const IncomingDocumentStore&) = delete;
    IncomingDocumentStore& operator=(const IncomingDocumentStore&) = delete;

    std::vector<kvinterfaces::FileProperties> listDocuments() override;
    bool getDeliveryNotice(std::string& notice, const std::u16string& name) override;
    std::string getTrailer(const std::u16string& name) override;
    bool documentExists(const std::u16string& name) override;
    Listing listingOf(const std::u16string& name) override;
    std::int32_t getDocumentCount() override;

    /** PUT P/store/0/accept with the answer; the reply must repeat it exactly (else 508). */
    void acceptDocument(const std::string& answer) override;
    /** PUT P/store/0/refuse with the answer; the reply must repeat it exactly (else 508). */
    void refuseDocument(const std::string& answer) override;

    static constexpr int storeNumber = 0;

private:
    /** Sends the answer to the path (after the account prefix) and requires the portal's echo. */
    void requireEcho(const std::string& storePath, const std::string& answer);

    StoreRequests requests() const;

    std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
};
} // namespace kvservice
