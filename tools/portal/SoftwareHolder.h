#pragma once

#include "services/interfaces/IAuthenticationService.h"
#include "tools/portal/World.h"

#include <string>

namespace kvportal
{
/**
    A card holder of a world without a card reader: the authentication
    service the program's own services need, answered from the person's
    card image and the world.

    - current user: the user id as the card reports it (dotted, or
      "PX~dotted"), "Surname Firstname" (the alias when there is one) and
      the banner text;
    - current person: the banner and the natural person of the card's
      records;
    - user certificate: the card manager's certificate builder, made now;
    - capacity certificate 0: the group certificate (any other key is
      missing data, keSmartCardError 406);
    - getPublicKeyEncryption: owner "<PX>-<CC>-<group CN>";
    - card cipher: the person's private key in memory.

    Make it under a shared pointer of this class (the interface has no
    virtual destructor).
*/
class SoftwareHolder final : public kvinterfaces::IAuthenticationService
{
public:
    /** Throws std::invalid_argument for an unknown person or one without a card. */
    SoftwareHolder(const World& world, const std::string& personId);
    virtual ~SoftwareHolder();

    SoftwareHolder(const SoftwareHolder&) = delete;
    SoftwareHolder& operator=(const SoftwareHolder&) = delete;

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

    const WorldPerson& person() const { return holder; }
    /** The user id as the card reports it. */
    std::string userId() const;

private:
    WorldPerson holder;
    std::string groupCertificate;
};
} // namespace kvportal
