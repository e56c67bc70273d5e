/*
 * Tests verifyAllSignatures, which returns one record per signature or invitation in a document,
 * with a status and a message at the verification level asked for. The fixture reads Bob's
 * certificate from his card and restores Alice as the verified holder. Helpers sign as Alice,
 * sometimes over plain bytes other than the stored body, add an invitation for Bob, or edit
 * Alice's filled signature in a parsed copy. The tests then look up Alice's record by banner text
 * and compare status and message. Other checks cover level 0 listing, tampered items and consent,
 * and the calls that throw instead of returning.
 */
#include "SignerTestFixture.h"

#include "model/items/BinaryItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/TextItem.h"

#include <functional>

namespace signertest
{
namespace
{
using Signatories = std::vector<std::shared_ptr<kvinterfaces::Signatory>>;

class SignerVerifyTest : public SignerServiceTest
{
protected:
    // The base SetUp leaves Alice verified. Bob's card is then inserted only to read his
    // certificate, and Alice's card goes back in and is verified again.
    void SetUp() override
    {
        SignerServiceTest::SetUp();
        bench->insert(bobCard().image);
        bobCertificate = bench->userCertificate();
        bench->insert(aliceCard().image);
        bench->verifyHolder();
    }

    /** Alice's document signed by Alice over signedContent (the content itself unless told otherwise). */
    std::string signedByAlice(const std::string& content, const std::string& signedContent = std::string())
    {
        const std::string document = createText(content);
        bool changed = false;
        // An empty signedContent means the document's own content. Passing different bytes gives a
        // signature whose content digest fails only at level 2.
        const std::string result = signer().signMainDocument(document, signedContent.empty() ? content : signedContent,
                                                             u"consent on content", 0, changed, u"", u"", u"", u"");
        bench->verifyHolder();
        return result;
    }

    /** The document with an unsigned invitation for Bob added. */
    std::string withBobInvited(const std::string& document)
    {
        // Adds Bob as a Witness in the next cell and verifies the holder again.
        const std::string result = signer().inviteSignatory(
            document, { directoryEntryOf(bobCard(), u"Bob", u"Durand", bobCertificate, u"Witness") }, u"");
        bench->verifyHolder();
        return result;
    }

    /** The document with Alice's signature edited. */
    static std::string withAliceSignatureEdited(const std::string& document,
                                                const std::function<void(kvdoc::CompositeItem&)>& edit)
    {
        auto tree = parseDocument(document);
        for (kvdoc::CompositeItem* signature : childrenTagged(*tree, "Doc%Signature"))
        {
            // Only filled signatures carry DateSigned, so edits reach Alice's signature and leave
            // invitations untouched.
            if (signature->contains("DateSigned"))
                edit(*signature);
        }
        return looseBytes(*tree);
    }

    std::int32_t verify(const std::string& document, std::int32_t level, Signatories& signatories)
    {
        // The holder is verified again after every call, which lets a test verify the same
        // document at several levels in a row.
        const std::int32_t count = signer().verifyAllSignatures(document, level, signatories);
        bench->verifyHolder();
        return count;
    }

    /** The status and message of Alice's signature at the level. */
    std::pair<std::int32_t, std::u16string> aliceOutcome(const std::string& document, std::int32_t level)
    {
        Signatories signatories;
        verify(document, level, signatories);
        for (const auto& record : signatories)
        {
            // Alice's record is found by user id, which equals her banner text converted to
            // UTF-16.
            if (record->getUserId() == kvutils::fromUtf8(aliceCard().bannerText))
                return { record->getVerificationStatus(), record->getVerificationMessage() };
        }
        // Without a matching record the test fails and returns status -1.
        ADD_FAILURE() << "no record for Alice";
        return { -1, u"" };
    }

    std::string bobCertificate;
};

TEST_F(SignerVerifyTest, DocumentWithoutSignaturesNeedsNoCard)
{
    const std::string document = createText("Terms", false);
    // Without signatures no card is needed, so releasing it must not fail any level.
    bench->authentication().releaseCard();
    for (std::int32_t level : { 0, 1, 2, 3 })
    {
        // The vector starts with one entry, so the empty check shows the call clears its output.
        Signatories signatories { std::make_shared<kvinterfaces::Signatory>() };
        EXPECT_EQ(signer().verifyAllSignatures(document, level, signatories), 0) << level;
        EXPECT_TRUE(signatories.empty());
    }
}

TEST_F(SignerVerifyTest, ListsEveryEntryAtLevelZero)
{
    const std::string document = withBobInvited(signedByAlice("Terms"));
    Signatories signatories;
    // The count includes Bob's unfilled invitation, which gives 2.
    EXPECT_EQ(verify(document, 0, signatories), 2);
    ASSERT_EQ(signatories.size(), 2u);
    const kvinterfaces::Signatory* alice = nullptr;
    const kvinterfaces::Signatory* bob = nullptr;
    for (const auto& record : signatories)
        (record->getVerificationStatus() == 0 ? alice : bob) = record.get();
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(alice->getUserId(), kvutils::fromUtf8(aliceCard().bannerText));
    EXPECT_EQ(alice->getName(), u"Mme Alice Martin");
    EXPECT_FALSE(alice->getDateSigned().isNull());
    EXPECT_EQ(alice->getCellReference(), u"1");
    EXPECT_EQ(alice->getRole(), u"Principal");
    EXPECT_EQ(alice->getPhase(), 1);
    EXPECT_EQ(alice->getVerificationLevel(), 0);
    // Status 2 marks the unsigned invitation: no date, cell 2, role Witness.
    EXPECT_EQ(bob->getVerificationStatus(), 2);
    EXPECT_EQ(bob->getUserId(), kvutils::fromUtf8(bobCard().bannerText));
    EXPECT_TRUE(bob->getDateSigned().isNull());
    EXPECT_EQ(bob->getCellReference(), u"2");
    EXPECT_EQ(bob->getRole(), u"Witness");
}

TEST_F(SignerVerifyTest, VerifiesSignaturesAtLevelsOneAndTwo)
{
    const std::string document = withBobInvited(signedByAlice("Terms"));
    for (std::int32_t level : { 1, 2 })
    {
        Signatories signatories;
        EXPECT_EQ(verify(document, level, signatories), 2) << level;
        // A sound signature gets status 3 with an empty message at both levels.
        EXPECT_EQ(aliceOutcome(document, level), std::make_pair(3, std::u16string())) << level;
    }
}

TEST_F(SignerVerifyTest, StatusOfEachFailedCheck)
{
    const std::string document = signedByAlice("Terms");
    std::string otherSignature;
    {
        auto other = parseDocument(signedByAlice("Other terms"));
        // The whole value of a signature made over other content, used to swap a well-formed but
        // foreign signature in.
        otherSignature = childrenTagged(*other, "Doc%Signature")[0]->getValueBytes(nullptr);
    }
    std::string shortValue;
    {
        // Fifty bytes encrypted with Alice's card key decrypt correctly, so the length check is
        // what fails.
        const auto card = bench->authentication().getCardEncryption();
        const std::string fifty(50, 'v');
        ASSERT_EQ(card->encryptInit(), 1);
        ASSERT_EQ(card->encryptUpdate(fifty.data(), fifty.data() + fifty.size()), 1);
        ASSERT_EQ(card->encryptFinal(shortValue), 1);
    }
    const auto replaceValue = [](kvdoc::CompositeItem& signature, const std::string& cipherBytes)
    {
        // The Value cipher text is replaced in place through the EncryptedItem.
        auto& value = dynamic_cast<kvdoc::EncryptedItem&>(signature.findChild("Value"));
        value.value = cipherBytes;
    };

    struct Case
    {
        const char* name;
        std::string document;
        std::int32_t level;
        std::int32_t status;
        std::u16string message;
    };
    const Case cases[] = {
        { "certificate of another user",
          withAliceSignatureEdited(document,
                                   [&](kvdoc::CompositeItem& signature)
                                   {
                                       signature.removeAll("Certificate");
                                       signature.addChild(
                                           std::make_unique<kvdoc::BinaryItem>("Certificate", bobCertificate, 'B'));
                                   }),
          1, 5,
          u"the unique user ID within certificate (CN field) and SignedBy Item (or Signatory Item) do not match" },
        { "no certificate",
          withAliceSignatureEdited(document,
                                   [](kvdoc::CompositeItem& signature) { signature.removeAll("Certificate"); }),
          1, 6, u"The owner ID (CN field) or its certificate is empty" },
        { "value that the key does not recover",
          withAliceSignatureEdited(document, [&](kvdoc::CompositeItem& signature)
                                   { replaceValue(signature, std::string(128, '\x5A')); }),
          1, 8, u"failed to decrypt signature with signatory's public key" },
        { "value of 50 bytes",
          withAliceSignatureEdited(document,
                                   [&](kvdoc::CompositeItem& signature) { replaceValue(signature, shortValue); }),
          1, 8, u"signature value does not have expected length" },
        { "items changed after signing",
          withAliceSignatureEdited(document, [](kvdoc::CompositeItem& signature)
                                   { signature.addChild(std::make_unique<kvdoc::TextItem>("ExOfficio", u"Mayor")); }),
          1, 8, u"signature data hash verification failed" },
        { "value made over another content",
          withAliceSignatureEdited(document,
                                   [&](kvdoc::CompositeItem& signature) { signature.setValueBytes(otherSignature); }),
          1, 8, u"document link in signature does not match with recalculated value" },
        { "signed over other plain bytes, level 1", signedByAlice("Terms", "Forged terms"), 1, 3, u"" },
        { "signed over other plain bytes, level 2", signedByAlice("Terms", "Forged terms"), 2, 8,
          u"content hash in signature does not match with recalculated value" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(aliceOutcome(row.document, row.level), std::make_pair(row.status, row.message));
    }
}

// At level 2 a consent whose bytes were changed is a failure of that signature alone, whatever the bytes became:
// status 8 with the consent's text (a change the cipher still reads back fails its digest instead).
TEST_F(SignerVerifyTest, ChangedConsentIsAFailureOfItsSignatureAlone)
{
    const std::string document = signedByAlice("Terms of the lease, version 2, with a longer consent to read.");
    // The edit only measures the consent cipher text; the returned document is discarded.
    std::size_t consentLength = 0;
    withAliceSignatureEdited(
        document, [&](kvdoc::CompositeItem& signature)
        { consentLength = dynamic_cast<kvdoc::EncryptedItem&>(signature.findChild("Consent")).value.size(); });
    ASSERT_GE(consentLength, 32u);
    // Flips every third byte, XOR 0x5A, on a fresh copy each time. At least 32 bytes means at
    // least 11 positions are tried.
    for (std::size_t position = 0; position < consentLength; position += 3)
    {
        SCOPED_TRACE(position);
        const std::string flipped =
            withAliceSignatureEdited(document,
                                     [&](kvdoc::CompositeItem& signature)
                                     {
                                         auto& consent =
                                             dynamic_cast<kvdoc::EncryptedItem&>(signature.findChild("Consent"));
                                         consent.value[position] = char(consent.value[position] ^ 0x5A);
                                     });
        std::pair<std::int32_t, std::u16string> outcome;
        // A tampered consent must become a status on Alice's record, not an exception.
        ASSERT_NO_THROW(outcome = aliceOutcome(flipped, 2));
        EXPECT_EQ(outcome.first, 8);
        EXPECT_TRUE(outcome.second == u"failed to decrypt consent attached to signature" ||
                    outcome.second == u"signature consent hash verification failed")
            << kvutils::toUtf8(outcome.second);
    }
}

TEST_F(SignerVerifyTest, InvitationCarryingSignatureItemsIsNotCounted)
{
    auto tree = parseDocument(createText("Terms"));
    // An invitation that carries a Value item is reported with status 4 and left out of the count.
    childrenTagged(*tree, "Doc%Signature")[0]->addChild(
        std::make_unique<kvdoc::BinaryItem>("Value", std::string(128, 'v'), 'B'));
    Signatories signatories;
    EXPECT_EQ(verify(serializeDocument(*tree), 0, signatories), 0);
    ASSERT_EQ(signatories.size(), 1u);
    EXPECT_EQ(signatories[0]->getVerificationStatus(), 4);
    EXPECT_EQ(signatories[0]->getVerificationMessage(),
              u"an invitation to sign cannot contain DateSigned, Value, Consent, or SignedBy Items");
}

TEST_F(SignerVerifyTest, FailureCodes)
{
    const std::string document = signedByAlice("Terms");
    auto withoutToken = parseDocument(document);
    // Without Local%Token the caller is not the owner, which bars levels 2 and 3.
    withoutToken->removeAll("Local%Token");
    auto withoutSignatory = parseDocument(document);
    // A signature without Signatory breaks parsing even at level 0.
    childrenTagged(*withoutSignatory, "Doc%Signature")[0]->removeAll("Signatory");

    struct Case
    {
        const char* name;
        std::string document;
        std::int32_t level;
        const char* className;
        int code;
        const char* fragment;
    };
    const Case cases[] = {
        { "level 2 without own token", serializeDocument(*withoutToken), 2, "keInvalidOperation", 5,
          "requested operation 'signature verification at level 2 or 3' is not allowed on the current document "
          "state: [current user is not owner of this document]" },
        { "level 3 after a sound signature", document, 3, "keSystemError", 301,
          "item with Tag 'V1.0' of class 'SignerSupportService' is missing an implementation for the member "
          "function 'verifyAllSignatures(...level3_online and up)'" },
        { "signature without signatory", looseBytes(*withoutSignatory), 0, "keCorruptedDocument", 112,
          "Item 'Signatory|SigningCell' is missing within Composite Item [Doc%Signature], '0' in sequence" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        Signatories signatories;
        EXPECT_TRUE(failsWith([&] { signer().verifyAllSignatures(row.document, row.level, signatories); },
                              row.className, row.code, row.fragment));
        // A throwing call leaves the output vector empty.
        EXPECT_TRUE(signatories.empty());
        bench->verifyHolder();
    }

    // Level 3 over invitations alone returns normally.
    Signatories signatories;
    // Level 3 with only invitations returns the single invitation with status 2. It throws only
    // once a filled signature has passed the lower checks.
    EXPECT_EQ(verify(createText("Terms"), 3, signatories), 1);
    ASSERT_EQ(signatories.size(), 1u);
    EXPECT_EQ(signatories[0]->getVerificationStatus(), 2);
}
} // namespace
} // namespace signertest
