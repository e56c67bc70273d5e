#pragma once

#include "services/comms/CommsManager.h"
#include "services/interfaces/IAuthenticationService.h"
#include "services/interfaces/IExplorerSupportService.h"

#include <memory>
#include <string>
#include <vector>

namespace kvservice
{
/**
    The explorer support service: the portal's directory as entries, the
    addressees of a document under preparation, the transmission of sealed
    documents and the writing of work commands.

    Each operation reads the given bytes into its own tree and returns new
    bytes, so a failure never changes the caller's document. Values taken
    from the document or the card (the pre-submission id, the banner text)
    become path segments only after a strict check; a value that fails is
    refused (keCommunicationError 506) before anything is sent.

    The transmission runs on the worker thread, the other operations on the
    message thread; the service holds no state of its own. Create it as the
    concrete class under a shared pointer (the interface has no virtual
    destructor).
*/
class ExplorerSupportService final : public kvinterfaces::IExplorerSupportService
{
public:
    ExplorerSupportService(std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService,
                           std::shared_ptr<kvcomm::CommsManager> commsManager);
    virtual ~ExplorerSupportService();

    ExplorerSupportService(const ExplorerSupportService&) = delete;
    ExplorerSupportService& operator=(const ExplorerSupportService&) = delete;

    void reservedOperation() override;
    std::vector<std::shared_ptr<kvinterfaces::DirectoryEntry>> getDirectory() override;
    std::string addAddressee(const std::string& document, const std::vector<kvinterfaces::AddressedPerson>& persons,
                             const std::u16string& tokenOwner) override;
    std::string removeAddressee(const std::string& document, const std::vector<std::u16string>& addresses) override;
    std::string transmitDocument(const std::string& document) override;
    /** A command without file ids is written without "Files", which must not be empty. */
    std::string writeWorkCommand(const WorkCommand& command) override;

private:
    std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
};
} // namespace kvservice
