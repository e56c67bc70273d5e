#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/cardkit/da3zaro.h"
#include "security/card/CardBasicInfo.h"
#include "security/card/CardCodes.h"
#include "security/card/CardHolderInfo.h"

namespace kvcard
{
/** The kit's manager handle: none until the first card manager starts the kit, and again after it is gone. */
extern std::atomic<da3ZaroManager> kitManager;

/**
    The one owner of the card-reader kit and of everything known about the
    inserted card: the reader and card found by the last probe, the card's
    state, the holder's verification state and fingerprint tries left, the
    identity records and the data store.

    Every operation runs its kit calls under one recursive mutex; code that
    drives the kit itself through reader and card (the fingerprint window,
    the on-card cipher) holds lockCard() around each of its sequences. The
    message thread, the fingerprint window's thread and the worker all reach
    the manager. Operations report by codes; only starting the kit throws
    (kvdoc::keSmartCardError 402 when the reader service is missing, 401
    otherwise), and getBanner throws for records that hold no numbers.
*/
class CardManager
{
public:
    /** Starts the kit unless kitManager already holds one. */
    CardManager();
    /** Disposes the kit and sets kitManager to none. */
    ~CardManager();

    CardManager(const CardManager&) = delete;
    CardManager& operator=(const CardManager&) = delete;

    /** Restarts the kit; clears cardStatus, identificationState, reader and card. Records and triesLeft stay. */
    void reinitialize();

    /** Finds the proper reader and card and checks the card; for cardValid the card is left disconnected with reset. */
    CardStatus probe();

    /** Aborts a capture, clears the card's verification and disconnects with reset; always 10. */
    std::int32_t releaseCard();

    /** "card last response [XXXX]" with the card's last status word, or "SDK response [-n]". */
    std::string getLastResponseText() const;

    /**
        Reads EF 00C1 and EF 1D00 into basicInfo and holderInfo and reloads
        the data store. Only a full success marks the records as those of
        the card now in the reader (recordsAreCurrent).
    */
    ReadInfoStatus readRegisteredInfo();

    /** Reads the national-identity files and the production data into the records. */
    ReadInfoStatus readUnregisteredInfo();

    /** Reloads the data store; entryCount receives its size on success, else 0. */
    ReadInfoStatus loadDataStore(std::int32_t& entryCount);

    /** The holder's user id: OWNER_ID when it stands alone, else PREFIX "~" OWNER_ID. */
    std::string getUserId() const;

    /**
        The holder's 16-byte banner from PREFIX, NUMERIC_COUNTRY_CODE,
        OWNER_ID and CP. Throws std::invalid_argument when a number is empty
        or not decimal, std::out_of_range when it is too large.
    */
    std::string getBanner() const;

    /** On readSuccess pem holds the card's public key as PEM "PUBLIC KEY" text; otherwise it is unchanged. */
    ReadInfoStatus readPublicKeyPem(std::string& pem);

    /** On readSuccess der holds the holder's self-issued, unsigned certificate; otherwise it is empty. */
    ReadInfoStatus buildUserCertificate(std::string& der);

    /** True when the records were read in full from the card found by the latest probe. */
    bool recordsAreCurrent() const { return recordsCurrent; }

    /** Held around every sequence of kit calls on reader and card. */
    std::unique_lock<std::recursive_mutex> lockCard() const
    {
        return std::unique_lock<std::recursive_mutex>(cardMutex);
    }

    /**
        Removal events in the kit's form; user data is the manager. They run
        on a kit thread, so they only mark the card as unknown (the next use
        probes again) and never restart the kit from there.
    */
    static void onCardRemoved(const char* readerName, void* userData);
    static void onReaderRemoved(const char* readerName, void* userData);

    std::atomic<std::int32_t> cardStatus { 0 };
    std::atomic<IdentificationState> identificationState { holderNotVerified };
    std::atomic<std::int32_t> triesLeft { 0 };
    CardBasicInfo basicInfo;
    CardHolderInfo holderInfo;
    std::map<std::uint32_t, std::string> dataStore;
    da3ZaroReader reader = nullptr;
    da3ZaroCard card = nullptr;

private:
    CardStatus probeLocked();
    void forgetCard();
    void noteRemoval();

    bool reconnectForRead();
    void disconnectAfterRead();
    /** Selects 3F00 then the directory; the directory's reported size goes to directorySize. */
    bool selectDirectory(std::uint16_t directoryId, std::uint32_t* directorySize = nullptr);
    /** Reads the selected file of reported size whole; 4 when it exceeds areaSize, 2 when the read fails. */
    ReadInfoStatus readSelectedFile(std::uint32_t reportedSize, std::uint32_t areaSize, std::string& bytes);
    /** Selects the file in the current directory and reads it whole; 3 when it cannot be selected. */
    ReadInfoStatus selectAndReadFile(std::uint16_t fileId, std::uint32_t areaSize, std::string& bytes);
    /** Reconnects for a read and selects the records directory; 3 when it is too small to hold the records. */
    ReadInfoStatus openRecordsDirectory();
    ReadInfoStatus readNationalIdentityFile(std::uint16_t fileId, bool required, std::string& field);
    ReadInfoStatus readRegisteredInfoLocked();
    ReadInfoStatus loadDataStoreLocked(std::int32_t& entryCount);
    ReadInfoStatus readPublicKeyPemLocked(std::string& pem);

    mutable std::recursive_mutex cardMutex;
    std::atomic<bool> recordsCurrent { false };
};
} // namespace kvcard
