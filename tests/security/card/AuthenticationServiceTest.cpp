// The authentication service over the card manager and emulated readers.
#include "CardTestBed.h"

#include "model/base/Banner.h"
#include "model/base/keException.h"
#include "security/card/AuthenticationService.h"
#include "security/crypto/PublicKeyPem.h"
#include "services/values/NaturalPerson.h"

#include <openssl/x509.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace cardtests;
using kvcardkit::CardImage;
using kvinterfaces::IAuthenticationService;

namespace
{
// The display name the service gives for sampleHolder's card: surname, a space, then first name,
// the same order that turns first name Ada and surname Lovelace into "Lovelace Ada" further down.
const std::u16string sampleName = u"Dupr\u00E9 H\u00E9l\u00E8ne";

std::string utf8(const std::u16string& text)
{
    std::string out;
    for (const char16_t unit : text)
        out += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "?";
    return out;
}

// Fixture shared by every test here; manager is the fixture's card manager, which tests read
// directly (cardStatus, card) after driving the service.
class Authentication : public EmulatedCardTest
{
protected:
    /** The service as the factory makes it: owned as the concrete class. */
    std::shared_ptr<IAuthenticationService> newService()
    {
        // The manager is made only when the fixture has none yet, so a test that built its own
        // manager hands that same object to the service and can inspect it afterwards.
        if (!manager)
            manager = std::make_shared<kvcard::CardManager>();
        // The concrete service is returned as the interface, so each test calls only what
        // IAuthenticationService exposes.
        return std::shared_ptr<IAuthenticationService>(std::make_shared<kvservice::AuthenticationService>(manager));
    }

    // Runs call and returns what() of an Exception it throws; an exception of any other type
    // escapes to the test. If nothing is thrown the returned text is "(nothing thrown)", which
    // fails the caller's comparison with the expected message.
    template <typename Exception, typename Call> std::string messageOf(Call call)
    {
        try
        {
            call();
        }
        catch (const Exception& e)
        {
            return e.what();
        }
        return "(nothing thrown)";
    }
};

// For every emulated failure, getCurrentUser must not throw: it returns a user whose name is the
// error code, whose id is "0.0.0.0.0" and whose address is the placeholder banner text.
TEST_F(Authentication, ErrorNamesOfEmulatedSetUps)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        std::u16string expected;
    };
    // Adds a reader of model 1 under a name that is not the proper reader's; one such reader gives
    // ERROR_WRONG_CARD_READER, two give ERROR_WRONG_CARD_READER_TYPES.
    const auto readerOfAnotherMake = [](const char* name) { return readers().addReader(name, 1); };
    // Builds the standard card image and removes one file; an empty directory list means the file
    // sits at the top level of the card.
    const auto cardWithout = [](std::vector<std::uint16_t> directory, std::uint16_t fileId)
    {
        CardImage image = makeCard().image;
        removeFile(image, directory, fileId);
        return image;
    };
    const std::vector<Case> cases = {
        { "no reader", [] {}, u"ERROR_NO_CARD_READER" },
        { "one reader of another make", [&] { readerOfAnotherMake("ACME 1"); }, u"ERROR_WRONG_CARD_READER" },
        { "readers of other makes",
          [&]
          {
              readerOfAnotherMake("ACME 1");
              readerOfAnotherMake("ACME 2");
          },
          u"ERROR_WRONG_CARD_READER_TYPES" },
        { "no card", [] { addProperReader(); }, u"ERROR_NO_CARD_IN_READER" },
        { "card of another model",
          []
          {
              CardImage image = makeCard().image;
              // Any model other than the supported one is refused before the card's files are
              // read.
              image.model = 7;
              insertIntoNewReader(image);
          },
          u"ERROR_WRONG_CARD_IN_READER" },
        { "empty card", [&] { insertIntoNewReader(cardWithout({}, 0x01D3)); }, u"ERROR_EMPTY_CARD_IN_READER" },
        { "corrupted card", [&] { insertIntoNewReader(cardWithout(recordsDirectory, 0x00C0)); },
          u"ERROR_CORRUPTED_CARD_IN_READER" },
        { "card not enrolled",
          []
          {
              kvcardkit::CardOptions options;
              options.registration = kvcardkit::Registration::none;
              insertIntoNewReader(makeCard(sampleHolder(), options).image);
          },
          u"ERROR_NOT_ENROLLED_CARD_IN_READER" },
        { "holder record missing", [&] { insertIntoNewReader(cardWithout(recordsDirectory, 0x1D00)); },
          u"ERROR_CARD_DATA_MISSING" },
        { "holder record too large",
          []
          {
              CardImage image = makeCard().image;
              // An oversized holder record gives a driver error, not ERROR_CARD_DATA_MISSING as an
              // absent record does.
              image.putFile(recordsDirectory, 0x1D00, std::string(6000, 'x'));
              insertIntoNewReader(image);
          },
          u"ERROR_CARD_DRIVER_ERROR" },
        { "holder record without CP",
          []
          {
              CardImage image = makeCard().image;
              // A holder record with N1, S1 and CC entries but no CP entry is reported as missing
              // data, the same as having no record at all.
              image.putFile(recordsDirectory, 0x1D00, "N1=Ada\nS1=Lovelace\nCC=250\n");
              insertIntoNewReader(image);
          },
          u"ERROR_CARD_DATA_MISSING" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset test bed so that readers and cards from the previous case
        // do not change its result.
        startAfresh();
        c.setUp();
        const auto service = newService();
        kvinterfaces::KavroUser user;
        // Failures are reported through the user's name, so getting the user must not throw here.
        ASSERT_NO_THROW(user = service->getCurrentUser());
        EXPECT_EQ(utf8(user.getName()), utf8(c.expected));
        EXPECT_EQ(user.getUserId(), u"0.0.0.0.0");
        EXPECT_EQ(user.getAddress(), kvservice::AuthenticationService::placeholderBannerText);
        // The placeholder banner text is fixed at 22 UTF-16 units whatever the error.
        EXPECT_EQ(std::u16string(kvservice::AuthenticationService::placeholderBannerText).size(), 22u);
    }
}

// An active card shows its alias when one is set and the holder's name otherwise; an initialised
// card always shows the holder's name followed by "/NC", ignoring any alias.
TEST_F(Authentication, DisplayNameWithAliasAndActivation)
{
    struct Case
    {
        const char* name;
        std::string alias;
        kvcardkit::Registration registration;
        std::u16string expected;
    };
    const Case cases[] = {
        { "valid card without alias", "", kvcardkit::Registration::active, sampleName },
        { "valid card with alias", "L\xC3\xA9na", kvcardkit::Registration::active, u"L\u00E9na" },
        { "initialised card", "", kvcardkit::Registration::initialised, sampleName + u"/NC" },
        { "initialised card ignores the alias", "L\xC3\xA9na", kvcardkit::Registration::initialised,
          sampleName + u"/NC" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        startAfresh();
        kvcardkit::HolderDetails holder = sampleHolder();
        holder.alias = c.alias;
        kvcardkit::CardOptions options;
        options.registration = c.registration;
        const kvcardkit::MadeCard made = makeCard(holder, options);
        insertIntoNewReader(made.image);
        const auto service = newService();
        // The self-test result is not checked here; the user is read after it.
        service->selfTest();
        const kvinterfaces::KavroUser user = service->getCurrentUser();
        EXPECT_EQ(user.getName(), c.expected);
        EXPECT_EQ(user.getUserId(), u"12.3.4.5.6");
        // The address is compared in narrowed form against the banner text that makeCard produced
        // for the same card.
        EXPECT_EQ(utf8(user.getAddress()), made.bannerText);
    }
}

// selfTest reports failures as text rather than throwing; the probe, national-identity and records
// steps each have their own wording, and the success text lists the three steps in the order they
// run.
TEST_F(Authentication, SelfTestTexts)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { "no card", [] { addProperReader(); }, "ERROR: SmartCard probe failure, CardStatus code:20" },
        { "no reader", [] {}, "ERROR: SmartCard probe failure, CardStatus code:10" },
        { "initialised card",
          []
          {
              kvcardkit::CardOptions options;
              options.registration = kvcardkit::Registration::initialised;
              insertIntoNewReader(makeCard(sampleHolder(), options).image);
          },
          "ERROR: SmartCard probe failure, CardStatus code:34" },
        { "no national-identity first name",
          []
          {
              CardImage image = makeCard().image;
              removeFile(image, { 0x01D3 }, 0xFF01);
              insertIntoNewReader(image);
          },
          "ERROR: SmartCard read failure, ReadInfoStatus code:3" },
        { "no card record",
          []
          {
              CardImage image = makeCard().image;
              removeFile(image, recordsDirectory, 0x00C1);
              insertIntoNewReader(image);
          },
          "ERROR: SmartCard identity data read failure, ReadInfoStatus code:3" },
        { "valid card", [] { insertIntoNewReader(makeCard().image); },
          "OK: probe(), readUnregisteredInfo(), readRegisteredInfo()" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        startAfresh();
        c.setUp();
        EXPECT_EQ(newService()->selfTest(), c.expected);
    }
}

TEST_F(Authentication, SelfTestReadsTheHolderEvenWhenTheIdentityFilesFail)
{
    // First a card that reads fine, then one whose national-identity files
    // are incomplete: the user must be the second card's holder.
    const std::uint64_t reader = insertIntoNewReader(makeCard().image);
    const auto service = newService();
    ASSERT_EQ(service->selfTest(), "OK: probe(), readUnregisteredInfo(), readRegisteredInfo()");
    ASSERT_EQ(service->getCurrentUser().getName(), sampleName);

    kvcardkit::HolderDetails other = sampleHolder();
    other.firstName = "Ada";
    other.surname = "Lovelace";
    other.userId = "9.9.9.9.9";
    CardImage image = makeCard(other).image;
    removeFile(image, { 0x01D3 }, 0xFF16);
    // The new card goes into the same reader and the service is reused, so anything kept from the
    // first card would show up in the user.
    readers().insertCard(reader, image);

    // The self-test stops at the missing identity file, yet the user must still come from the new
    // card's holder record.
    EXPECT_EQ(service->selfTest(), "ERROR: SmartCard read failure, ReadInfoStatus code:3");
    const kvinterfaces::KavroUser user = service->getCurrentUser();
    EXPECT_EQ(user.getName(), u"Lovelace Ada");
    EXPECT_EQ(user.getUserId(), u"9.9.9.9.9");
}

TEST_F(Authentication, UserIsNeverBuiltFromThePreviousCardsRecords)
{
    const std::uint64_t reader = insertIntoNewReader(makeCard().image);
    const auto service = newService();
    ASSERT_EQ(service->getCurrentUser().getName(), sampleName);

    CardImage broken = makeCard().image;
    // Only the holder record is removed; the rest of the card is valid.
    removeFile(broken, recordsDirectory, 0x1D00);
    readers().insertCard(reader, broken);
    EXPECT_EQ(service->selfTest(), "ERROR: SmartCard identity data read failure, ReadInfoStatus code:3");
    const kvinterfaces::KavroUser user = service->getCurrentUser();
    // The name and id must be the error placeholders, not the first card's holder that the service
    // read earlier.
    EXPECT_EQ(user.getName(), u"ERROR_CARD_DATA_MISSING");
    EXPECT_EQ(user.getUserId(), u"0.0.0.0.0");

    // An initialised card after a valid one: its own holder, read anew.
    kvcardkit::HolderDetails other = sampleHolder();
    other.firstName = "Ada";
    other.surname = "Lovelace";
    kvcardkit::CardOptions options;
    options.registration = kvcardkit::Registration::initialised;
    readers().insertCard(reader, makeCard(other, options).image);
    EXPECT_EQ(service->selfTest(), "ERROR: SmartCard probe failure, CardStatus code:34");
    // The probe fails with code 34, but the name is still read from this card, surname first, with
    // the "/NC" suffix of an initialised card.
    EXPECT_EQ(service->getCurrentUser().getName(), u"Lovelace Ada/NC");
}

// getCurrentUser called off the thread the service was made on must answer from the last user it
// built and never probe or touch the card.
TEST_F(Authentication, WorkerThreadAnswersFromTheLastUserAndLeavesTheCardAlone)
{
    const std::uint64_t reader = insertIntoNewReader(makeCard().image);
    const auto service = newService();

    // Runs getCurrentUser on a fresh thread and joins it before returning, so the user is read
    // only after the thread is done.
    const auto onWorker = [&service]
    {
        kvinterfaces::KavroUser user;
        std::thread worker([&] { user = service->getCurrentUser(); });
        worker.join();
        return user;
    };

    // No user has been read on the service's own thread yet, so the worker gets
    // ERROR_CARD_NOT_READY and the manager is left unprobed.
    EXPECT_EQ(onWorker().getName(), u"ERROR_CARD_NOT_READY"); // nothing read yet
    EXPECT_EQ(manager->cardStatus, 0);
    EXPECT_EQ(manager->card, nullptr);

    ASSERT_EQ(service->getCurrentUser().getName(), sampleName);
    readers().removeCard(reader);
    manager->cardStatus = 0; // the message thread would probe again now

    // The card is gone and cardStatus is zero, but the worker still gets the cached user from the
    // read at 361.
    const kvinterfaces::KavroUser cached = onWorker();
    EXPECT_EQ(cached.getName(), sampleName);
    EXPECT_EQ(cached.getUserId(), u"12.3.4.5.6");
    EXPECT_EQ(manager->cardStatus, 0);
    EXPECT_NE(manager->card, nullptr); // a probe would have forgotten it

    // A call on the service's own thread probes again and records the error; the worker then
    // answers with that newer result.
    EXPECT_EQ(service->getCurrentUser().getName(), u"ERROR_NO_CARD_IN_READER");
    EXPECT_EQ(onWorker().getName(), u"ERROR_NO_CARD_IN_READER");
}

// The second constructor argument names the thread on which the card may be read; a service built
// elsewhere for that thread reads the card only when called there.
TEST_F(Authentication, MadeOnAnotherThreadForTheMessageThreadReadsTheCardOnlyThere)
{
    insertIntoNewReader(makeCard().image);
    manager = std::make_shared<kvcard::CardManager>();
    const auto messageThread = std::this_thread::get_id();
    std::shared_ptr<IAuthenticationService> service;
    kvinterfaces::KavroUser onMaker;
    std::thread maker(
        [&]
        {
            service = std::make_shared<kvservice::AuthenticationService>(manager, messageThread);
            onMaker = service->getCurrentUser();
        });
    maker.join();
    // On the thread that built it, the service answers as not ready and leaves the card handle
    // unset.
    EXPECT_EQ(onMaker.getName(), u"ERROR_CARD_NOT_READY");
    EXPECT_EQ(manager->card, nullptr);
    EXPECT_EQ(service->getCurrentUser().getName(), sampleName);
}

TEST_F(Authentication, CurrentPersonFromTheRecords)
{
    kvcardkit::HolderDetails holder = sampleHolder();
    holder.suffix = "Jr";
    holder.alias = "L\xC3\xA9na";
    const kvcardkit::MadeCard made = makeCard(holder);
    insertIntoNewReader(made.image);
    const auto service = newService();
    service->selfTest();

    // The banner is 16 bytes; formatting it as a Banner gives the same text the card was made
    // with.
    const kvinterfaces::IdentifiedPerson person = service->getCurrentPerson(0);
    kvutils::Banner banner;
    banner.assign(person.getBanner());
    EXPECT_EQ(person.getBanner().size(), 16u);
    EXPECT_EQ(kvutils::formatBanner(banner), made.bannerText);
    ASSERT_TRUE(person.getPerson());
    ASSERT_TRUE(person.getPerson()->isNatural());
    // The static_cast relies on the isNatural check just above.
    const auto& natural = static_cast<const kvinterfaces::NaturalPerson&>(*person.getPerson());
    EXPECT_EQ(natural.getCivility(), u"Mme");
    EXPECT_EQ(natural.getFirstName(), u"H\u00E9l\u00E8ne");
    EXPECT_EQ(natural.getSurname(), u"Dupr\u00E9");
    EXPECT_EQ(natural.getSuffix(), u"Jr");
    EXPECT_EQ(natural.getAlias(), u"L\u00E9na");
    // Function and banner of the natural person are expected empty even though the card has a
    // banner.
    EXPECT_EQ(natural.getFunction(), u"");
    EXPECT_EQ(natural.getBanner(), u"");
}

TEST_F(Authentication, CertificatesAndCiphersFromTheCard)
{
    const kvcardkit::MadeCard made = makeCard();
    insertIntoNewReader(made.image);
    const auto service = newService();
    ASSERT_EQ(service->getCurrentUser().getName(), sampleName);

    const std::string der = service->getUserCertificate();
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 advances cursor past the bytes it parses; a null result means the DER did not
    // parse, which the next assertion catches.
    kvdoc::openssl::CertificatePtr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    ASSERT_TRUE(certificate);
    char commonName[64] = {};
    // The zeroed 64-byte buffer keeps the common name terminated; OpenSSL truncates a longer name
    // to fit, which would then fail the comparison.
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, commonName, sizeof commonName);
    EXPECT_EQ(std::string(commonName), made.bannerText);

    EXPECT_EQ(service->getCapacityCertificate(0), sampleGroup().certificateDer());

    const auto own = service->getPublicKeyPem();
    EXPECT_EQ(own->getOwnerUID(), u"12.3.4.5.6");
    std::string pem;
    // getCredential returns 1 and fills pem; the two keys are then compared as parsed keys, so
    // formatting differences in the PEM text do not matter.
    ASSERT_EQ(own->getCredential(pem), 1);
    const auto fromService = kvdoc::readPublicKeyPem(pem);
    const auto fromImage = kvdoc::readPublicKeyPem(made.publicKeyPem);
    EXPECT_EQ(EVP_PKEY_eq(fromService.get(), fromImage.get()), 1);

    // The owner text: the banner's prefix and country numbers, then the certificate's own owner.
    const auto group = service->getPublicKeyEncryption(0);
    EXPECT_EQ(group->getOwnerUID(), u"4271898624-250-KAVRO DEMO AUTHENTICATION GROUP");
    // encryptInit returns 1 on success; on failure the group's last error is printed with the
    // assertion.
    EXPECT_EQ(group->encryptInit(), 1) << group->getLastError();

    const auto card = service->getCardEncryption();
    EXPECT_EQ(card->getName(), "ONCARD_RSA_1024_PKCS1");
    EXPECT_EQ(card->getOwnerUID(), u"12.3.4.5.6");
}

TEST_F(Authentication, CardReadFailuresRaiseWithTheirPrefix)
{
    // One file is removed and another emptied, which breaks the certificate and key reads while
    // the holder's name still reads.
    CardImage image = makeCard().image;
    removeFile(image, { 0x01DF }, 0x0001);
    image.putFile(recordsDirectory, 0x00A1, "");
    insertIntoNewReader(image);
    const auto service = newService();
    ASSERT_EQ(service->getCurrentUser().getName(), sampleName);

    // The error code follows the last card response: an answer of 9000 that carries no data gives
    // 406, data missing; a 6A82 answer gives 405, operation failure. Each message ends with a
    // newline.
    EXPECT_EQ(messageOf<kvdoc::keSmartCardError>([&] { service->getCapacityCertificate(0); }),
              "kvdoc::keSmartCardError[406]: data missing in smart-card: 'get capacity certificate - card last "
              "response [9000]'\n");
    EXPECT_EQ(messageOf<kvdoc::keSmartCardError>([&] { service->getUserCertificate(); }),
              "kvdoc::keSmartCardError[405]: smart-card operation failure: 'get user certificate - card last "
              "response [6A82]'\n");
    EXPECT_EQ(messageOf<kvdoc::keSmartCardError>([&] { service->getPublicKeyPem(); }),
              "kvdoc::keSmartCardError[405]: smart-card operation failure: 'get Public Key PEM - card last "
              "response [6A82]'\n");
    // The group encryption fails while getting the capacity certificate and reports it under that
    // text.
    EXPECT_EQ(messageOf<kvdoc::keSmartCardError>([&] { service->getPublicKeyEncryption(3); }),
              "kvdoc::keSmartCardError[406]: data missing in smart-card: 'get capacity certificate - card last "
              "response [9000]'\n");
}

TEST_F(Authentication, MissingCapacityCertificate)
{
    insertIntoNewReader(makeCard().image);
    const auto service = newService();
    ASSERT_EQ(service->getCurrentUser().getName(), sampleName);
    // Only key 0 has a capacity certificate on this card; positive, negative and large keys all
    // fail the same way with code 406.
    for (const std::int32_t key : { 1, -1, 0x1000000 })
    {
        try
        {
            service->getCapacityCertificate(key);
            ADD_FAILURE() << "no exception for key " << key;
        }
        catch (const kvdoc::keSmartCardError& e)
        {
            EXPECT_EQ(e.getCode(), 406);
            EXPECT_NE(std::string(e.what()).find("'get capacity certificate - "), std::string::npos);
        }
    }
}

TEST_F(Authentication, PresenceReleaseAndTheReservedOperation)
{
    const std::uint64_t reader = insertIntoNewReader(makeCard().image);
    const auto service = newService();
    EXPECT_TRUE(service->isCardPresent());

    // A kit that lost its manager is started again first.
    da3ZaroManager_Dispose(kvcard::kitManager.exchange(nullptr));
    EXPECT_TRUE(service->isCardPresent());
    EXPECT_NE(kvcard::kitManager.load(), nullptr);
    EXPECT_EQ(manager->cardStatus, kvcard::cardValid);

    // The registered records are read and the holder verified so that releaseCard has a
    // verification to end.
    ASSERT_EQ(manager->readRegisteredInfo(), kvcard::readSuccess);
    verifyHolder(*manager);
    service->releaseCard();
    EXPECT_EQ(manager->identificationState, kvcard::holderNotVerified);

    readers().removeCard(reader);
    EXPECT_FALSE(service->isCardPresent());

    // reservedOperation always throws std::logic_error with this exact text.
    EXPECT_EQ(messageOf<std::logic_error>([&] { service->reservedOperation(); }),
              "The method or operation is not implemented in V1.0.");
}

TEST_F(Authentication, RemovalEventsWhenEnabledMarkTheCardUnknown)
{
    const std::uint64_t reader = insertIntoNewReader(makeCard().image);
    const auto service = newService();
    ASSERT_EQ(service->getCurrentUser().getName(), sampleName);
    // With card events on, removing the card lets the manager learn of it without a call from the
    // test.
    service->setCardEventsEnabled(true);
    readers().removeCard(reader);
    // Polls every 10 ms for up to 6000 rounds, about 60 seconds, until the removal has set
    // cardStatus to zero.
    for (int wait = 0; wait < 6000 && manager->cardStatus != 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(manager->cardStatus, 0);
    EXPECT_EQ(service->getCurrentUser().getName(), u"ERROR_NO_CARD_IN_READER");
    // Events are switched off again before the service is destroyed.
    service->setCardEventsEnabled(false);
}

TEST_F(Authentication, WithoutACardManager)
{
    // With no manager, presence is false and release and events do nothing, while selfTest and the
    // certificate reads throw.
    const auto service =
        std::shared_ptr<IAuthenticationService>(std::make_shared<kvservice::AuthenticationService>(nullptr));
    EXPECT_FALSE(service->isCardPresent());
    EXPECT_NO_THROW(service->releaseCard());
    EXPECT_NO_THROW(service->setCardEventsEnabled(true));
    EXPECT_EQ(messageOf<kvdoc::keSmartCardError>([&] { service->selfTest(); }),
              "kvdoc::keSmartCardError[403]: error while communicating with the smartcard: 'The Card Manager is "
              "broken'\n");
    // getCurrentUser still returns a user, named ERROR_GENERAL_FAILURE.
    EXPECT_EQ(service->getCurrentUser().getName(), u"ERROR_GENERAL_FAILURE");
    EXPECT_THROW(service->getUserCertificate(), kvdoc::keSmartCardError);
    EXPECT_THROW(service->getCapacityCertificate(0), kvdoc::keSmartCardError);
    // encryptInit answers 2 here, where a working setup answers 1.
    EXPECT_EQ(service->getCardEncryption()->encryptInit(), 2);
}

} // namespace
