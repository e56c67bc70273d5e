/*
 * Implements the authentication service over a shared card manager. It turns the manager's
 * CardStatus and ReadInfoStatus codes into error names for placeholder users, or into
 * keSmartCardError exceptions with codes 403 to 407. getCurrentUser reads the card only on the
 * message thread and keeps the result in lastUser under lastUserMutex; other threads get that
 * copy. Operations that return card data call requireManager first and throw when there is no
 * manager. The presence, event and release calls instead do nothing or answer false.
 */
#include "security/card/AuthenticationService.h"

#include <stdexcept>
#include <utility>

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "services/values/NaturalPerson.h"

namespace kvservice
{
namespace
{
// The user id of every placeholder user that unreadUser builds, paired with an error name and
// placeholderBannerText.
const char16_t* const noUserId = u"0.0.0.0.0";
// Detail text of the 403 exception that requireManager throws.
const char* const brokenManagerText = "The Card Manager is broken";

// Maps a probe's CardStatus to the error name used as a placeholder user's name. For example,
// cardNoCard (20) gives ERROR_NO_CARD_IN_READER; any status without a case, cardGeneralFailure
// among them, gives ERROR_GENERAL_FAILURE.
std::u16string cardStatusErrorName(std::int32_t status)
{
    switch (status)
    {
    case kvcard::cardReaderError:
        return u"ERROR_CARD_READER";
    case kvcard::cardFailure:
        return u"ERROR_CARD_FAILURE";
    case kvcard::cardNoReader:
        return u"ERROR_NO_CARD_READER";
    case kvcard::cardWrongReaderTypes:
        return u"ERROR_WRONG_CARD_READER_TYPES";
    case kvcard::cardWrongReader:
        return u"ERROR_WRONG_CARD_READER";
    case kvcard::cardNoCard:
        return u"ERROR_NO_CARD_IN_READER";
    case kvcard::cardWrongCard:
        return u"ERROR_WRONG_CARD_IN_READER";
    case kvcard::cardEmpty:
        return u"ERROR_EMPTY_CARD_IN_READER";
    case kvcard::cardCorrupted:
        return u"ERROR_CORRUPTED_CARD_IN_READER";
    case kvcard::cardNotEnrolled:
        return u"ERROR_NOT_ENROLLED_CARD_IN_READER";
    default:
        return u"ERROR_GENERAL_FAILURE";
    }
}

// Maps a failed ReadInfoStatus to an error name; readDriverError and any other unlisted code give
// ERROR_CARD_DRIVER_ERROR.
std::u16string readStatusErrorName(std::int32_t status)
{
    switch (status)
    {
    case kvcard::readCardNotReady:
        return u"ERROR_CARD_NOT_READY";
    case kvcard::readCardFailure:
        return u"ERROR_CARD_FAILURE";
    case kvcard::readDataMissing:
        return u"ERROR_CARD_DATA_MISSING";
    default:
        return u"ERROR_CARD_DRIVER_ERROR";
    }
}

// Only these two states let readCurrentUser build a real user; cardInitialised still yields one,
// marked with /NC.
bool isUsableCard(std::int32_t status)
{
    return status == kvcard::cardInitialised || status == kvcard::cardValid;
}

// Builds the user for a card that could not be read: the fixed id, the error name as display name
// and the placeholder banner.
kvinterfaces::KavroUser unreadUser(const std::u16string& errorName)
{
    return kvinterfaces::KavroUser(noUserId, errorName, AuthenticationService::placeholderBannerText);
}

// Operations that answer with data throw when the service has no manager.
void requireManager(const std::shared_ptr<kvcard::CardManager>& manager)
{
    if (!manager)
        throw kvdoc::keSmartCardError(403, "error while communicating with the smartcard: '%s'", brokenManagerText);
}
} // namespace

const char16_t* const AuthenticationService::placeholderBannerText = u"unknown.user@kavro.net";

// lastUser starts as a placeholder named ERROR_CARD_NOT_READY, so another thread that asks before
// the message thread has read the card gets that name.
AuthenticationService::AuthenticationService(std::shared_ptr<kvcard::CardManager> manager,
                                             std::thread::id messageThread)
    : cardManager(std::move(manager)), messageThread(messageThread), lastUser(unreadUser(u"ERROR_CARD_NOT_READY"))
{
}

AuthenticationService::~AuthenticationService() = default;

// Only the message thread reads the card; it then stores a copy in lastUser. The card read runs
// outside lastUserMutex, so a slow read never holds up the cached answers to other threads.
kvinterfaces::KavroUser AuthenticationService::getCurrentUser()
{
    if (std::this_thread::get_id() != messageThread)
    {
        const std::lock_guard<std::mutex> guard(lastUserMutex);
        return lastUser;
    }
    const kvinterfaces::KavroUser user = readCurrentUser();
    const std::lock_guard<std::mutex> guard(lastUserMutex);
    lastUser = user;
    return user;
}

// Builds the user from the card in three steps. It probes only when the manager's last status is
// unusable, reads the registered records only when they are not current, and then composes name
// and banner from holderInfo. Each failure handled here returns a placeholder user naming the
// error.
kvinterfaces::KavroUser AuthenticationService::readCurrentUser()
{
    if (!cardManager)
        return unreadUser(u"ERROR_GENERAL_FAILURE");
    // Held through the whole read so that status, records and holderInfo all come from one card.
    const auto lock = cardManager->lockCard();

    if (!isUsableCard(cardManager->cardStatus))
    {
        // Probing clears cardStatus and forgets the card before checking again, so its result
        // decides afresh.
        const kvcard::CardStatus status = cardManager->probe();
        if (!isUsableCard(status))
            return unreadUser(cardStatusErrorName(status));
    }
    // Only records read in full from this card make a user: never empty
    // ones, nor those of the card that was in the reader before.
    if (!cardManager->recordsAreCurrent())
    {
        const kvcard::ReadInfoStatus status = cardManager->readRegisteredInfo();
        if (status != kvcard::readSuccess)
            return unreadUser(readStatusErrorName(status));
    }

    try
    {
        const kvcard::CardHolderInfo& holder = cardManager->holderInfo;
        std::u16string name;
        // A valid card with an alias shows the alias. Otherwise the name is surname, space, first
        // name: S1 "A" and N1 "B" give "A B". On an initialised card "/NC" follows, giving "A
        // B/NC".
        if (cardManager->cardStatus == kvcard::cardValid && !holder.ALIAS.empty())
            name = kvutils::fromUtf8(holder.ALIAS);
        else
            name = kvutils::fromUtf8(holder.SURNAME) + u" " + kvutils::fromUtf8(holder.FIRST_NAME);
        if (cardManager->cardStatus == kvcard::cardInitialised)
            name += u"/NC";
        kvutils::Banner banner;
        // The manager's banner is loaded into a kvutils::Banner and formatted as the user's banner
        // text.
        banner.assign(cardManager->getBanner());
        return kvinterfaces::KavroUser(kvutils::fromUtf8(cardManager->getUserId()), name,
                                       kvutils::formatBannerW(banner));
    }
    catch (const std::logic_error&)
    {
        // A country code or CP that is no number: the holder cannot be named.
        return unreadUser(u"ERROR_CARD_DATA_MISSING");
    }
    catch (const std::range_error&)
    {
        // Handled like logic_error: either way the holder cannot be named from the record.
        return unreadUser(u"ERROR_CARD_DATA_MISSING");
    }
}

// Builds the holder as a natural person from holderInfo as it stands, without probing or reading,
// so it reflects the last records read. The int argument is ignored, and there is an exception
// through requireManager when there is no manager.
kvinterfaces::IdentifiedPerson AuthenticationService::getCurrentPerson(int /*unused*/)
{
    requireManager(cardManager);
    const auto lock = cardManager->lockCard();
    const kvcard::CardHolderInfo& holder = cardManager->holderInfo;
    kvinterfaces::NaturalPerson person(kvutils::fromUtf8(holder.SURNAME));
    person.setCivility(kvutils::fromUtf8(holder.CIVILITY));
    person.setFirstName(kvutils::fromUtf8(holder.FIRST_NAME));
    person.setSuffix(kvutils::fromUtf8(holder.SUFFIX));
    person.setAlias(kvutils::fromUtf8(holder.ALIAS));
    return kvinterfaces::IdentifiedPerson(cardManager->getBanner(), person);
}

// Never returns. It maps readCardNotReady through readDriverError to codes 404 to 407 and any
// other status to 403. The detail is prefix plus the card's last response, so readDataMissing from
// getUserCertificate gives 406 with "get user certificate - card last response [...]".
void AuthenticationService::throwReadFailure(std::int32_t status, const char* prefix) const
{
    const std::string detail = prefix + cardManager->getLastResponseText();
    switch (status)
    {
    case kvcard::readCardNotReady:
        throw kvdoc::keSmartCardError(404, "smart-card is not ready: '%s'", detail.c_str());
    case kvcard::readCardFailure:
        throw kvdoc::keSmartCardError(405, "smart-card operation failure: '%s'", detail.c_str());
    case kvcard::readDataMissing:
        throw kvdoc::keSmartCardError(406, "data missing in smart-card: '%s'", detail.c_str());
    case kvcard::readDriverError:
        throw kvdoc::keSmartCardError(407, "smart-card software driver error: '%s'", detail.c_str());
    default:
        throw kvdoc::keSmartCardError(403, "error while communicating with the smartcard: '%s'", detail.c_str());
    }
}

// Asks the manager for the DER certificate; any status but readSuccess throws with its mapped
// code.
std::string AuthenticationService::getUserCertificate()
{
    requireManager(cardManager);
    std::string der;
    const kvcard::ReadInfoStatus status = cardManager->buildUserCertificate(der);
    if (status != kvcard::readSuccess)
        throwReadFailure(status, "get user certificate - ");
    return der;
}

// When the cached store is empty, it loads the data store under the card lock. Three cases throw
// 406 (readDataMissing): a load that succeeds yet leaves the store empty, a negative key, and a
// key the store lacks. Key 3 looks up entry 3.
std::string AuthenticationService::getCapacityCertificate(std::int32_t key)
{
    const char* const prefix = "get capacity certificate - ";
    requireManager(cardManager);
    const auto lock = cardManager->lockCard();
    if (cardManager->dataStore.empty())
    {
        std::int32_t entryCount = 0;
        const kvcard::ReadInfoStatus status = cardManager->loadDataStore(entryCount);
        if (status != kvcard::readSuccess)
            throwReadFailure(status, prefix);
        if (cardManager->dataStore.empty())
            throwReadFailure(kvcard::readDataMissing, prefix);
    }
    // A negative key maps to end(), so it reaches the not-found throw instead of being cast to a
    // large unsigned value.
    const auto entry =
        key < 0 ? cardManager->dataStore.end() : cardManager->dataStore.find(static_cast<std::uint32_t>(key));
    if (entry == cardManager->dataStore.end())
        throwReadFailure(kvcard::readDataMissing, prefix);
    return entry->second;
}

// Always throws std::logic_error.
void AuthenticationService::reservedOperation()
{
    throw std::logic_error("The method or operation is not implemented in V1.0.");
}

// getCurrentUser supplies the key owner's id; on the message thread that reads the card, elsewhere
// it gives the cached user. After that the PEM is read, and a failed read throws with its mapped
// code.
std::shared_ptr<kvdoc::RSAPub_Encryption> AuthenticationService::getPublicKeyPem()
{
    requireManager(cardManager);
    const kvinterfaces::KavroUser user = getCurrentUser();
    std::string pem;
    const kvcard::ReadInfoStatus status = cardManager->readPublicKeyPem(pem);
    if (status != kvcard::readSuccess)
        throwReadFailure(status, "get Public Key PEM - ");
    return std::make_shared<kvdoc::RSAPub_Encryption>(user.getUserId(), pem);
}

// Prefixes the certificate's owner id with the person's banner PX and CC, each followed by a dash:
// PX 5, CC 250 and owner "x" give "5-250-x". The certificate is fetched first, so a missing entry
// throws before the banner is built.
std::shared_ptr<kvdoc::RSAPub_Encryption> AuthenticationService::getPublicKeyEncryption(std::int32_t key)
{
    const auto cipher = std::make_shared<kvdoc::RSAPub_Encryption>(getCapacityCertificate(key));
    kvutils::Banner banner;
    banner.assign(getCurrentPerson(0).getBanner());
    const std::string owner = std::to_string(banner.getPX()) + "-" + std::to_string(banner.getCC()) + "-";
    cipher->setOwnerUID(kvutils::fromUtf8(owner) + cipher->getOwnerUID());
    return cipher;
}

// The encryption object gets the same shared manager, so it works on the card state this service
// uses.
std::shared_ptr<kvcard::RSAcard_Encryption> AuthenticationService::getCardEncryption()
{
    return std::make_shared<kvcard::RSAcard_Encryption>(cardManager);
}

// Registers or clears the kit's removal callbacks, with the manager as user data, so that removals
// reach noteRemoval. Nothing happens without a manager or a started kit. The card lock keeps
// reinitialize from swapping the kit during registration.
void AuthenticationService::setCardEventsEnabled(bool enabled)
{
    if (!cardManager)
        return;
    const auto lock = cardManager->lockCard();
    const da3ZaroManager kit = kvcard::kitManager;
    if (kit == nullptr)
        return;
    da3ZaroManager_SetCardRemovedEvent(kit, enabled ? &kvcard::CardManager::onCardRemoved : nullptr, cardManager.get());
    da3ZaroManager_SetReaderRemovedEvent(kit, enabled ? &kvcard::CardManager::onReaderRemoved : nullptr,
                                         cardManager.get());
}

// If no kit is running, it restarts and probes first. It then counts cards across all readers; a
// failed count or zero cards gives false.
bool AuthenticationService::isCardPresent()
{
    if (!cardManager)
        return false;
    const auto lock = cardManager->lockCard();
    if (kvcard::kitManager.load() == nullptr)
    {
        cardManager->reinitialize();
        cardManager->probe();
    }
    std::int32_t cardCount = 0;
    if (da3ZaroManager_GetCardCount(kvcard::kitManager, &cardCount) != DA3ZARO_OK)
        return false;
    return cardCount >= 1;
}

void AuthenticationService::releaseCard()
{
    if (cardManager)
        cardManager->releaseCard();
}

// Restarts the kit and probes, and on a valid card reads both record sets; the result text is kept
// in selfTestText and also returned. The first failing step decides the text: probe, then the
// unregistered read, then the registered read. requireManager throws after the clear, which leaves
// the text empty.
std::string AuthenticationService::selfTest()
{
    selfTestText.clear();
    requireManager(cardManager);
    const auto lock = cardManager->lockCard();
    cardManager->reinitialize();
    const kvcard::CardStatus probeStatus = cardManager->probe();
    if (probeStatus != kvcard::cardValid)
    {
        // The code is the raw CardStatus, for example 20 when no card is in the reader.
        selfTestText = "ERROR: SmartCard probe failure, CardStatus code:" + std::to_string(probeStatus);
        return selfTestText;
    }
    // The holder's records are read whatever the national-identity read
    // gives, so that the user built next is always this card's holder.
    const kvcard::ReadInfoStatus unregistered = cardManager->readUnregisteredInfo();
    const kvcard::ReadInfoStatus registered = cardManager->readRegisteredInfo();
    if (unregistered != kvcard::readSuccess)
        selfTestText = "ERROR: SmartCard read failure, ReadInfoStatus code:" + std::to_string(unregistered);
    else if (registered != kvcard::readSuccess)
        selfTestText = "ERROR: SmartCard identity data read failure, ReadInfoStatus code:" + std::to_string(registered);
    else
        selfTestText = "OK: probe(), readUnregisteredInfo(), readRegisteredInfo()";
    return selfTestText;
}
} // namespace kvservice
