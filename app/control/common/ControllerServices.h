#pragma once

#include "app/control/gate/PortalCopyGate.h"

#include <memory>

namespace kvcomm
{
class CommsManager;
}
namespace kvservice
{
class ServiceFactory;
class SignatureChecker;
} // namespace kvservice
namespace kvinterfaces
{
class IAuthenticationService;
class IAvailableDocumentStore;
class IDocumentParser;
class IExplorerSupportService;
class ISignerSupportService;
class KavroUser;
} // namespace kvinterfaces
namespace signaturerows
{
class CheckedText;
}

/**
    The services the controller and its rooms call, taken from the factory once (take), and let go in the order
    that ends the card's and the portal's libraries last (release). Set on the message thread before any job runs;
    read from any thread after.
*/
struct ControllerServices
{
    std::shared_ptr<kvservice::ServiceFactory> factory;
    std::shared_ptr<kvcomm::CommsManager> comms;
    std::shared_ptr<kvinterfaces::IAuthenticationService> authentication;
    std::shared_ptr<kvinterfaces::IDocumentParser> parser;
    std::shared_ptr<kvinterfaces::IExplorerSupportService> explorer;
    std::shared_ptr<kvinterfaces::ISignerSupportService> signer;
    std::shared_ptr<kvinterfaces::IAvailableDocumentStore> availableStore;
    /** Who made the signatures and seals shown; keeps the portal's directory for the session. */
    std::shared_ptr<kvservice::SignatureChecker> signatureChecker;

    void take(std::shared_ptr<kvservice::ServiceFactory> serviceFactory);
    void release();

    /**
        The check the gate for copies from the portal puts what a copy adds to: the Signatures tab's own check of
        the whole document (PortalCopyGate decides on its verdicts). With kept, the check's verdicts stay there,
        with the text they are of. holderAsked: the holder asked for it, so the directory may be read again within
        the minute.
    */
    PortalCopyGate::SignatureCheck signatureCheck(const kvinterfaces::KavroUser& holder,
                                                  std::shared_ptr<signaturerows::CheckedText> kept = {},
                                                  bool holderAsked = false) const;
    /** The gate for copies from the portal, for this holder; kept and holderAsked as for signatureCheck. */
    PortalCopyGate copyGate(const kvinterfaces::KavroUser& holder,
                            std::shared_ptr<signaturerows::CheckedText> kept = {}, bool holderAsked = false) const;
};
