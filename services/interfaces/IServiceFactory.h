#pragma once

#include "services/interfaces/IAuthenticationService.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/interfaces/ISignerSupportService.h"

#include <memory>
#include <string>

namespace kvinterfaces
{
/**
    Where the controller gets every service: one shared instance of each,
    made on the first request. Also the process-wide last error text and a
    context text that nothing reads back.
*/
class IServiceFactory
{
public:
    /** A copy of the message of the exception built last in the process, or empty. */
    virtual std::string getLastError() = 0;
    virtual void setContextText(const std::string& text) = 0;
    virtual std::shared_ptr<IDocumentParser> getDocumentParser() = 0;
    virtual std::shared_ptr<IAuthenticationService> getAuthenticationService() = 0;
    virtual std::shared_ptr<IIncomingDocumentStore> getIncomingDocumentStore() = 0;
    virtual std::shared_ptr<IAvailableDocumentStore> getAvailableDocumentStore() = 0;
    virtual std::shared_ptr<IExplorerSupportService> getExplorerSupportService() = 0;
    // The destructor's place among the operations is part of the interface.
    virtual ~IServiceFactory() = default;
    virtual std::shared_ptr<ISignerSupportService> getSignerSupportService() = 0;
};
} // namespace kvinterfaces
