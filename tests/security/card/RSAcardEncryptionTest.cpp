// Signing and deciphering on the card, against the public-key cipher.
#include "CardTestBed.h"

#include "security/card/RSAcard_Encryption.h"
#include "security/crypto/PublicKeyPem.h"
#include "security/crypto/RSAPub_Encryption.h"

using namespace cardtests;

namespace
{
// Every error text of the card cipher starts with this name, a space and the failing method, so
// the expected strings below are built as cardCipherName plus a suffix.
const std::string cardCipherName = "ONCARD_RSA_1024_PKCS1";

// Builds a repeatable byte string where byte i is seed + 7*i cut to a char. For example,
// patterned(3, 3) gives 3, 10, 17. Different seeds give distinct pieces, so their concatenation
// can be checked after a round trip.
std::string patterned(std::size_t length, unsigned char seed)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(seed + 7 * i);
    return bytes;
}

// Hands the whole input to a single Update as a [begin, end) range, choosing encryptUpdate or
// decryptUpdate. The cipher's result code is returned unchanged.
int update(kvinterfaces::EncryptionAlgorithm& cipher, bool encrypting, const std::string& input)
{
    const char* begin = input.data();
    const char* end = input.data() + input.size();
    return encrypting ? cipher.encryptUpdate(begin, end) : cipher.decryptUpdate(begin, end);
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Each test gets a freshly made card image in a new emulated reader. made keeps that image and its
// public key PEM, so tests can check the card against the host-side cipher or build altered images
// from it.
class CardCipher : public EmulatedCardTest
{
protected:
    void SetUp() override
    {
        EmulatedCardTest::SetUp();
        // makeCard has to run before insertIntoNewReader, because the reader is loaded with
        // made.image.
        made = makeCard();
        insertIntoNewReader(made.image);
    }

    kvcardkit::MadeCard made;
};

TEST_F(CardCipher, CardSignsAndThePublicKeyRecovers)
{
    manager = readyManager();
    kvcard::RSAcard_Encryption card(manager);
    const std::string message = patterned(100, 3);
    ASSERT_EQ(card.encryptInit(), 1);
    // After encryptInit the block size is 117, the largest input for one 1024-bit PKCS#1 v1.5
    // block: 128 bytes minus 11 of padding. After encryptFinal it reads 0.
    EXPECT_EQ(card.getBlockSize(), 117);
    ASSERT_EQ(update(card, true, message), 1) << card.getLastError();
    std::string signature;
    ASSERT_EQ(card.encryptFinal(signature), 1);
    // One Update gives one 128-byte card answer, so the 100-byte message signs to exactly 128
    // bytes.
    ASSERT_EQ(signature.size(), 128u);
    EXPECT_EQ(card.getBlockSize(), 0);

    // The card's private-key result is checked by opening it with the public key stored in the
    // card image. The owner string here is the one getOwnerUID reports for this card.
    kvdoc::RSAPub_Encryption publicKey(u"12.3.4.5.6", made.publicKeyPem);
    ASSERT_EQ(publicKey.decryptInit(), 1) << publicKey.getLastError();
    ASSERT_EQ(update(publicKey, false, signature), 1) << publicKey.getLastError();
    std::string recovered;
    ASSERT_EQ(publicKey.decryptFinal(recovered), 1);
    EXPECT_EQ(recovered, message);
}

TEST_F(CardCipher, PublicKeyWrapsATokenKeyAndTheCardDeciphersIt)
{
    manager = readyManager();
    const std::string tokenKey = patterned(52, 11);
    kvdoc::RSAPub_Encryption publicKey(u"12.3.4.5.6", made.publicKeyPem);
    ASSERT_EQ(publicKey.encryptInit(), 1);
    ASSERT_EQ(update(publicKey, true, tokenKey), 1) << publicKey.getLastError();
    std::string wrapped;
    ASSERT_EQ(publicKey.encryptFinal(wrapped), 1);
    ASSERT_EQ(wrapped.size(), 128u);

    kvcard::RSAcard_Encryption card(manager);
    ASSERT_EQ(card.decryptInit(), 1);
    // For deciphering, the block size is the whole 128-byte modulus, which is one wrapped block.
    EXPECT_EQ(card.getBlockSize(), 128);
    ASSERT_EQ(update(card, false, wrapped), 1) << card.getLastError();
    // The output starts non-empty to show that decryptFinal replaces its argument rather than
    // appending to it.
    std::string unwrapped = "to be replaced";
    ASSERT_EQ(card.decryptFinal(unwrapped), 1);
    EXPECT_EQ(unwrapped, tokenKey);

    // Handed over once: a second Final has nothing left.
    std::string again = "x";
    EXPECT_EQ(card.decryptFinal(again), 1);
    EXPECT_EQ(again, "");
}

TEST_F(CardCipher, TwoUpdatesAppendTwoCardAnswers)
{
    manager = readyManager();
    kvcard::RSAcard_Encryption card(manager);
    ASSERT_EQ(card.encryptInit(), 1);
    ASSERT_EQ(update(card, true, patterned(20, 1)), 1);
    ASSERT_EQ(update(card, true, patterned(30, 2)), 1);
    std::string signatures;
    ASSERT_EQ(card.encryptFinal(signatures), 1);
    // Each Update goes to the card on its own, and Final joins the answers. So 20 and 30 bytes
    // give 2 × 128 = 256 bytes, not a single block for 50 bytes.
    ASSERT_EQ(signatures.size(), 256u);

    kvdoc::RSAPub_Encryption publicKey(u"owner", made.publicKeyPem);
    ASSERT_EQ(publicKey.decryptInit(), 1);
    // Each signature is opened in its own Update, in the order they were made, so the two pieces
    // come back joined.
    ASSERT_EQ(update(publicKey, false, signatures.substr(0, 128)), 1);
    ASSERT_EQ(update(publicKey, false, signatures.substr(128)), 1);
    std::string recovered;
    publicKey.decryptFinal(recovered);
    EXPECT_EQ(recovered, patterned(20, 1) + patterned(30, 2));
}

TEST_F(CardCipher, InitRefusals)
{
    // Each row forces an Init outcome. It sets whether a manager is given, the status and
    // identification state put on the manager, which Init is called, the expected code (1
    // accepted, 2 refused) and the error suffix.
    struct Case
    {
        const char* name;
        bool withManager;
        std::int32_t cardStatus;
        kvcard::IdentificationState identification;
        bool encrypting;
        int expected;
        const char* text;
    };
    const Case cases[] = {
        { "no card manager", false, 40, kvcard::holderVerified, true, 2,
          " encryptInit - Card Manager not initialized" },
        { "card not enrolled", true, 33, kvcard::holderVerified, true, 2, " encryptInit - no valid kavro smart card" },
        { "no card", true, 20, kvcard::holderVerified, false, 2, " decryptInit - no valid kavro smart card" },
        { "holder not verified", true, 40, kvcard::holderNotVerified, true, 2,
          " encryptInit - security context not set" },
        { "no match", true, 40, kvcard::identificationNoMatch, false, 2, " decryptInit - security context not set" },
        { "initialised card, verified holder", true, 34, kvcard::holderVerified, false, 1, "" },
        { "valid card, verified holder", true, 40, kvcard::holderVerified, true, 1, "" },
    };
    // One manager serves every row, and each row overwrites both of its fields, so the outcome of
    // a row does not depend on the rows before it.
    manager = std::make_shared<kvcard::CardManager>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager->cardStatus = c.cardStatus;
        manager->identificationState = c.identification;
        // Passing nullptr gives a cipher with no card manager, which is the first row's case.
        kvcard::RSAcard_Encryption card(c.withManager ? manager : nullptr);
        EXPECT_EQ(c.encrypting ? card.encryptInit() : card.decryptInit(), c.expected);
        EXPECT_EQ(card.getBlockSize(), c.encrypting ? 117 : 128); // set whether refused or not
        EXPECT_EQ(card.getLastError(), c.expected == 1 ? "" : cardCipherName + c.text);
    }
}

// The host's identificationState says verified, but no holder verification happened on the card.
// Init is accepted, and the card itself refuses the key operation at Update.
TEST_F(CardCipher, CardRefusesWhenOnlyTheHostBelievesTheHolderVerified)
{
    manager = std::make_shared<kvcard::CardManager>();
    ASSERT_EQ(manager->probe(), kvcard::cardValid);
    {
        // The connect is made under the card lock. The lock is released at the end of the block,
        // before the cipher uses the card.
        const auto lock = manager->lockCard();
        ASSERT_EQ(da3Zaro_Connect(manager->card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1), DA3ZARO_OK);
    }
    manager->identificationState = kvcard::holderVerified; // no finger was matched

    kvcard::RSAcard_Encryption card(manager);
    ASSERT_EQ(card.encryptInit(), 1);
    // The refusal shows as 0 from Update, with the card's last status word quoted in the error.
    EXPECT_EQ(update(card, true, patterned(36, 5)), 0);
    EXPECT_EQ(card.getLastError(),
              cardCipherName + " encryptUpdate security not satisfied - card last response [63C5]");
    ASSERT_EQ(card.decryptInit(), 1);
    EXPECT_EQ(update(card, false, patterned(128, 5)), 0);
    EXPECT_TRUE(startsWith(card.getLastError(), cardCipherName + " decryptUpdate security not satisfied - "));
}

TEST_F(CardCipher, ReleaseEndsEveryOperation)
{
    manager = readyManager();
    kvcard::RSAcard_Encryption card(manager);
    ASSERT_EQ(card.encryptInit(), 1);
    ASSERT_EQ(update(card, true, patterned(10, 1)), 1);
    // Releasing the card mid-operation makes later Updates fail with a card error. A new Init is
    // refused because the security context is gone.
    manager->releaseCard();

    EXPECT_EQ(update(card, true, patterned(10, 2)), 0);
    EXPECT_TRUE(startsWith(card.getLastError(), cardCipherName + " encryptUpdate card error - "))
        << card.getLastError();
    // The failed Update keeps what was gathered before it.
    std::string out;
    // Final still succeeds with the one 128-byte answer from the first Update.
    EXPECT_EQ(card.encryptFinal(out), 1);
    EXPECT_EQ(out.size(), 128u);

    EXPECT_EQ(card.decryptInit(), 2);
    EXPECT_EQ(card.getLastError(), cardCipherName + " decryptInit - security context not set");
}

TEST_F(CardCipher, UpdateWithoutInitAndFinalWithoutOperation)
{
    manager = readyManager();
    kvcard::RSAcard_Encryption card(manager);
    // An Update before any Init returns 2 with "missing Init()". This differs from the 0 returned
    // for card failures.
    EXPECT_EQ(update(card, true, "abc"), 2);
    EXPECT_EQ(card.getLastError(), cardCipherName + " encryptUpdate - missing Init()");
    EXPECT_EQ(update(card, false, "abc"), 2);
    EXPECT_EQ(card.getLastError(), cardCipherName + " decryptUpdate - missing Init()");
    std::string out = "replaced";
    // Final with no operation open returns 1 and clears the output.
    EXPECT_EQ(card.encryptFinal(out), 1);
    EXPECT_EQ(out, "");

    // Without a manager, Init is refused. An Update after that returns 0 with a card error instead
    // of 2 "missing Init()".
    kvcard::RSAcard_Encryption orphan(nullptr);
    EXPECT_EQ(orphan.encryptInit(), 2);
    EXPECT_EQ(update(orphan, true, "abc"), 0);
    EXPECT_EQ(orphan.getLastError(), cardCipherName + " encryptUpdate card error - Card Manager not initialized");
}

TEST_F(CardCipher, CredentialAndOwner)
{
    manager = readyManager();
    kvcard::RSAcard_Encryption card(manager);
    EXPECT_EQ(card.getName(), cardCipherName);
    // The card's key cannot be replaced: setCredential returns 2.
    EXPECT_EQ(card.setCredential(made.publicKeyPem), 2);
    EXPECT_EQ(card.getLastError(),
              cardCipherName + " setCredential failure - Operation not allowed with private keys!");

    std::string out = "unchanged";
    // While the manager still holds the card, getCredential returns 0 and leaves out as it was.
    // After releaseCard it returns 1 with the card's public key as PEM.
    EXPECT_EQ(card.getCredential(out), 0);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(card.getLastError(), cardCipherName + " getCredential failure - operation not allowed before "
                                                    "finalizing encryptions/decryptions");

    // setOwnerUID returns no code. The refusal shows only in getLastError, and the owner stays the
    // card's own.
    card.setOwnerUID(u"someone else");
    EXPECT_EQ(card.getLastError(), cardCipherName + " setOwnerUID failure - operation not allowed on a physical token");
    EXPECT_EQ(card.getOwnerUID(), u"12.3.4.5.6");

    manager->releaseCard();
    ASSERT_EQ(card.getCredential(out), 1) << card.getLastError();
    const auto fromCard = kvdoc::readPublicKeyPem(out);
    const auto fromImage = kvdoc::readPublicKeyPem(made.publicKeyPem);
    ASSERT_TRUE(fromCard && fromImage);
    // The keys are compared as keys, so the check does not depend on the two PEM texts being
    // identical.
    EXPECT_EQ(EVP_PKEY_eq(fromCard.get(), fromImage.get()), 1);

    kvcard::RSAcard_Encryption orphan(nullptr);
    EXPECT_EQ(orphan.getCredential(out), 2);
    EXPECT_EQ(orphan.getLastError(), cardCipherName + " getCredential failure - no card manager!");
}

TEST_F(CardCipher, CredentialFailsWhenTheKeyCannotBeRead)
{
    // Drops the reader set up by SetUp, so the manager probes only the altered image.
    readers().clear();
    kvcardkit::CardImage image = made.image;
    // Removes one file from a copy of the image. The card still probes as valid, but getCredential
    // then fails with 0 and quotes the card's last response.
    removeFile(image, { 0x01DF }, 0x0001);
    insertIntoNewReader(image);
    manager = std::make_shared<kvcard::CardManager>();
    ASSERT_EQ(manager->probe(), kvcard::cardValid);

    kvcard::RSAcard_Encryption card(manager);
    std::string out = "unchanged";
    EXPECT_EQ(card.getCredential(out), 0);
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(startsWith(card.getLastError(), cardCipherName + " getCredential failure - "));
    EXPECT_NE(card.getLastError().find("card last response [6A82]"), std::string::npos) << card.getLastError();
}

} // namespace
