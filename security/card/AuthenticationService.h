#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "security/card/CardManager.h"
#include "services/interfaces/IAuthenticationService.h"

namespace kvservice
{
/**
    The authentication service over the shared card manager: turns the
    manager's codes into user texts, error names and keSmartCardError
    exceptions.

    The message thread is the one named when the service is made (by
    default the thread that makes it). There the
    current user is read from the card now in the reader; on any other
    thread getCurrentUser answers the user last built there and never
    touches the card, so a worker job cannot reset a card that a
    fingerprint check is using.

    Create it as the concrete class under a shared pointer (the interface
    has no virtual destructor).
*/
class AuthenticationService final : public kvinterfaces::IAuthenticationService
{
public:
    explicit AuthenticationService(std::shared_ptr<kvcard::CardManager> cardManager,
                                   std::thread::id messageThread = std::this_thread::get_id());
    virtual ~AuthenticationService();

    AuthenticationService(const AuthenticationService&) = delete;
    AuthenticationService& operator=(const AuthenticationService&) = delete;

    kvinterfaces::KavroUser getCurrentUser() override;
    kvinterfaces::IdentifiedPerson getCurrentPerson(int unused = 0) override;
    std::string getUserCertificate() override;
    std::string getCapacityCertificate(std::int32_t key) override;
    void reservedOperation() override;
    std::shared_ptr<kvdoc::RSAPub_Encryption> getPublicKeyPem() override;
    std::shared_ptr<kvdoc::RSAPub_Encryption> getPublicKeyEncryption(std::int32_t key) override;
    std::shared_ptr<kvcard::RSAcard_Encryption> getCardEncryption() override;
    void setCardEventsEnabled(bool enabled) override;
    bool isCardPresent() override;
    void releaseCard() override;
    std::string selfTest() override;

    /** The banner text of a user whose card could not be read: a fixed placeholder in e-mail form. */
    static const char16_t* const placeholderBannerText;

private:
    kvinterfaces::KavroUser readCurrentUser();
    [[noreturn]] void throwReadFailure(std::int32_t status, const char* prefix) const;

    std::shared_ptr<kvcard::CardManager> cardManager;
    std::string selfTestText;

    const std::thread::id messageThread;
    mutable std::mutex lastUserMutex;
    kvinterfaces::KavroUser lastUser;
};
} // namespace kvservice
