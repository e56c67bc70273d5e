/*
 * Draws the controller's services from one service factory and builds from them the signature
 * check that a portal copy gate runs on a document's text. take must come before signatureCheck
 * for the check to work; a check made without a checker throws instead. release drops every
 * service.
 */
#include "app/control/common/ControllerServices.h"

#include "app/control/common/SignatureRows.h"
#include "services/factory/ServiceFactory.h"
#include "services/signer/SignatureChecker.h"

#include <stdexcept>
#include <utility>

void ControllerServices::take(std::shared_ptr<kvservice::ServiceFactory> serviceFactory)
{
    // The factory is dereferenced at once, so it must not be null.
    factory = std::move(serviceFactory);
    comms = factory->getCommsManager();
    authentication = factory->getAuthenticationService();
    parser = factory->getDocumentParser();
    explorer = factory->getExplorerSupportService();
    signer = factory->getSignerSupportService();
    availableStore = factory->getAvailableDocumentStore();
    // The checker is built on the same comms and authentication instances just taken.
    signatureChecker = std::make_shared<kvservice::SignatureChecker>(comms, authentication);
}

void ControllerServices::release()
{
    // The factory goes last, after every service drawn from it.
    availableStore.reset();
    signatureChecker.reset();
    signer.reset();
    explorer.reset();
    parser.reset();
    authentication.reset();
    comms.reset();
    factory.reset();
}

PortalCopyGate::SignatureCheck ControllerServices::signatureCheck(const kvinterfaces::KavroUser& holder,
                                                                  std::shared_ptr<signaturerows::CheckedText> kept,
                                                                  bool holderAsked) const
{
    // The checker, holder and kept are copied into the check, so a later release does not take the
    // checker from a check already made.
    return [checker = signatureChecker, holder, kept = std::move(kept), holderAsked](const std::string& documentText)
    {
        if (checker == nullptr)
            throw std::runtime_error("no signature checker");
        auto verdicts = checker->check(documentText, holder, holderAsked);
        // One check of the whole document gives every row's verdict: the rows take them when they show that text.
        if (kept != nullptr)
            kept->keep(documentText, verdicts);
        return verdicts;
    };
}

PortalCopyGate ControllerServices::copyGate(const kvinterfaces::KavroUser& holder,
                                            std::shared_ptr<signaturerows::CheckedText> kept, bool holderAsked) const
{
    return PortalCopyGate(holder.getUserId(), signatureCheck(holder, std::move(kept), holderAsked));
}
