// The card manager's reads of the identity records, the national-identity
// files and the data store, and what it derives from the records.
#include <limits>
#include <vector>

#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/GeoDateTime.h"
#include "security/card/CardApdu.h"
#include "security/card/CardFiles.h"
#include "security/card/CardManager.h"
#include "security/card/CardRecordText.h"
#include "security/card/DataStoreDirectory.h"

namespace kvcard
{
namespace
{
// A records directory that reports fewer bytes than this counts as holding no records
// (readDataMissing).
constexpr std::uint32_t smallestRecordsDirectory = 4;
constexpr std::size_t prefixBytes = 4;

// Pairs a national-identity file with the holder field that receives its decoded text, so one loop
// fills every field.
struct NationalIdentityFile
{
    std::uint16_t fileId;
    std::string CardHolderInfo::*field;
};

// Read in this order; the first one that is missing or fails stops readUnregisteredInfo.
const NationalIdentityFile requiredIdentityFiles[] = {
    { 0xFF01, &CardHolderInfo::FIRST_NAME },
    { 0xFF02, &CardHolderInfo::SURNAME },
    { 0xFF16, &CardHolderInfo::IDENTIFICATION_NUMBER },
    { 0xFF15, &CardHolderInfo::NUMERIC_COUNTRY_CODE },
};

// Absent or empty files leave their fields as they were.
const NationalIdentityFile optionalIdentityFiles[] = {
    { 0xFF0A, &CardHolderInfo::CIVILITY },   { 0xFF07, &CardHolderInfo::SECOND_NAME },
    { 0xFF08, &CardHolderInfo::THIRD_NAME }, { 0xFF09, &CardHolderInfo::SURNAME_EXTENSION },
    { 0xFF0B, &CardHolderInfo::SUFFIX },     { 0xFF0C, &CardHolderInfo::ALIAS },
    { 0xFF21, &CardHolderInfo::NOTIFY1 },    { 0xFF22, &CardHolderInfo::NOTIFY2 },
    { 0xFF23, &CardHolderInfo::NOTIFY3 },
};
} // namespace

// A verified holder's connection is kept as it stands; otherwise the card is disconnected with
// DA3ZARO_LEAVE_CARD and reconnected shared with T0 or T1, and false means either step failed.
bool CardManager::reconnectForRead()
{
    if (identificationState == holderVerified)
        return true;
    return da3Zaro_Disconnect(card, DA3ZARO_LEAVE_CARD) == DA3ZARO_OK &&
           da3Zaro_Connect(card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1) == DA3ZARO_OK;
}

// Pairs with reconnectForRead: a verified holder stays connected.
void CardManager::disconnectAfterRead()
{
    if (identificationState != holderVerified)
        da3Zaro_Disconnect(card, DA3ZARO_LEAVE_CARD);
}

bool CardManager::selectDirectory(std::uint16_t directoryId, std::uint32_t* directorySize)
{
    return selectCardFile(card, masterFileId) && selectCardFile(card, directoryId, directorySize);
}

ReadInfoStatus CardManager::readSelectedFile(std::uint32_t reportedSize, std::uint32_t areaSize, std::string& bytes)
{
    bytes.clear();
    // Checked before anything is allocated: a reported size of 300 with a 256-byte area returns
    // readDriverError without reading.
    if (reportedSize > areaSize)
        return readDriverError;
    if (reportedSize == 0)
        return readSuccess;
    std::vector<std::uint8_t> area(reportedSize);
    // length goes in as the bytes wanted and comes back as the bytes the card returned, so 200
    // asked and 150 returned keeps 150.
    std::uint32_t length = reportedSize;
    if (da3Zaro_ReadBinary(card, 0, area.data(), &length, nullptr, nullptr) != DA3ZARO_OK)
        return readCardFailure;
    // Only what the card handed over counts, never the rest of the area.
    bytes.assign(area.begin(), area.begin() + std::min(length, reportedSize));
    return readSuccess;
}

ReadInfoStatus CardManager::readRegisteredInfo()
{
    const auto lock = lockCard();
    return readRegisteredInfoLocked();
}

ReadInfoStatus CardManager::openRecordsDirectory()
{
    if (!reconnectForRead())
        return readCardNotReady;
    std::uint32_t directorySize = 0;
    if (!selectDirectory(recordsDirectoryId, &directorySize))
        return readCardFailure;
    if (directorySize < smallestRecordsDirectory)
        return readDataMissing;
    return readSuccess;
}

ReadInfoStatus CardManager::selectAndReadFile(std::uint16_t fileId, std::uint32_t areaSize, std::string& bytes)
{
    std::uint32_t fileSize = 0;
    if (!selectCardFile(card, fileId, &fileSize))
        return readDataMissing;
    return readSelectedFile(fileSize, areaSize, bytes);
}

ReadInfoStatus CardManager::readRegisteredInfoLocked()
{
    // Cleared first so any early return leaves it false, even when basicInfo already holds the new
    // record and the holder record then fails.
    recordsCurrent = false;
    ReadInfoStatus status = openRecordsDirectory();
    if (status != readSuccess)
        return status;

    std::string record;
    status = selectAndReadFile(basicRecordFileId, recordAreaSize, record);
    if (status != readSuccess)
        return status;
    basicInfo.assignFromRecord(record);

    status = selectAndReadFile(holderRecordFileId, recordAreaSize, record);
    if (status != readSuccess)
        return status;
    holderInfo.assignFromRecord(record);

    std::int32_t entryCount = 0;
    // The data store reconnects and reselects the records directory itself, so it behaves the same
    // when called alone through loadDataStore.
    status = loadDataStoreLocked(entryCount);
    if (status != readSuccess)
        return status;
    disconnectAfterRead();
    // Set only here, after every read has succeeded.
    recordsCurrent = true;
    return readSuccess;
}

ReadInfoStatus CardManager::loadDataStore(std::int32_t& entryCount)
{
    const auto lock = lockCard();
    return loadDataStoreLocked(entryCount);
}

ReadInfoStatus CardManager::loadDataStoreLocked(std::int32_t& entryCount)
{
    // Zero on every failure; the count is written only at the end.
    entryCount = 0;
    ReadInfoStatus status = openRecordsDirectory();
    if (status != readSuccess)
        return status;
    std::string directory;
    status = selectAndReadFile(dataStoreDirectoryFileId, dataStoreDirectoryAreaSize, directory);
    if (status != readSuccess)
        return status;

    // The directory file lives in the records directory and the files it names in the data-store
    // directory, so this select must follow the read.
    if (!selectDirectory(dataStoreDirectoryId))
        return readCardFailure;
    // Cleared before the loop, so a failed file read leaves only the entries read before it; a key
    // listed twice keeps its last file and is counted once.
    dataStore.clear();
    for (const DataStoreEntry& entry : parseDataStoreDirectory(directory))
    {
        std::string bytes;
        status = selectAndReadFile(entry.fileId, dataStoreFileAreaSize, bytes);
        if (status != readSuccess)
            return status;
        dataStore[entry.key] = bytes;
    }
    entryCount = static_cast<std::int32_t>(dataStore.size());
    disconnectAfterRead();
    return readSuccess;
}

ReadInfoStatus CardManager::readNationalIdentityFile(std::uint16_t fileId, bool required, std::string& field)
{
    std::uint32_t fileSize = 0;
    if (!selectCardFile(card, fileId, &fileSize))
        return required ? readDataMissing : readSuccess;
    if (!required && fileSize == 0)
        return readSuccess;
    std::string bytes;
    const ReadInfoStatus status = readSelectedFile(fileSize, nationalIdentityAreaSize, bytes);
    if (status != readSuccess)
        return status;
    // Each card character takes two bytes, so an odd trailing byte is dropped: 7 bytes give 3
    // characters and at most 6 bytes of UTF-8.
    const std::size_t units = bytes.size() / 2;
    std::vector<std::uint8_t> text(2 * units);
    std::size_t length = 0;
    cardTextToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), units, text.data(), length);
    field.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    return readSuccess;
}

ReadInfoStatus CardManager::readUnregisteredInfo()
{
    const auto lock = lockCard();
    // Success here never sets recordsCurrent; only a full readRegisteredInfo does.
    recordsCurrent = false;
    // Always reconnects, whatever the holder's verification state, then selects 3F00.
    if (da3Zaro_Disconnect(card, DA3ZARO_LEAVE_CARD) != DA3ZARO_OK ||
        da3Zaro_Connect(card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1) != DA3ZARO_OK ||
        !selectCardFile(card, masterFileId))
        return readCardNotReady;
    if (!selectCardFile(card, nationalIdentityDirectoryId))
        return readDataMissing;

    for (const NationalIdentityFile& file : requiredIdentityFiles)
    {
        const ReadInfoStatus status = readNationalIdentityFile(file.fileId, true, holderInfo.*file.field);
        if (status != readSuccess)
            return status;
    }
    for (const NationalIdentityFile& file : optionalIdentityFiles)
    {
        const ReadInfoStatus status = readNationalIdentityFile(file.fileId, false, holderInfo.*file.field);
        if (status != readSuccess)
            return status;
    }

    const auto area = responseArea(productionDataAreaSize);
    std::uint32_t length = productionDataAreaSize;
    const std::int32_t answer = transmitApdu(card, area.get(), length, productionDataCommand);
    // A negative answer is a kit failure (readDriverError); any answer other than apduAnsweredOk
    // is the card refusing (readCardFailure).
    if (answer < 0)
        return readDriverError;
    if (answer != apduAnsweredOk)
        return readCardFailure;
    const std::string serial =
        serialNumberFromProductionData(std::string(reinterpret_cast<const char*>(area.get()), length));
    if (serial.empty())
        return readDriverError;

    // Fields this card does not hold get fixed values, and the validity runs one year from today's
    // date.
    basicInfo.SERIAL_NUMBER = serial;
    basicInfo.VERSION = "1.0";
    basicInfo.PREFIX = "FEA0:0000";
    holderInfo.IDENTIFICATION_QUALIFIER = "NATIONAL ID";
    kvutils::GeoDateTime today;
    today.setNow();
    holderInfo.DATE_CREATED = today.formatCompact();
    holderInfo.VALID_UNTIL = compactDateOneYearOn(today);

    da3Zaro_Disconnect(card, DA3ZARO_LEAVE_CARD);
    return readSuccess;
}

std::string CardManager::getUserId() const
{
    const auto lock = lockCard();
    // When testUserIdFlag accepts OWNER_ID it is returned alone; otherwise PREFIX "P" and OWNER_ID
    // "42" give "P~42".
    if (kvutils::testUserIdFlag(basicInfo.OWNER_ID))
        return basicInfo.OWNER_ID;
    return basicInfo.PREFIX + "~" + basicInfo.OWNER_ID;
}

std::string CardManager::getBanner() const
{
    const auto lock = lockCard();
    const std::string prefix = kvutils::hexDecode(basicInfo.PREFIX);
    std::uint64_t px = 0;
    // Takes up to the first four decoded prefix bytes, big-endian: bytes 12 34 56 78 9A give
    // 0x12345678, and the fifth is ignored.
    for (std::size_t index = 0; index < prefix.size() && index < prefixBytes; ++index)
        px = (px << 8) | static_cast<unsigned char>(prefix[index]);
    const std::uint64_t cc =
        parseCardDecimal(holderInfo.NUMERIC_COUNTRY_CODE, std::numeric_limits<std::uint64_t>::max());
    const std::uint64_t userId = kvutils::parseUserId(basicInfo.OWNER_ID);
    // Bounded to 32 bits so the cast in pack keeps every digit; the country code may use the full
    // 64 bits.
    const std::uint64_t cp = parseCardDecimal(holderInfo.CP, std::numeric_limits<std::uint32_t>::max());
    kvutils::Banner banner;
    banner.pack(px, cc, userId, static_cast<std::uint32_t>(cp));
    return banner.toBytes();
}
} // namespace kvcard
