// The card manager's probe, release and raw commands over emulated readers.
#include "CardTestBed.h"

#include "model/base/keException.h"
#include "security/card/CardApdu.h"

#include <functional>

using namespace cardtests;
using kvcardkit::CardImage;

namespace
{
// Replaces the contents of file 0x00C0 in the records directory of the standard card with the
// given bytes.
CardImage withRegistrationFile(const std::string& bytes)
{
    CardImage image = makeCard().image;
    image.putFile(recordsDirectory, 0x00C0, bytes);
    return image;
}

CardImage ofAnotherModel()
{
    CardImage image = makeCard().image;
    // Model 2 is refused by the probe as another card model.
    image.model = 2;
    return image;
}

CardImage withTries(int tries)
{
    CardImage image = makeCard().image;
    // Sets how many tries the card reports as left; 0 still gives a valid card in the probe table.
    image.tryCounter = tries;
    return image;
}

// expected is what probe returns; cardStatusAfter is the numeric cardStatus the manager keeps
// afterwards: 0 when no card is accepted, 33 for not enrolled or corrupted, 34 for initialised and
// 40 for valid.
struct ProbeCase
{
    const char* name;
    std::function<void()> setUp;
    kvcard::CardStatus expected;
    std::int32_t cardStatusAfter;
};

class CardManagerProbe : public EmulatedCardTest
{
};

TEST_F(CardManagerProbe, ProbeTableOverEmulatedSetUps)
{
    // Adds a reader of the given model, 1 unless stated, and returns its handle for insertCard.
    const auto reader = [](const char* name, std::int32_t model = 1) { return readers().addReader(name, model); };
    const std::vector<ProbeCase> cases = {
        { "no reader", [] {}, kvcard::cardNoReader, 0 },
        { "one reader of another make", [&] { reader("ACME SmartReader 1"); }, kvcard::cardWrongReader, 0 },
        { "two readers, neither proper",
          [&]
          {
              reader("ACME SmartReader 1");
              reader("ACME SmartReader 2");
          },
          kvcard::cardWrongReaderTypes, 0 },
        { "proper name, wrong reader model", [&] { reader(properReaderName, 2); }, kvcard::cardWrongReader, 0 },
        { "proper reader name must match whole", [&] { reader("Generic id3 Semiconductors BIOTHENTIC"); },
          kvcard::cardWrongReader, 0 },
        { "proper readers, no card", [&] { reader(properReaderName); }, kvcard::cardNoCard, 0 },
        { "proper reader, card of another model", [&] { insertIntoNewReader(ofAnotherModel()); }, kvcard::cardWrongCard,
          0 },
        { "card of the supported model only in a reader of another make",
          [&] { readers().insertCard(reader("ACME SmartReader 1"), makeCard().image); }, kvcard::cardWrongReader, 0 },
        { "registration file of 50 bytes", [&] { insertIntoNewReader(withRegistrationFile(std::string(50, 'R'))); },
          kvcard::cardInitialised, 34 },
        { "registration file of 51 bytes", [&] { insertIntoNewReader(withRegistrationFile(std::string(51, 'R'))); },
          kvcard::cardValid, 40 },
        { "registration file of 60 bytes, the last 10 zero",
          [&] { insertIntoNewReader(withRegistrationFile(std::string(50, 'R') + std::string(10, '\0'))); },
          kvcard::cardInitialised, 34 },
        { "registration file of zeros only", [&] { insertIntoNewReader(withRegistrationFile(std::string(80, '\0'))); },
          kvcard::cardInitialised, 34 },
        { "no registration file, no key",
          [&]
          {
              // Without the registration file, a card with no keys is not enrolled, while one that
              // still has key 1 is corrupted; both leave cardStatus at 33.
              CardImage image = makeCard().image;
              removeFile(image, recordsDirectory, 0x00C0);
              image.keys.clear();
              insertIntoNewReader(image);
          },
          kvcard::cardNotEnrolled, 33 },
        { "no registration file but key 1",
          [&]
          {
              CardImage image = makeCard().image;
              removeFile(image, recordsDirectory, 0x00C0);
              insertIntoNewReader(image);
          },
          kvcard::cardCorrupted, 33 },
        { "no national-identity directory",
          [&]
          {
              CardImage image = makeCard().image;
              removeFile(image, {}, 0x01D3);
              insertIntoNewReader(image);
          },
          kvcard::cardEmpty, 0 },
        { "no data-store directory",
          [&]
          {
              CardImage image = makeCard().image;
              removeFile(image, {}, 0x00BA);
              insertIntoNewReader(image);
          },
          kvcard::cardEmpty, 0 },
        { "holder blocked", [&] { insertIntoNewReader(withTries(0)); }, kvcard::cardValid, 40 },
    };
    // Each case clears the readers and starts a new manager preset to holderVerified; every probe
    // must reset it to holderNotVerified, whatever its result.
    for (const ProbeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        readers().clear();
        c.setUp();
        kvcard::CardManager cardManager;
        cardManager.identificationState = kvcard::holderVerified;
        EXPECT_EQ(cardManager.probe(), c.expected);
        EXPECT_EQ(cardManager.cardStatus, c.cardStatusAfter);
        EXPECT_EQ(cardManager.identificationState, kvcard::holderNotVerified);
    }
}

TEST_F(CardManagerProbe, TriesLeftComeFromTheVerificationStatus)
{
    // triesLeft starts at 99 so the test proves the probe overwrites it with the card's count,
    // including 0, under a limit of 15.
    for (const int tries : { 0, 1, 3, 15 })
    {
        SCOPED_TRACE(tries);
        readers().clear();
        CardImage image = withTries(tries);
        image.tryLimit = 15;
        insertIntoNewReader(image);
        kvcard::CardManager cardManager;
        cardManager.triesLeft = 99;
        EXPECT_EQ(cardManager.probe(), kvcard::cardValid);
        EXPECT_EQ(cardManager.triesLeft, tries);
    }
}

TEST_F(CardManagerProbe, SecondProperReaderIsChosenForTheSupportedCard)
{
    // Both readers carry proper names, but the first holds a card of another model; the probe must
    // pass over it and choose the second.
    const std::uint64_t first = readers().addReader("id3 Semiconductors BIOTHENTIC Emulated 00 01", 1);
    readers().insertCard(first, ofAnotherModel());
    const std::uint64_t second = readers().addReader("id3 Semiconductors BIOTHENTIC Emulated 00 02", 1);
    readers().insertCard(second, makeCard().image);

    manager = std::make_shared<kvcard::CardManager>();
    EXPECT_EQ(manager->probe(), kvcard::cardValid);
    EXPECT_EQ(chosenReaderName(*manager), "id3 Semiconductors BIOTHENTIC Emulated 00 02");
    EXPECT_NE(manager->card, nullptr);
}

TEST_F(CardManagerProbe, ValidProbeLeavesNoVerificationBehind)
{
    insertIntoNewReader(makeCard().image);
    manager = std::make_shared<kvcard::CardManager>();
    ASSERT_EQ(manager->probe(), kvcard::cardValid);
    // The holder is verified before the second probe to show that the probe resets the card.
    verifyHolder(*manager);

    // A new probe resets the card: the verification made above is gone.
    EXPECT_EQ(manager->probe(), kvcard::cardValid);
    EXPECT_EQ(manager->identificationState, kvcard::holderNotVerified);
    std::uint8_t area[16];
    std::uint32_t length = sizeof area;
    // The card lock is held for the rest of the test, covering the connect and the status command.
    const auto lock = manager->lockCard();
    ASSERT_EQ(da3Zaro_Connect(manager->card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1), DA3ZARO_OK);
    // Masking with 0xFFF0 ignores the low four bits, so any answer from 0x63C0 to 0x63CF passes.
    EXPECT_EQ(kvcard::transmitApdu(manager->card, area, length, kvcard::verifyStatusCommand) & 0xFFF0, 0x63C0);
}

TEST_F(CardManagerProbe, ReleaseEndsTheVerificationOnTheCard)
{
    insertIntoNewReader(makeCard().image);
    manager = readyManager();
    // releaseCard returns 10 both here and when there is no card at all.
    EXPECT_EQ(manager->releaseCard(), 10);
    EXPECT_EQ(manager->identificationState, kvcard::holderNotVerified);

    const auto lock = manager->lockCard();
    ASSERT_EQ(da3Zaro_Connect(manager->card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1), DA3ZARO_OK);
    std::uint8_t area[16];
    std::uint32_t length = sizeof area;
    // Any nonzero answer counts: after release the verify status command must not report success.
    EXPECT_NE(kvcard::transmitApdu(manager->card, area, length, kvcard::verifyStatusCommand), 0);
}

TEST_F(CardManagerProbe, ReleaseWithoutACardIsHarmless)
{
    manager = std::make_shared<kvcard::CardManager>();
    EXPECT_EQ(manager->probe(), kvcard::cardNoReader);
    EXPECT_EQ(manager->releaseCard(), 10);
}

TEST_F(CardManagerProbe, TransmitAnswersAndLastResponseTexts)
{
    const kvcardkit::MadeCard made = makeCard();
    insertIntoNewReader(made.image);
    manager = std::make_shared<kvcard::CardManager>();
    ASSERT_EQ(manager->probe(), kvcard::cardValid);
    const auto lock = manager->lockCard();
    ASSERT_EQ(da3Zaro_Connect(manager->card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1), DA3ZARO_OK);

    std::uint8_t area[100];
    // length is in and out: it carries the buffer capacity into transmitApdu and the answer length
    // back, so it is set again before each call.
    std::uint32_t length = sizeof area;
    ASSERT_EQ(kvcard::transmitApdu(manager->card, area, length, kvcard::productionDataCommand), 0);
    // The 45-byte answer has 3 leading bytes before the 42 bytes of production life-cycle data.
    ASSERT_EQ(length, 45u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(area) + 3, 42), made.image.productionLifeCycleData);
    EXPECT_EQ(manager->getLastResponseText(), "card last response [9000]");

    // A capacity one byte short of the 45-byte answer gives apduResponseTooLong, not a cut answer.
    length = 44;
    EXPECT_EQ(kvcard::transmitApdu(manager->card, area, length, kvcard::productionDataCommand),
              kvcard::apduResponseTooLong);

    // GET DATA of a tag the card does not know.
    length = sizeof area;
    const kvcard::ApduCommand unknownTag { 0x00, 0xCA, 0x01, 0x09, 0x00 };
    // A card status word other than 9000 comes back as the return value and is kept as the last
    // response text, four uppercase hex digits.
    EXPECT_EQ(kvcard::transmitApdu(manager->card, area, length, unknownTag), 0x6A88);
    EXPECT_EQ(manager->getLastResponseText(), "card last response [6A88]");

    // SELECT of a file the card lacks.
    std::uint32_t size = 0;
    EXPECT_NE(da3Zaro_SelectFile(manager->card, 0x4242, &size), DA3ZARO_OK);
    EXPECT_EQ(manager->getLastResponseText(), "card last response [6A82]");
}

TEST_F(CardManagerProbe, LastResponseTextNamesKitFailures)
{
    const std::uint64_t reader = insertIntoNewReader(makeCard().image);
    manager = std::make_shared<kvcard::CardManager>();
    ASSERT_EQ(manager->probe(), kvcard::cardValid);
    readers().removeCard(reader);
    std::uint8_t area[16];
    std::uint32_t length = sizeof area;
    // With the card removed the kit call itself fails, so transmitApdu returns apduKitFailure and
    // the text shows the kit's code in decimal.
    EXPECT_EQ(kvcard::transmitApdu(manager->card, area, length, kvcard::verifyStatusCommand), kvcard::apduKitFailure);
    EXPECT_EQ(manager->getLastResponseText(), "SDK response [" + std::to_string(DA3ZARO_E_NO_CARD) + "]");
}

TEST_F(CardManagerProbe, StartFailuresRaiseTheirCodes)
{
    struct Case
    {
        std::int32_t kitResult;
        int code;
        const char* message;
    };
    const Case cases[] = {
        { DA3ZARO_E_NO_SERVICE, 402, "kvdoc::keSmartCardError[402]: a Card driver software library is missing\n" },
        { DA3ZARO_E_GENERAL, 401, "kvdoc::keSmartCardError[401]: Card Manager failed to initialize\n" },
    };
    for (const Case& c : cases)
    {
        // The emulated kit start fails with this result, so building a CardManager must throw; the
        // shared kit manager stays null.
        readers().setStartResult(c.kitResult);
        try
        {
            kvcard::CardManager failing;
            ADD_FAILURE() << "no exception for " << c.kitResult;
        }
        catch (const kvdoc::keSmartCardError& e)
        {
            EXPECT_EQ(e.getCode(), c.code);
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(kvcard::kitManager.load(), nullptr);
        // The start result is reset so the next case and later tests start the kit normally.
        readers().setStartResult(0);
    }
}

TEST_F(CardManagerProbe, ReinitializeKeepsRecordsAndTriesButForgetsTheCard)
{
    insertIntoNewReader(makeCard().image);
    manager = std::make_shared<kvcard::CardManager>();
    ASSERT_EQ(manager->probe(), kvcard::cardValid);
    ASSERT_EQ(manager->readRegisteredInfo(), kvcard::readSuccess);
    const std::string surname = manager->holderInfo.SURNAME;
    const std::int32_t tries = manager->triesLeft;

    // reinitialize restarts the kit and forgets the status, reader and card, but keeps the holder
    // records and triesLeft while marking the records as not current.
    manager->reinitialize();
    EXPECT_EQ(manager->cardStatus, 0);
    EXPECT_EQ(manager->reader, nullptr);
    EXPECT_EQ(manager->card, nullptr);
    EXPECT_EQ(manager->holderInfo.SURNAME, surname);
    EXPECT_EQ(manager->triesLeft, tries);
    EXPECT_FALSE(manager->recordsAreCurrent());

    readers().setStartResult(DA3ZARO_E_NO_SERVICE);
    // A failing restart throws and still leaves the kept holder records untouched.
    EXPECT_THROW(manager->reinitialize(), kvdoc::keSmartCardError);
    readers().setStartResult(0);
    EXPECT_EQ(manager->holderInfo.SURNAME, surname);
}

TEST_F(CardManagerProbe, RemovalCallbacksOnlyMarkTheCardUnknown)
{
    insertIntoNewReader(makeCard().image);
    manager = readyManager();
    const da3ZaroManager kit = kvcard::kitManager;
    // The removal callbacks are static and get the manager as a context pointer; onCardRemoved
    // only marks the card unknown and unverified.
    kvcard::CardManager::onCardRemoved("any reader", manager.get());
    EXPECT_EQ(manager->cardStatus, 0);
    EXPECT_EQ(manager->identificationState, kvcard::holderNotVerified);
    EXPECT_FALSE(manager->recordsAreCurrent());
    EXPECT_EQ(kvcard::kitManager.load(), kit); // the kit was not restarted from the callback
    // The reader callback is called with a null context; the test only requires it to return.
    kvcard::CardManager::onReaderRemoved("any reader", nullptr);
}

} // namespace
