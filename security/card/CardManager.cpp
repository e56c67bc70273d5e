/*
 * Owns the program-wide kit handle and this manager's view of one card. probe picks a supported
 * card in a proper reader, resets and reconnects it, checks its directories and fingerprint
 * status, then sets a CardStatus from the registration file. Other methods restart the kit,
 * release the card and format its last response. Removal callbacks only clear state, so the next
 * use on a program thread probes again. The public methods that call the kit take lockCard first.
 */
#include "security/card/CardManager.h"

#include <vector>

#include "model/base/ByteCodecs.h"
#include "model/base/RegexCache.h"
#include "model/base/keException.h"
#include "security/card/CardApdu.h"
#include "security/card/CardFiles.h"

namespace kvcard
{
// Null means no kit is running; it is swapped atomically so that callers on other threads see
// either a whole handle or none.
std::atomic<da3ZaroManager> kitManager { nullptr };

namespace
{
// Only readers whose device name matches this pattern as a whole count as proper readers.
const char* const properReaderNamePattern = "id3 Semiconductors BIOTHENTIC.*";
constexpr std::uint32_t registrationAreaSize = 65000;
constexpr std::uint32_t verifyStatusAreaSize = 65000;
// A registration file with this many meaningful bytes or fewer marks the card as initialised
// rather than valid.
constexpr std::size_t activatedRegistrationSize = 50;

// A missing service throws 402; any other failure or a null handle throws 401. kitManager is set
// only on success.
void startKit()
{
    da3ZaroManager started = nullptr;
    const std::int32_t result = da3ZaroManager_Initialize(&started);
    if (result == DA3ZARO_E_NO_SERVICE)
        throw kvdoc::keSmartCardError(402, "a Card driver software library is missing");
    if (result != DA3ZARO_OK || started == nullptr)
        throw kvdoc::keSmartCardError(401, "Card Manager failed to initialize");
    kitManager = started;
}

bool connectShared(da3ZaroCard card)
{
    return da3Zaro_Connect(card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1) == DA3ZARO_OK;
}

// 63C0-63CF carry the tries left. Other refusals (6983 blocked among them)
// leave none, so the fingerprint window ends at once instead of asking.
std::int32_t triesLeftOfStatusWord(std::int32_t statusWord)
{
    // 0x63C2 gives 2 tries left, while 0x6983 gives 0.
    if ((statusWord & 0xFFF0) == 0x63C0)
        return statusWord & 0x0F;
    return 0;
}
} // namespace

// Only a manager that finds no kit running starts one; later ones reuse the shared handle.
CardManager::CardManager()
{
    const auto lock = lockCard();
    if (kitManager.load() == nullptr)
        startKit();
}

// Takes and disposes the shared handle, so any other CardManager then finds no kit running.
CardManager::~CardManager()
{
    const auto lock = lockCard();
    const da3ZaroManager manager = kitManager.exchange(nullptr);
    if (manager != nullptr)
        da3ZaroManager_Dispose(manager);
}

// Swaps in a fresh kit and drops all card state, so the next use must probe. If startKit throws,
// kitManager stays null.
void CardManager::reinitialize()
{
    const auto lock = lockCard();
    const da3ZaroManager previous = kitManager.exchange(nullptr);
    if (previous != nullptr)
        da3ZaroManager_Dispose(previous);
    startKit();
    cardStatus = cardGeneralFailure;
    identificationState = holderNotVerified;
    forgetCard();
}

void CardManager::forgetCard()
{
    reader = nullptr;
    card = nullptr;
    recordsCurrent = false;
}

CardStatus CardManager::probe()
{
    const auto lock = lockCard();
    return probeLocked();
}

// Starts from a failed, unverified state with no card. Early returns therefore leave cardStatus at
// cardGeneralFailure, and it changes only at the enrolment checks near the end.
CardStatus CardManager::probeLocked()
{
    cardStatus = cardGeneralFailure;
    identificationState = holderNotVerified;
    forgetCard();

    std::int32_t readerCount = 0;
    da3ZaroManager_GetReaderCount(kitManager, &readerCount);
    if (readerCount < 1)
        return cardNoReader;

    std::int32_t properReaders = 0;
    bool supportedCardFound = false;
    // The loop stops at the first supported card in a proper reader; reader and card keep the last
    // ones examined.
    for (std::int32_t index = 0; index < readerCount && !supportedCardFound; ++index)
    {
        if (da3ZaroManager_GetReader(kitManager, index, &reader) != DA3ZARO_OK)
            return cardReaderError;
        std::vector<char> name(DA3ZARO_DEVICE_NAME_AREA, '\0');
        if (da3ZaroReader_GetDeviceName(reader, name.data(), DA3ZARO_DEVICE_NAME_AREA) != DA3ZARO_OK)
            return cardReaderError;
        // Ends the name with a terminator even if the kit filled the whole area.
        name.back() = '\0';
        if (!kvutils::matchesWhole(std::string(name.data()), properReaderNamePattern))
            continue;
        std::int32_t readerModel = 0;
        if (da3ZaroReader_GetModel(reader, &readerModel) != DA3ZARO_OK)
            return cardReaderError;
        if (readerModel != DA3ZARO_MODEL_SUPPORTED)
            continue;

        ++properReaders;
        if (da3ZaroReader_GetCard(reader, 0, &card) != DA3ZARO_OK)
            return cardReaderError;
        if (card == nullptr)
            continue;
        std::int32_t cardModel = 0;
        if (da3Zaro_GetModel(card, &cardModel) != DA3ZARO_OK)
            return cardFailure;
        supportedCardFound = cardModel == DA3ZARO_MODEL_SUPPORTED;
    }
    // With no proper reader, a single reader is the wrong reader and several are the wrong types.
    if (properReaders == 0)
        return readerCount == 1 ? cardWrongReader : cardWrongReaderTypes;

    std::int32_t cardCount = 0;
    if (da3ZaroManager_GetCardCount(kitManager, &cardCount) != DA3ZARO_OK)
        return cardReaderError;
    if (cardCount < 1)
        return cardNoCard;
    if (!supportedCardFound)
        return cardWrongCard;

    // Connect, disconnect with a reset, then connect again, so the checks below see a freshly
    // reset card.
    if (!connectShared(card) || da3Zaro_Disconnect(card, DA3ZARO_RESET_CARD) != DA3ZARO_OK || !connectShared(card))
        return cardFailure;

    if (!selectCardFile(card, masterFileId))
        return cardCorrupted;
    std::uint32_t identityDirectorySize = 0;
    if (!selectCardFile(card, nationalIdentityDirectoryId, &identityDirectorySize) || identityDirectorySize < 1)
        return cardEmpty;

    const auto area = responseArea(verifyStatusAreaSize);
    std::uint32_t length = verifyStatusAreaSize;
    std::int32_t answer = transmitApdu(card, area.get(), length, verifyStatusCommand);
    if (answer == apduAnsweredOk)
    {
        // A verification that survived the reset: clear it and ask again.
        da3Zaro_ResetSecurityContext(card);
        length = verifyStatusAreaSize;
        answer = transmitApdu(card, area.get(), length, verifyStatusCommand);
    }
    // A second 9000 answer or a kit failure gives cardGeneralFailure; a refusal is positive and
    // yields the tries left.
    if (answer <= 0)
        return cardGeneralFailure;
    triesLeft = triesLeftOfStatusWord(answer);

    if (!selectCardFile(card, masterFileId))
        return cardCorrupted;
    if (!selectCardFile(card, dataStoreDirectoryId))
        return cardEmpty;
    if (!selectCardFile(card, masterFileId))
        return cardCorrupted;
    if (!selectCardFile(card, recordsDirectoryId))
        return cardEmpty;

    cardStatus = cardNotEnrolled;
    std::uint32_t registrationSize = 0;
    // Without a registration file, a usable private key means the card is corrupted; without a key
    // the card is not enrolled.
    if (!selectCardFile(card, registrationFileId, &registrationSize))
        return da3Zaro_CheckKey(card, privateKeyReference) == DA3ZARO_OK ? cardCorrupted : cardNotEnrolled;

    std::string registration;
    if (readSelectedFile(std::min(registrationSize, registrationAreaSize), registrationAreaSize, registration) !=
        readSuccess)
        return cardCorrupted;
    // Trailing zero bytes do not count: 60 bytes whose last 20 are zero give 40 meaningful bytes,
    // an initialised card, while 51 or more give a valid one.
    const std::size_t lastNonZero = registration.find_last_not_of('\0');
    const std::size_t meaningful = lastNonZero == std::string::npos ? 0 : lastNonZero + 1;

    cardStatus = cardInitialised;
    if (meaningful <= activatedRegistrationSize)
        return cardInitialised;
    cardStatus = cardValid;
    da3Zaro_Disconnect(card, DA3ZARO_RESET_CARD);
    return cardValid;
}

// Aborts the reader, clears any verification and resets the card, returning readSuccess whatever
// the kit calls give.
std::int32_t CardManager::releaseCard()
{
    const auto lock = lockCard();
    da3ZaroReader_Abort(reader);
    da3Zaro_ResetSecurityContext(card);
    identificationState = holderNotVerified;
    da3Zaro_Disconnect(card, DA3ZARO_RESET_CARD);
    return readSuccess;
}

// Shows the card's last status word as its two bytes in hex; a failed query shows the kit's result
// code instead.
std::string CardManager::getLastResponseText() const
{
    const auto lock = lockCard();
    std::uint16_t statusWord = 0;
    const std::int32_t result = da3Zaro_GetResponseStatus(card, &statusWord);
    if (result != DA3ZARO_OK)
        return "SDK response [" + std::to_string(result) + "]";
    std::string bytes;
    bytes.push_back(static_cast<char>(statusWord >> 8));
    bytes.push_back(static_cast<char>(statusWord & 0xFF));
    return "card last response [" + kvutils::hexEncode(bytes) + "]";
}

// userData is the CardManager that setCardEventsEnabled registered; a null value is ignored.
void CardManager::onCardRemoved(const char* /*readerName*/, void* userData)
{
    if (userData != nullptr)
        static_cast<CardManager*>(userData)->noteRemoval();
}

void CardManager::onReaderRemoved(const char* /*readerName*/, void* userData)
{
    if (userData != nullptr)
        static_cast<CardManager*>(userData)->noteRemoval();
}

void CardManager::noteRemoval()
{
    // Runs on a kit thread: no kit call and no lock here, only the state that
    // makes the next use on the program's own threads probe again.
    cardStatus = cardGeneralFailure;
    identificationState = holderNotVerified;
    // With the records marked stale, readCurrentUser reads them again before building a user.
    recordsCurrent = false;
}
} // namespace kvcard
