/*
 * Tests sealDocument, the step that puts a sender's seal on a document its holder has already
 * signed. The fixture signs a fresh text document as Alice and seals it. It can also add an
 * invitation built by the document model, which lets each case edit that invitation first. Each
 * test parses the sealed bytes back into a tree and checks the journal records and the seal's
 * recovered value block. It also checks the consent record, which only the test group's private
 * key opens. Rejected inputs are checked for their error class, code and message. Before each
 * repeated service call the test verifies the card holder again.
 */
#include "SignerTestFixture.h"

#include "model/document/Signature.h"
#include "model/document/SigningCell.h"
#include "model/items/BinaryItem.h"
#include "model/items/TextItem.h"
#include "model/persons/NaturalPerson.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

#include <functional>

namespace signertest
{
namespace
{
// Feeds the cipher text to decryptUpdate in slices of at most blockSize bytes and then collects
// the plain text from decryptFinal. Each step must return 1. The checks are non-fatal EXPECTs, so
// a failed step still reaches decryptFinal and returns whatever it produced. Empty cipher text
// skips the loop entirely.
std::string aesDecrypt(const std::string& credential, const std::string& cipherBytes)
{
    kvdoc::AES_Encryption cipher;
    EXPECT_EQ(cipher.setCredential(credential), 1);
    EXPECT_EQ(cipher.decryptInit(), 1);
    for (std::size_t offset = 0; offset < cipherBytes.size(); offset += kvdoc::AES_Encryption::blockSize)
    {
        // The min keeps the last slice inside the buffer. With AES's 16-byte block, 40 bytes are
        // fed as slices of 16, 16 and 8.
        const std::size_t length = std::min<std::size_t>(kvdoc::AES_Encryption::blockSize, cipherBytes.size() - offset);
        EXPECT_EQ(cipher.decryptUpdate(cipherBytes.data() + offset, cipherBytes.data() + offset + length), 1);
    }
    std::string plain;
    EXPECT_EQ(cipher.decryptFinal(plain), 1);
    return plain;
}

// Adds sealing and invitation helpers on top of the base fixture, which starts each test with
// Alice's card inserted and verified.
class SignerSealTest : public SignerServiceTest
{
protected:
    std::string seal(const std::string& document, const std::u16string& reference = u"OUR-REF-7",
                     const std::u16string& subject = u"", const std::u16string& documentType = u"",
                     const std::u16string& note = u"")
    {
        // Passes 0 and the texts through to sealDocument unchanged. The default reference is
        // non-empty because an empty one is rejected (see the "empty reference" case below).
        return signer().sealDocument(document, reference, 0, subject, documentType, note);
    }

    /** Alice's document, signed by Alice. */
    std::string signedByAlice(const std::string& content = "Sealed terms")
    {
        // createText invites the current holder, so the signature below fills Alice's own
        // invitation. The changed flag is not inspected here.
        const std::string document = createText(content);
        bool changed = false;
        const std::string result =
            signer().signMainDocument(document, content, u"consent on content", 0, changed, u"", u"", u"", u"");
        // The holder is verified again so that the seal call which follows finds a verified card.
        bench->verifyHolder();
        return result;
    }

    /** Adds an invitation made by the document model itself, edited as the case needs. */
    static std::string withExtraInvitation(const std::string& document,
                                           const std::function<void(kvdoc::CompositeItem&)>& edit)
    {
        auto tree = parseDocument(document);
        // The signatory carries a 16-byte banner and the name Carol Petit, and the journal text
        // expected in the cases below names her.
        auto signatory = std::make_unique<kvdoc::CompositeItem>("Signatory");
        signatory->addChild(std::make_unique<kvdoc::BinaryItem>("Banner", std::string(16, '\x07'), 'B'));
        signatory->addChild(std::make_unique<kvdoc::NaturalPerson>(u"Carol", u"Petit", u"", u"", u""));
        auto invitation = std::make_unique<kvdoc::Signature>(9, std::move(signatory), u"Witness", "7");
        // The edit runs before the invitation is attached, so a case can remove or replace its
        // SigningCell or Signatory. It never becomes filled because it gets no DateSigned or
        // Value, so sealing drops it.
        edit(*invitation);
        tree->addChild(std::move(invitation));
        return looseBytes(*tree);
    }
};

TEST_F(SignerSealTest, AddsASealOverContentOrderAndConsent)
{
    const std::string signedDocument = signedByAlice();
    const auto before = parseDocument(signedDocument);
    const std::string groupTokenKeyCipher = cipherBytesOf(*childrenTagged(*before, "Snd%Token")[0], "Key");

    // A new subject and document type are passed, so the journal gains the overwrite and change
    // records checked below.
    const auto sealed = parseDocument(seal(signedDocument, u"OUR-REF-7", u"Final lease", u"C09-final", u"sent"));
    EXPECT_FALSE(sealed->contains("Snd%Token"));
    const auto& order = sealed->getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    EXPECT_EQ(order.getText("Reference"), u"OUR-REF-7");
    EXPECT_EQ(order.getText("Subject"), u"Final lease");
    EXPECT_EQ(order.getText("DocType"), u"C09-final");
    // The last three records hold, in order, the subject overwrite under the user context, the
    // type change, and the seal record under the Sender context.
    const std::vector<JournalRecord> records = journalRecords(*sealed);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[records.size() - 3].action, u"Subject 'Lease' overwritten by 'Final lease'");
    EXPECT_EQ(records[records.size() - 3].context, u"user:Alice Martin");
    EXPECT_EQ(records[records.size() - 2].action, u"DocType 'C01-contract' changed to 'C09-final'");
    EXPECT_EQ(records.back().context, u"Sender:Alice Martin");
    EXPECT_EQ(records.back().action, u"sealed document for sending");

    // The seal is stamped with phase 3-Sender, civil signature type, Alice's banner as signatory
    // and a sealing date.
    auto& sealItem = sealed->getChildAs<kvdoc::CompositeItem>("Snd%SenderSeal");
    EXPECT_EQ(sealItem.getText("Phase"), u"3-Sender");
    EXPECT_EQ(sealItem.getText("SignatureType"), u"2-Civil");
    EXPECT_EQ(sealItem.getChildAs<kvdoc::CompositeItem>("Signatory").getBinary("Banner"),
              bench->authentication().getCurrentPerson(0).getBanner());
    EXPECT_FALSE(sealItem.getDateTime("DateSealed").isNull());

    // The value block, recovered with the sender's certificate.
    const std::string value = recoverSigned(sealItem.getBinary("Certificate"), cipherBytesOf(sealItem, "Value"));
    ASSERT_EQ(value.size(), 100u);
    EXPECT_EQ(value.substr(0, 20),
              ripemd(
                  [&](kvinterfaces::HashAlgorithm& digest)
                  {
                      // The digest runs over these children in this exact order, so a change to
                      // the list or its order gives a different first slot.
                      for (const char* tag : { "VersionTag", "DateSealed", "Signatory", "SignedBy", "Protocol" })
                          sealItem.hashChild(digest, tag);
                  }));
    const std::string contentLink =
        ripemd([&](kvinterfaces::HashAlgorithm& digest) { sealed->hashChild(digest, "Doc%Content"); });
    EXPECT_EQ(value.substr(20, 20), contentLink);
    EXPECT_EQ(value.substr(40, 20),
              ripemd([&](kvinterfaces::HashAlgorithm& digest) { sealed->hashChild(digest, "Snd%ServiceOrder"); }));
    EXPECT_EQ(value.substr(80), std::string(20, '\0'));

    // Only the authentication group recovers the consent key, and with it the consent record.
    const std::string consentKey =
        decryptWithPrivateKey(testGroup().privateKeyPem(), cipherBytesOf(sealItem, "ConsentKey"));
    // The consent key is 52 bytes. Its first 20 bytes repeat the content link and its last 32 are
    // the AES credential for the consent cipher.
    ASSERT_EQ(consentKey.size(), 52u);
    EXPECT_EQ(consentKey.substr(0, 20), contentLink);
    const std::string consentBytes = aesDecrypt(consentKey.substr(20), cipherBytesOf(sealItem, "Consent"));
    // Slot 60..79 is the digest of the decrypted consent bytes, which ties the encrypted consent
    // to the signed value.
    EXPECT_EQ(value.substr(60, 20),
              ripemd([&](kvinterfaces::HashAlgorithm& digest)
                     { digest.hashUpdate(consentBytes.data(), consentBytes.data() + consentBytes.size()); }));

    kvdoc::CompositeItem consent("Consent");
    // Loading the plain consent bytes into a composite exposes its children for the checks below.
    consent.setValueBytes(consentBytes);
    EXPECT_EQ(consent.getText("DocType"), u"C09-final");
    ASSERT_TRUE(consent.contains("Snd%Token"));
    // The group token moves into the consent unchanged; its key cipher matches the bytes taken
    // before sealing.
    EXPECT_EQ(cipherBytesOf(consent.getChildAs<kvdoc::CompositeItem>("Snd%Token"), "Key"), groupTokenKeyCipher);
    const std::string groupTokenKey = decryptWithPrivateKey(testGroup().privateKeyPem(), groupTokenKeyCipher);
    // The token key decrypted with the group's private key also begins with the content link.
    EXPECT_EQ(groupTokenKey.substr(0, 20), contentLink);
    ASSERT_TRUE(consent.contains("Consentors"));
    const auto consentors = childrenTagged(consent.getChildAs<kvdoc::CompositeItem>("Consentors"), "Consentor");
    // Alice is the only signer, so exactly one consentor is listed, and she is also the sender.
    ASSERT_EQ(consentors.size(), 1u);
    EXPECT_EQ(consentors[0]->getBinary("Banner"), bench->authentication().getCurrentPerson(0).getBanner());
    EXPECT_EQ(consent.getChildAs<kvdoc::CompositeItem>("Sender").getBinary("Banner"),
              bench->authentication().getCurrentPerson(0).getBanner());
}

TEST_F(SignerSealTest, ALargeBodyIsSealedAsWrittenAndItsSourceIsLeftUnchanged)
{
    // Large enough that the working tree reads the body's cipher text in place.
    std::string content((2u << 20) + 3, ' ');
    for (std::size_t at = 0; at < content.size(); ++at)
        content[at] = static_cast<char>('A' + (at * 11) % 26);
    const std::string signedDocument = signedByAlice(content);
    const std::string before = signedDocument;

    const std::string sealedDocument = seal(signedDocument);
    // Sealing must not alter the caller's buffer, even though the body's cipher text is read in
    // place.
    EXPECT_TRUE(signedDocument == before);
    const auto source = parseDocument(signedDocument);
    const auto sealed = parseDocument(sealedDocument);
    const auto bodyOf = [](const kvdoc::CompositeItem& tree)
    {
        return cipherBytesOf(
            tree.getChildAs<kvdoc::CompositeItem>("Doc%Content").getChildAs<kvdoc::CompositeItem>("MainPart"), "Body");
    };
    // The body's cipher text reaches the sealed document byte for byte.
    EXPECT_TRUE(bodyOf(*sealed) == bodyOf(*source));
    auto& sealItem = sealed->getChildAs<kvdoc::CompositeItem>("Snd%SenderSeal");
    const std::string value = recoverSigned(sealItem.getBinary("Certificate"), cipherBytesOf(sealItem, "Value"));
    ASSERT_EQ(value.size(), 100u);
    // The content slot matches documentLinkOf the signed input, so the link was computed over the
    // body as written.
    EXPECT_EQ(value.substr(20, 20), documentLinkOf(signedDocument));
}

TEST_F(SignerSealTest, DropsUnfilledInvitationsInTheOrderFound)
{
    // Bob's certificate is read from his card. Alice's card then goes back in and is verified,
    // because the remaining calls act as Alice.
    bench->insert(bobCard().image);
    const std::string bobCertificate = bench->userCertificate();
    bench->insert(aliceCard().image);
    bench->verifyHolder();
    std::string document = signedByAlice();
    // Two invitations for Bob, as Witness and Reviewer, take cells 2 and 3 after Alice's cell 1.
    document = signer().inviteSignatory(document,
                                        { directoryEntryOf(bobCard(), u"Bob", u"Durand", bobCertificate, u"Witness"),
                                          directoryEntryOf(bobCard(), u"Bob", u"Durand", bobCertificate, u"Reviewer") },
                                        u"");
    bench->verifyHolder();

    const auto sealed = parseDocument(seal(document));
    // Sealing drops both unfilled invitations, which leaves only Alice's filled signature.
    EXPECT_EQ(childrenTagged(*sealed, "Doc%Signature").size(), 1u);
    const std::vector<JournalRecord> records = journalRecords(*sealed);
    ASSERT_GE(records.size(), 3u);
    // Removals are logged under the Sender context in the order the invitations appear, cell 2
    // before cell 3, just ahead of the seal record.
    EXPECT_EQ(records[records.size() - 3].context, u"Sender:Alice Martin");
    EXPECT_EQ(records[records.size() - 3].action, u"removed unfilled signature invitation for 'Bob Durand' in cell 2");
    EXPECT_EQ(records[records.size() - 2].action, u"removed unfilled signature invitation for 'Bob Durand' in cell 3");
}

TEST_F(SignerSealTest, NamesTheCellAndPartyOfADroppedInvitation)
{
    struct Case
    {
        const char* name;
        std::function<void(kvdoc::CompositeItem&)> edit;
        std::u16string action;
    };
    // A missing cell or signatory is named with question marks. A replacement cell is named 1.2.
    const Case cases[] = {
        { "plain", [](kvdoc::CompositeItem&) {}, u"removed unfilled signature invitation for 'Carol Petit' in cell 7" },
        { "no cell", [](kvdoc::CompositeItem& invitation) { invitation.removeAll("SigningCell"); },
          u"removed unfilled signature invitation for 'Carol Petit' in cell ?" },
        { "no signatory", [](kvdoc::CompositeItem& invitation) { invitation.removeAll("Signatory"); },
          u"removed unfilled signature invitation for '?\?\?' in cell 7" },
        { "nested cell",
          [](kvdoc::CompositeItem& invitation)
          {
              invitation.removeAll("SigningCell");
              invitation.addChild(
                  std::make_unique<kvdoc::SigningCell>(2, u"Witness", "/Doc%Content/MainPart", "1", 100, 100));
          },
          u"removed unfilled signature invitation for 'Carol Petit' in cell 1.2" },
    };
    const std::string document = signedByAlice();
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Each pass seals again, so the holder is verified before every call.
        bench->verifyHolder();
        const auto sealed = parseDocument(seal(withExtraInvitation(document, row.edit)));
        const std::vector<std::u16string> actions = journalActions(*sealed);
        ASSERT_GE(actions.size(), 2u);
        // The last action is the seal record, so the removal record is the one just before it.
        EXPECT_EQ(actions[actions.size() - 2], row.action);
    }
}

TEST_F(SignerSealTest, FailureCodes)
{
    const std::string document = signedByAlice();
    const std::string sealedOnce = seal(document);
    // Each edit works on a fresh parse of the signed document, so the cases never affect each
    // other.
    const auto edited = [&](const std::function<void(kvdoc::Tarnil&)>& edit)
    {
        auto tree = parseDocument(document);
        edit(*tree);
        return looseBytes(*tree);
    };
    struct Case
    {
        const char* name;
        std::string document;
        std::u16string reference;
        const char* className;
        int code;
        const char* fragment;
    };
    const Case cases[] = {
        { "sealed twice", sealedOnce, u"R", "keInvalidOperation", 10, "already sealed for sending" },
        { "registered copy",
          edited([](kvdoc::Tarnil& tree) { tree.addChild(std::make_unique<kvdoc::CompositeItem>("Doc%Journal")); }),
          u"R", "keInvalidOperation", 5,
          "requested operation 'seal and/or send' is not allowed on the current document state: [Original Document]" },
        { "no service order", edited([](kvdoc::Tarnil& tree) { tree.removeAll("Snd%ServiceOrder"); }), u"R",
          "keCorruptedDocument", 112, "Item 'Snd%ServiceOrder' is missing within Composite Item [document]" },
        { "empty reference", withExtraInvitation(document, [](kvdoc::CompositeItem&) {}), u"", "keInvalidOperation", 2,
          "'SignerSupportService::sealDocument(...)' invoked with invalid argument [reference]: 'Sender's reference "
          "cannot be left empty when sealing the document'" },
        { "no group token", edited([](kvdoc::Tarnil& tree) { tree.removeAll("Snd%Token"); }), u"R", "keSecurityBreach",
          112, "Item 'Snd%Token' is missing within Composite Item [document]" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        bench->verifyHolder();
        const std::string input = row.document;
        EXPECT_TRUE(failsWith([&] { signer().sealDocument(input, row.reference, 0, u"", u"", u""); }, row.className,
                              row.code, row.fragment));
        EXPECT_EQ(input, row.document);
    }
}
} // namespace
} // namespace signertest
