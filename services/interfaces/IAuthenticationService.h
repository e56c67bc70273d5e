#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "security/card/RSAcard_Encryption.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/values/IdentifiedPerson.h"
#include "services/values/KavroUser.h"

namespace kvinterfaces
{
/**
    Who holds the card, and the card's keys: the current user and person,
    the user certificate and the certificates kept on the card, public-key
    and on-card ciphers, card presence, release of the card and a self-test.

    Held under shared ownership by the controller and the document services.
    The interface has no virtual destructor: the shared pointer that owns the
    service must be made from the concrete class, which it then destroys.
*/
class IAuthenticationService
{
public:
    /** The current user; card failures give a name beginning "ERROR_", never an exception. */
    virtual KavroUser getCurrentUser() = 0;
    /** The card holder's banner and natural person; the argument is not used. */
    virtual IdentifiedPerson getCurrentPerson(int unused = 0) = 0;
    /** The DER bytes of the holder's self-issued certificate; throws kvdoc::keSmartCardError 403-407. */
    virtual std::string getUserCertificate() = 0;
    /** The data-store entry under key (a capacity certificate); throws kvdoc::keSmartCardError 403-407. */
    virtual std::string getCapacityCertificate(std::int32_t key) = 0;
    /** Not provided: throws std::logic_error. */
    virtual void reservedOperation() = 0;
    /** A public-key cipher over the card's key, owned by the current user. */
    virtual std::shared_ptr<kvdoc::RSAPub_Encryption> getPublicKeyPem() = 0;
    /** A public-key cipher over the capacity certificate under key. */
    virtual std::shared_ptr<kvdoc::RSAPub_Encryption> getPublicKeyEncryption(std::int32_t key) = 0;
    /** A cipher that signs and deciphers on the card, for use while the holder is verified. */
    virtual std::shared_ptr<kvcard::RSAcard_Encryption> getCardEncryption() = 0;
    /** Registers or clears the kit's removal notifications (the program never enables them). */
    virtual void setCardEventsEnabled(bool enabled) = 0;
    /** True when the kit counts at least one card present. */
    virtual bool isCardPresent() = 0;
    /** Ends the holder's verification and disconnects the card. */
    virtual void releaseCard() = 0;
    /** Restarts the kit, probes and reads the card; the report begins "OK:" or "ERROR:". */
    virtual std::string selfTest() = 0;

protected:
    // Not virtual by design; protected so that nothing deletes a service through the interface.
    ~IAuthenticationService() = default;
};
} // namespace kvinterfaces
