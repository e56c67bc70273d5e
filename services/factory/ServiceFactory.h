#pragma once

#include "services/interfaces/IServiceFactory.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kvcard
{
class CardManager;
}

namespace kvcomm
{
class CommsManager;
}

namespace kvservice
{
class AuthenticationService;
class AvailableDocumentStore;
class DocumentParser;
class ExplorerSupportService;
class IncomingDocumentStore;
class SignerSupportService;

/**
    Makes every service, the comms manager and the card manager on the
    first request and hands out shares of that one instance from then on.

    Its construction prepares the process for the document model: the
    cryptographic library is initialised, and the document schema, the item
    reader and the item writer are installed (replacing any schema before).
    Make one factory before any document is read; other threads take it
    from the thread that made it through something that orders memory (a
    future, or a thread started after).

    A creation that fails throws what the created object throws and leaves
    nothing behind, so the next request tries again. Asking for a store or
    a support service first makes the comms manager, then the card manager
    and the authentication service. Requests may come from any thread.
*/
class ServiceFactory final : public kvinterfaces::IServiceFactory
{
public:
    ServiceFactory();
    /** For tests: the comms manager it makes talks to this portal instead of the built-in one. */
    explicit ServiceFactory(std::string portalBaseAddress);
    /**
        Made on another thread than the message thread, which is named here: the authentication service reads
        the card live only there.
    */
    ServiceFactory(std::string portalBaseAddress, std::thread::id messageThread);
    ~ServiceFactory() override;

    ServiceFactory(const ServiceFactory&) = delete;
    ServiceFactory& operator=(const ServiceFactory&) = delete;

    std::string getLastError() override;
    /** Kept; nothing reads it back. */
    void setContextText(const std::string& text) override;
    std::shared_ptr<kvinterfaces::IDocumentParser> getDocumentParser() override;
    std::shared_ptr<kvinterfaces::IAuthenticationService> getAuthenticationService() override;
    std::shared_ptr<kvinterfaces::IIncomingDocumentStore> getIncomingDocumentStore() override;
    std::shared_ptr<kvinterfaces::IAvailableDocumentStore> getAvailableDocumentStore() override;
    std::shared_ptr<kvinterfaces::IExplorerSupportService> getExplorerSupportService() override;
    std::shared_ptr<kvinterfaces::ISignerSupportService> getSignerSupportService() override;

    /** The comms manager over the portal's base address (keCommunicationError 501 while another lives). */
    std::shared_ptr<kvcomm::CommsManager> getCommsManager();
    /** The card manager, which starts the card-reader kit (keSmartCardError 401, 402). */
    std::shared_ptr<kvcard::CardManager> getCardManager();

private:
    /** The concrete authentication service, made over the card manager. */
    std::shared_ptr<AuthenticationService> authenticationServiceInstance();

    // Held while a member is looked at or made; a creation asks for the members it needs under it.
    std::recursive_mutex creationMutex;

    // Destroyed in the reverse of this order.
    std::shared_ptr<DocumentParser> documentParser;
    std::shared_ptr<AuthenticationService> authenticationService;
    std::shared_ptr<IncomingDocumentStore> incomingDocumentStore;
    std::shared_ptr<AvailableDocumentStore> availableDocumentStore;
    std::shared_ptr<ExplorerSupportService> explorerSupportService;
    std::shared_ptr<SignerSupportService> signerSupportService;
    std::shared_ptr<kvcard::CardManager> cardManager;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
    std::string portalBase;
    std::thread::id messageThread;
    std::string contextText;
};
} // namespace kvservice
