/*
 * Answers the authentication service's calls for one person of a World, with no card reader. The
 * constructor copies the person's record and the first group's certificate. The user, person,
 * certificates and ciphers are then all built from those two values. Card presence and event calls
 * are no-ops or constants, so a caller never waits on hardware.
 */
#include "tools/portal/SoftwareHolder.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "services/values/NaturalPerson.h"
#include "tools/portal/HolderCertificate.h"
#include "tools/portal/SoftwareCardCipher.h"

#include <ctime>
#include <stdexcept>

namespace kvportal
{
// Refuses a person who is missing, has no card, or has an empty private key, and a world with no
// group, each with std::invalid_argument.
SoftwareHolder::SoftwareHolder(const World& world, const std::string& personId)
{
    const WorldPerson* found = world.person(personId);
    if (found == nullptr || !found->card || found->privateKeyPem().empty())
        throw std::invalid_argument("no card holder '" + personId + "' in the world");
    if (world.groups.empty())
        throw std::invalid_argument("the world has no authentication group");
    // The holder keeps its own copy of the person, so later edits to the world do not reach it.
    holder = *found;
    groupCertificate = world.groups.front().certificateDer;
}

SoftwareHolder::~SoftwareHolder() = default;

std::string SoftwareHolder::userId() const
{
    // The card reports the plain dotted id when the standalone bit is set, else "PX~dotted".
    const std::string dotted = kvutils::toUtf8(kvutils::bannerUserIdText(holder.bannerBytes));
    if (kvutils::testUserIdFlag(dotted))
        return dotted;
    // The prefix is the first nine characters of the banner text, joined to the dotted id by "~".
    return holder.bannerText().substr(0, 9) + "~" + dotted;
}

kvinterfaces::KavroUser SoftwareHolder::getCurrentUser()
{
    // The alias wins when it is set; otherwise the name reads "Surname Firstname".
    const std::string name = holder.alias.empty() ? holder.surname + " " + holder.firstName : holder.alias;
    return kvinterfaces::KavroUser(kvutils::fromUtf8(userId()), kvutils::fromUtf8(name),
                                   kvutils::fromUtf8(holder.bannerText()));
}

kvinterfaces::IdentifiedPerson SoftwareHolder::getCurrentPerson(int /*unused*/)
{
    kvinterfaces::NaturalPerson person(kvutils::fromUtf8(holder.surname));
    person.setCivility(kvutils::fromUtf8(holder.civility));
    person.setFirstName(kvutils::fromUtf8(holder.firstName));
    person.setSuffix(kvutils::fromUtf8(holder.suffix));
    person.setAlias(kvutils::fromUtf8(holder.alias));
    return kvinterfaces::IdentifiedPerson(holder.bannerBytes, person);
}

std::string SoftwareHolder::getUserCertificate()
{
    // The certificate is built again on each call, stamped with the current time.
    return holderCertificate(holder.publicKeyPem, holder.serialNumber, holder.bannerText(), std::time(nullptr));
}

std::string SoftwareHolder::getCapacityCertificate(std::int32_t key)
{
    // Only key 0 exists, and it maps to the first group's certificate; any other key throws
    // keSmartCardError 406.
    if (key != 0)
        throw kvdoc::keSmartCardError(406, "data missing in smart-card: '%s'", "get capacity certificate - ");
    return groupCertificate;
}

void SoftwareHolder::reservedOperation()
{
    throw std::logic_error("The method or operation is not implemented in V1.0.");
}

std::shared_ptr<kvdoc::RSAPub_Encryption> SoftwareHolder::getPublicKeyPem()
{
    return std::make_shared<kvdoc::RSAPub_Encryption>(kvutils::fromUtf8(userId()), holder.publicKeyPem);
}

std::shared_ptr<kvdoc::RSAPub_Encryption> SoftwareHolder::getPublicKeyEncryption(std::int32_t key)
{
    const auto cipher = std::make_shared<kvdoc::RSAPub_Encryption>(getCapacityCertificate(key));
    kvutils::Banner banner;
    banner.assign(holder.bannerBytes);
    // The owner prefix is the banner's PX and CC joined by dashes, for example PX 12 and CC 3 give
    // "12-3-". It goes before the owner id the cipher read from the group certificate.
    const std::string owner = std::to_string(banner.getPX()) + "-" + std::to_string(banner.getCC()) + "-";
    cipher->setOwnerUID(kvutils::fromUtf8(owner) + cipher->getOwnerUID());
    return cipher;
}

std::shared_ptr<kvcard::RSAcard_Encryption> SoftwareHolder::getCardEncryption()
{
    // Each call makes a fresh cipher keyed to the card-style user id and the person's private key.
    return std::make_shared<SoftwareCardCipher>(kvutils::fromUtf8(userId()), holder.privateKeyPem());
}

void SoftwareHolder::setCardEventsEnabled(bool /*enabled*/) {}

bool SoftwareHolder::isCardPresent()
{
    // Always true, so callers never wait for a card.
    return true;
}

void SoftwareHolder::releaseCard() {}

std::string SoftwareHolder::selfTest()
{
    return "OK: software holder " + holder.id;
}
} // namespace kvportal
