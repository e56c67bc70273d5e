/*
 * Hands out one lazily made instance of each service per factory, and prepares the process's
 * document model when constructed. Each getter takes the recursive creation mutex and passes its
 * member and a creating lambda to sharedInstance. The lambdas for the stores and support services
 * call the other getters while still holding the lock, so the comms manager, the card manager and
 * the authentication service are made along the way. The constructor's library initialisation and
 * its installation of the schema, reader and writer act on the whole process, not on this factory
 * alone.
 */
#include "services/factory/ServiceFactory.h"

#include "model/base/keException.h"
#include "model/items/DocumentSchema.h"
#include "model/items/Item.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "security/card/AuthenticationService.h"
#include "security/card/CardManager.h"
#include "services/comms/CommsManager.h"
#include "services/explorer/ExplorerSupportService.h"
#include "services/parser/DocumentParser.h"
#include "services/signer/SignerSupportService.h"
#include "services/stores/AvailableDocumentStore.h"
#include "services/stores/IncomingDocumentStore.h"

#include <openssl/crypto.h>

#include <utility>

namespace kvservice
{
namespace
{
/**
    The member, made by create on the first request. The member is set only
    once create returned, so a failed creation leaves it empty for a retry.
*/
template <class Kind, class Create> std::shared_ptr<Kind> sharedInstance(std::shared_ptr<Kind>& member, Create create)
{
    // An empty pointer returned by create also leaves the member empty, so the next request
    // creates again.
    if (!member)
        member = create();
    return member;
}
} // namespace

// Delegates twice: first the built-in portal address is supplied, then the calling thread becomes
// the message thread.
ServiceFactory::ServiceFactory() : ServiceFactory(kvcomm::CommsManager::builtInBaseAddress()) {}

ServiceFactory::ServiceFactory(std::string portalBaseAddress)
    : ServiceFactory(std::move(portalBaseAddress), std::this_thread::get_id())
{
}

ServiceFactory::ServiceFactory(std::string portalBaseAddress, std::thread::id messageThread)
    : portalBase(std::move(portalBaseAddress)), messageThread(messageThread)
{
    // The first call loads the library's error strings; the second registers all ciphers and
    // digests.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);

    // The schema is built before the reader and writer pointers are set, and installed last.
    std::unique_ptr<kvdoc::DocumentSchema> schema = kvdoc::buildDocumentSchema();
    kvdoc::itemReader = &kvdoc::indentedSerializerIn;
    kvdoc::itemWriter = &kvdoc::binarySerializerOut;
    // A build that gives no schema installs an empty one.
    kvdoc::installDocumentSchema(std::move(schema));
}

ServiceFactory::~ServiceFactory() = default;

std::string ServiceFactory::getLastError()
{
    // The text comes from the document model's process-wide store, not from this factory.
    return kvdoc::lastErrorText();
}

void ServiceFactory::setContextText(const std::string& text)
{
    // Guarded by the creation mutex like the members, since requests may come from any thread.
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    contextText = text;
}

std::shared_ptr<kvcomm::CommsManager> ServiceFactory::getCommsManager()
{
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    // Made with the built-in instance name and the address given at construction.
    return sharedInstance(
        commsManager, [this]
        { return std::make_shared<kvcomm::CommsManager>(kvcomm::CommsManager::builtInInstanceName, portalBase); });
}

std::shared_ptr<kvcard::CardManager> ServiceFactory::getCardManager()
{
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    return sharedInstance(cardManager, [] { return std::make_shared<kvcard::CardManager>(); });
}

std::shared_ptr<kvinterfaces::IDocumentParser> ServiceFactory::getDocumentParser()
{
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    return sharedInstance(documentParser, [] { return std::make_shared<DocumentParser>(); });
}

std::shared_ptr<AuthenticationService> ServiceFactory::authenticationServiceInstance()
{
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    return sharedInstance(authenticationService,
                          [this]
                          {
                              // The card manager is fetched while the lock is already held; the
                              // mutex is recursive, so this nested request does not block on
                              // itself.
                              auto cards = getCardManager();
                              return std::make_shared<AuthenticationService>(cards, messageThread);
                          });
}

std::shared_ptr<kvinterfaces::IAuthenticationService> ServiceFactory::getAuthenticationService()
{
    // Takes no lock itself; authenticationServiceInstance does.
    return authenticationServiceInstance();
}

std::shared_ptr<kvinterfaces::IIncomingDocumentStore> ServiceFactory::getIncomingDocumentStore()
{
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    return sharedInstance(incomingDocumentStore,
                          [this]
                          {
                              // The comms manager is made first; if the authentication service
                              // then fails, the comms manager stays in place and is reused on the
                              // retry.
                              auto comms = getCommsManager();
                              auto authentication = getAuthenticationService();
                              return std::make_shared<IncomingDocumentStore>(authentication, comms);
                          });
}

std::shared_ptr<kvinterfaces::IAvailableDocumentStore> ServiceFactory::getAvailableDocumentStore()
{
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    return sharedInstance(availableDocumentStore,
                          [this]
                          {
                              // Same order as the incoming store: the comms manager, then the
                              // authentication service.
                              auto comms = getCommsManager();
                              auto authentication = getAuthenticationService();
                              return std::make_shared<AvailableDocumentStore>(authentication, comms);
                          });
}

std::shared_ptr<kvinterfaces::IExplorerSupportService> ServiceFactory::getExplorerSupportService()
{
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    return sharedInstance(explorerSupportService,
                          [this]
                          {
                              // The explorer service gets shares of the same two instances that
                              // every other service holds.
                              auto comms = getCommsManager();
                              auto authentication = getAuthenticationService();
                              return std::make_shared<ExplorerSupportService>(authentication, comms);
                          });
}

std::shared_ptr<kvinterfaces::ISignerSupportService> ServiceFactory::getSignerSupportService()
{
    const std::lock_guard<std::recursive_mutex> lock(creationMutex);
    return sharedInstance(signerSupportService,
                          [this]
                          {
                              // Same order again, so every service shares one comms manager and
                              // one authentication service.
                              auto comms = getCommsManager();
                              auto authentication = getAuthenticationService();
                              return std::make_shared<SignerSupportService>(authentication, comms);
                          });
}
} // namespace kvservice
