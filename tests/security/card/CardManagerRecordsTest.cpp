// The card manager's reads of the identity records, the national-identity
// files and the data store, over a card made by the image maker.
#include "CardTestBed.h"

#include "model/base/Banner.h"
#include "model/base/GeoDateTime.h"
#include "security/card/CardApdu.h"
#include "security/card/CardRecordText.h"

#include <functional>
#include <stdexcept>

using namespace cardtests;
using kvcardkit::CardImage;

namespace
{
// The directory path, below the master file, into which the tests put data-store files with
// putFile.
const std::vector<std::uint16_t> dataStoreFiles = { 0x00BA };

// Goes through kvutils::Banner so the manager's banner is compared as the same formatted text the
// image maker reports in bannerText; getBanner throws when the record numbers do not parse.
std::string bannerText(const kvcard::CardManager& cardManager)
{
    kvutils::Banner banner;
    banner.assign(cardManager.getBanner());
    return kvutils::formatBanner(banner);
}

// Big-endian: the high byte comes first, so 0x0B01 gives the bytes 0B 01.
std::string word(std::uint16_t value)
{
    return std::string { static_cast<char>(value >> 8), static_cast<char>(value & 0xFF) };
}

// One five-byte directory entry: the key's low three bytes, big-endian, then the file id;
// directoryEntry(0xABCDEF, 0x0B02) gives AB CD EF 0B 02.
std::string directoryEntry(std::uint32_t key, std::uint16_t fileId)
{
    return std::string { static_cast<char>(key >> 16), static_cast<char>((key >> 8) & 0xFF),
                         static_cast<char>(key & 0xFF) } +
           word(fileId);
}

/** A case of a table: a standard card changed so, and the status its read gives. */
struct ChangedCard
{
    // Shown by SCOPED_TRACE so a failing case names itself.
    const char* name;
    // Applied to a freshly made standard image before it is inserted.
    std::function<void(CardImage&)> change;
    // The status the case's read must return.
    kvcard::ReadInfoStatus expected;
};

class CardManagerRecords : public EmulatedCardTest
{
protected:
    /** A fresh start, then a manager probed on a standard card changed by the case. */
    kvcard::CardManager& probedAfresh(const ChangedCard& changed)
    {
        startAfresh();
        CardImage image = makeCard().image;
        // The change is applied before probing, so the manager only ever sees the changed card.
        changed.change(image);
        return probed(image);
    }
};

// Every optional holder field is set so that each key of the holder record is checked.
TEST_F(CardManagerRecords, RegisteredRecordsEqualWhatTheImageMakerWrote)
{
    kvcardkit::HolderDetails holder = sampleHolder();
    holder.secondName = "Marie";
    holder.thirdName = "Zo\xC3\xAB";
    holder.surnameExtension = "de la Tour";
    holder.suffix = "Jr";
    holder.alias = "L\xC3\xA9na";
    holder.mn = "42";
    holder.identificationNumber = "FR-000123";
    holder.identificationQualifier = "PASSPORT";
    const kvcardkit::MadeCard made = makeCard(holder);
    kvcard::CardManager& cardManager = probed(made.image);

    ASSERT_EQ(cardManager.readRegisteredInfo(), kvcard::readSuccess);
    // Records count as current only after a registered read that succeeds; the failure table below
    // expects false.
    EXPECT_TRUE(cardManager.recordsAreCurrent());

    const kvcard::CardBasicInfo& basic = cardManager.basicInfo;
    EXPECT_EQ(basic.VERSION, "1.0");
    EXPECT_EQ(basic.PREFIX, "FEA0:0000");
    EXPECT_EQ(basic.SERIAL_NUMBER, made.serialNumber);
    // Comes from sampleHolder's created date, as do the holder's DATE_CREATED and VALID_UNTIL.
    EXPECT_EQ(basic.DATE_CREATED, "20240229");
    EXPECT_EQ(basic.OWNER_ID, "12.3.4.5.6");

    const kvcard::CardHolderInfo& info = cardManager.holderInfo;
    EXPECT_EQ(info.CIVILITY, "Mme");
    EXPECT_EQ(info.FIRST_NAME, "H\xC3\xA9l\xC3\xA8ne");
    EXPECT_EQ(info.SECOND_NAME, "Marie");
    EXPECT_EQ(info.THIRD_NAME, "Zo\xC3\xAB");
    EXPECT_EQ(info.SURNAME, "Dupr\xC3\xA9");
    EXPECT_EQ(info.SURNAME_EXTENSION, "de la Tour");
    EXPECT_EQ(info.SUFFIX, "Jr");
    EXPECT_EQ(info.ALIAS, "L\xC3\xA9na");
    // sampleHolder gives the country code as the number 250 and cp as 291; both come back as
    // decimal text.
    EXPECT_EQ(info.NUMERIC_COUNTRY_CODE, "250");
    EXPECT_EQ(info.IDENTIFICATION_NUMBER, "FR-000123");
    EXPECT_EQ(info.IDENTIFICATION_QUALIFIER, "PASSPORT");
    EXPECT_EQ(info.DATE_CREATED, "20240229");
    EXPECT_EQ(info.VALID_UNTIL, "20250229"); // 29 February stays 29 February
    EXPECT_EQ(info.MN, "42");
    EXPECT_EQ(info.CP, "291");

    EXPECT_EQ(cardManager.getUserId(), made.cardUserId);
    EXPECT_EQ(bannerText(cardManager), made.bannerText);
    // The standard card's data store has one entry, under key 0, holding the group certificate's
    // DER.
    ASSERT_EQ(cardManager.dataStore.size(), 1u);
    EXPECT_EQ(cardManager.dataStore.at(0), sampleGroup().certificateDer());
}

TEST_F(CardManagerRecords, UserIdOfAQualifiedOwnerCarriesThePrefix)
{
    kvcardkit::HolderDetails holder = sampleHolder();
    holder.userId = "4.3.4.5.6";
    holder.prefix = "FEA0:0001";
    const kvcardkit::MadeCard made = makeCard(holder);
    kvcard::CardManager& cardManager = probed(made.image);
    ASSERT_EQ(cardManager.readRegisteredInfo(), kvcard::readSuccess);
    // The user id is the prefix, a '~', then the owner id.
    EXPECT_EQ(cardManager.getUserId(), "FEA0:0001~4.3.4.5.6");
    EXPECT_EQ(cardManager.getUserId(), made.cardUserId);
    EXPECT_EQ(bannerText(cardManager), made.bannerText);
}

// The manager is built without a probe and its records are set by hand, so only getBanner's number
// parsing is exercised.
TEST_F(CardManagerRecords, BannerRefusesRecordsWithoutNumbers)
{
    insertIntoNewReader(makeCard().image);
    manager = std::make_shared<kvcard::CardManager>();
    manager->basicInfo.PREFIX = "FEA0:0000";
    manager->basicInfo.OWNER_ID = "12.3.4.5.6";
    manager->holderInfo.NUMERIC_COUNTRY_CODE = "250";
    manager->holderInfo.CP = "";
    // An empty CP is rejected as invalid, not read as zero.
    EXPECT_THROW(manager->getBanner(), std::invalid_argument);
    manager->holderInfo.CP = "16777216x";
    EXPECT_THROW(manager->getBanner(), std::invalid_argument);
    manager->holderInfo.CP = "4294967296";
    // 4294967296 is one more than UINT32_MAX, so it is out of range rather than invalid.
    EXPECT_THROW(manager->getBanner(), std::out_of_range);
    manager->holderInfo.CP = "291";
    manager->holderInfo.NUMERIC_COUNTRY_CODE = "FR";
    // A country code that is not decimal digits is rejected just like a bad CP.
    EXPECT_THROW(manager->getBanner(), std::invalid_argument);
}

TEST_F(CardManagerRecords, DataStoreDirectoryVariants)
{
    struct Case
    {
        const char* name;
        std::string directory;
        std::map<std::uint32_t, std::string> expected;
    };
    // The directory is replaced for each case while the three data-store files stay the same, so
    // each expected map follows from the directory alone.
    const std::vector<Case> cases = {
        { "empty directory", "", {} },
        { "duplicate key keeps the later file",
          directoryEntry(5, 0x0B01) + directoryEntry(7, 0x0B02) + directoryEntry(5, 0x0B03),
          { { 5, "third" }, { 7, "second" } } },
        { "partial last entry ignored", directoryEntry(0xABCDEF, 0x0B02) + "\x00\x00", { { 0xABCDEF, "second" } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        startAfresh();
        CardImage image = makeCard().image;
        image.putFile(dataStoreFiles, 0x0B01, "first");
        image.putFile(dataStoreFiles, 0x0B02, "second");
        image.putFile(dataStoreFiles, 0x0B03, "third");
        image.putFile(recordsDirectory, 0x00A1, c.directory);
        kvcard::CardManager& cardManager = probed(image);
        // A key absent from every expected map: it must be gone after loading, so loadDataStore
        // clears the map before filling it.
        cardManager.dataStore[99] = "stale";
        // Starts at -1 so the test can tell that loadDataStore set the count.
        std::int32_t count = -1;
        EXPECT_EQ(cardManager.loadDataStore(count), kvcard::readSuccess);
        // The count is the size of the map and not the number of entries: the duplicate case has
        // three entries but a count of 2.
        EXPECT_EQ(count, static_cast<std::int32_t>(c.expected.size()));
        EXPECT_EQ(cardManager.dataStore, c.expected);
    }
}

TEST_F(CardManagerRecords, ReadFailuresGiveTheirCodes)
{
    // Each case damages one file of a standard card; a missing file gives readDataMissing and a
    // file too large for its read area gives readDriverError.
    const std::vector<ChangedCard> cases = {
        { "card record missing", [](CardImage& image) { removeFile(image, recordsDirectory, 0x00C1); },
          kvcard::readDataMissing },
        { "holder record missing", [](CardImage& image) { removeFile(image, recordsDirectory, 0x1D00); },
          kvcard::readDataMissing },
        { "holder record larger than its area",
          [](CardImage& image) { image.putFile(recordsDirectory, 0x1D00, std::string(5001, 'x')); },
          kvcard::readDriverError },
        { "data-store directory missing", [](CardImage& image) { removeFile(image, recordsDirectory, 0x00A1); },
          kvcard::readDataMissing },
        { "data-store directory larger than its area",
          [](CardImage& image) { image.putFile(recordsDirectory, 0x00A1, std::string(10005, '\0')); },
          kvcard::readDriverError },
        { "data-store file larger than its area",
          [](CardImage& image) { image.putFile(dataStoreFiles, 0x0B00, std::string(2001, 'c')); },
          kvcard::readDriverError },
        { "data-store entry without its file",
          [](CardImage& image)
          { image.putFile(recordsDirectory, 0x00A1, directoryEntry(0, 0x0B00) + directoryEntry(1, 0x0BFF)); },
          kvcard::readDataMissing },
    };
    for (const ChangedCard& c : cases)
    {
        SCOPED_TRACE(c.name);
        kvcard::CardManager& cardManager = probedAfresh(c);
        EXPECT_EQ(cardManager.readRegisteredInfo(), c.expected);
        // No failure leaves the records marked current.
        EXPECT_FALSE(cardManager.recordsAreCurrent());
    }
}

TEST_F(CardManagerRecords, FailedDataStoreReadKeepsTheEntriesReadBeforeIt)
{
    CardImage image = makeCard().image;
    // Key 0 names the standard card's file 0x0B00, which exists; key 1 names 0x0BFF, which does
    // not, so the load fails on the second entry.
    image.putFile(recordsDirectory, 0x00A1, directoryEntry(0, 0x0B00) + directoryEntry(1, 0x0BFF));
    kvcard::CardManager& cardManager = probed(image);
    std::int32_t count = -1;
    EXPECT_EQ(cardManager.loadDataStore(count), kvcard::readDataMissing);
    // The count is 0 on failure, even though the map still holds the entry read before the missing
    // file.
    EXPECT_EQ(count, 0);
    ASSERT_EQ(cardManager.dataStore.size(), 1u);
    EXPECT_EQ(cardManager.dataStore.at(0), sampleGroup().certificateDer());
}

TEST_F(CardManagerRecords, NationalIdentityReadFillsTheRecordsFromTheIdentityFiles)
{
    kvcardkit::HolderDetails holder = sampleHolder();
    holder.alias = "L\xC3\xA9na";
    holder.notify1 = "note one";
    holder.notify3 = "note three";
    kvcardkit::CardOptions options;
    options.chipSerial = "8A0B0C0D";
    const kvcardkit::MadeCard made = makeCard(holder, options);
    kvcard::CardManager& cardManager = probed(made.image);
    // The card carries no second notification text, so this value must survive the read.
    cardManager.holderInfo.NOTIFY2 = "kept";

    // The read sets DATE_CREATED from the clock; the times taken before and after bound it.
    kvutils::GeoDateTime before;
    before.setNow();
    ASSERT_EQ(cardManager.readUnregisteredInfo(), kvcard::readSuccess);
    kvutils::GeoDateTime after;
    after.setNow();

    const kvcard::CardHolderInfo& info = cardManager.holderInfo;
    EXPECT_EQ(info.FIRST_NAME, "H\xC3\xA9l\xC3\xA8ne");
    EXPECT_EQ(info.SURNAME, "Dupr\xC3\xA9");
    EXPECT_EQ(info.CIVILITY, "Mme");
    EXPECT_EQ(info.ALIAS, "L\xC3\xA9na");
    EXPECT_EQ(info.NUMERIC_COUNTRY_CODE, "250");
    // The qualifier is set by the national-identity read, not taken from the holder details.
    EXPECT_EQ(info.IDENTIFICATION_QUALIFIER, "NATIONAL ID");
    EXPECT_EQ(info.NOTIFY1, "note one");
    EXPECT_EQ(info.NOTIFY2, "kept");
    EXPECT_EQ(info.NOTIFY3, "note three");
    EXPECT_EQ(cardManager.basicInfo.SERIAL_NUMBER, made.serialNumber);
    // The serial's first 15 characters are three four-character groups and their dashes, as in
    // KVC7-1213-1011-; the chip serial follows.
    EXPECT_EQ(cardManager.basicInfo.SERIAL_NUMBER.substr(15), "8A0B0C0D");
    EXPECT_EQ(cardManager.basicInfo.VERSION, "1.0");
    EXPECT_EQ(cardManager.basicInfo.PREFIX, "FEA0:0000");
    // Today, unless midnight passed during the read.
    EXPECT_TRUE(info.DATE_CREATED == before.formatCompact() || info.DATE_CREATED == after.formatCompact());
    EXPECT_EQ(info.VALID_UNTIL,
              kvcard::compactDateOneYearOn(info.DATE_CREATED == before.formatCompact() ? before : after));
    // An unregistered read never marks the records current.
    EXPECT_FALSE(cardManager.recordsAreCurrent());
}

TEST_F(CardManagerRecords, NationalIdentityReadFailures)
{
    // The identity files sit in directory 0x01D3: the first name (0xFF01) is required, while
    // 0xFF0C may be empty but not too large.
    const std::vector<ChangedCard> cases = {
        { "required first name missing", [](CardImage& image) { removeFile(image, { 0x01D3 }, 0xFF01); },
          kvcard::readDataMissing },
        { "identity file larger than its area",
          [](CardImage& image) { image.putFile({ 0x01D3 }, 0xFF02, std::string(1001, 'A')); },
          kvcard::readDriverError },
        { "optional file larger than its area",
          [](CardImage& image) { image.putFile({ 0x01D3 }, 0xFF0C, std::string(1002, 'A')); },
          kvcard::readDriverError },
        { "optional file empty is passed over", [](CardImage& image) { image.putFile({ 0x01D3 }, 0xFF0C, ""); },
          kvcard::readSuccess },
    };
    for (const ChangedCard& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probedAfresh(c).readUnregisteredInfo(), c.expected);
    }
}

TEST_F(CardManagerRecords, ReadsWhileVerifiedKeepTheConnectionAndTheVerification)
{
    insertIntoNewReader(makeCard().image);
    manager = readyManager();
    // The holder was verified by readyManager before these reads.
    ASSERT_EQ(manager->readRegisteredInfo(), kvcard::readSuccess);
    std::string pem;
    ASSERT_EQ(manager->readPublicKeyPem(pem), kvcard::readSuccess);

    // The lock is held while the test sends a command over the manager's card handle directly.
    const auto lock = manager->lockCard();
    std::uint8_t area[16];
    std::uint32_t length = sizeof area;
    // A result of 0 shows the connection, and with it the verification, survived both reads.
    EXPECT_EQ(kvcard::transmitApdu(manager->card, area, length, kvcard::verifyStatusCommand), 0);
}

TEST_F(CardManagerRecords, ReadsWhileUnverifiedLeaveTheCardDisconnected)
{
    kvcard::CardManager& cardManager = probed(makeCard().image);
    ASSERT_EQ(cardManager.readRegisteredInfo(), kvcard::readSuccess);
    const auto lock = cardManager.lockCard();
    std::uint8_t area[16];
    std::uint32_t length = sizeof area;
    // Without verification the reads disconnect, so sending a command fails.
    EXPECT_EQ(kvcard::transmitApdu(cardManager.card, area, length, kvcard::verifyStatusCommand),
              kvcard::apduKitFailure);
}

} // namespace
