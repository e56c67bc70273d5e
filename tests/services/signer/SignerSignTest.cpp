/*
 * Tests signMainDocument, which fills the card holder's invitation in a document with a card
 * signature. It also replaces envelope texts and adds a note. A fixture wraps the call so that the
 * changed out-flag is returned together with the new bytes. Helpers edit a parsed copy of the
 * document to plant banners, phases, seals or missing tokens. The tests recover the signed
 * 100-byte value with the embedded certificate and compare each of its five 20-byte slots with
 * digests computed here. Failure cases check the error class, code and message, and confirm that
 * changed comes back false.
 */
#include "SignerTestFixture.h"

#include "model/base/Banner.h"
#include "model/items/BinaryItem.h"
#include "model/items/TextItem.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

#include <functional>

namespace signertest
{
namespace
{
class SignerSignTest : public SignerServiceTest
{
protected:
    // Pairs the signed bytes with the flag that signMainDocument writes through its reference
    // argument.
    struct Signed
    {
        std::string document;
        bool changed = false;
    };

    Signed sign(const std::string& document, const std::string& content, const std::u16string& consent,
                const std::u16string& subject = u"", const std::u16string& documentType = u"",
                const std::u16string& note = u"")
    {
        Signed result;
        result.document =
            signer().signMainDocument(document, content, consent, 0, result.changed, u"", subject, documentType, note);
        return result;
    }

    // Follows Doc%Content to MainPart, where the encrypted body lives.
    static const kvdoc::CompositeItem& mainPartOf(const kvdoc::CompositeItem& tree)
    {
        return tree.getChildAs<kvdoc::CompositeItem>("Doc%Content").getChildAs<kvdoc::CompositeItem>("MainPart");
    }

    /** The document with its (only) invitation's signatory banner byte 13 set to the value. */
    static std::string withSignatoryByte13(const std::string& document, unsigned char value)
    {
        auto tree = parseDocument(document);
        auto& signatory = childrenTagged(*tree, "Doc%Signature")[0]->getChildAs<kvdoc::CompositeItem>("Signatory");
        std::string banner = signatory.getBinary("Banner");
        banner[13] = static_cast<char>(value);
        signatory.removeAll("Banner");
        signatory.addChild(std::make_unique<kvdoc::BinaryItem>("Banner", std::string(), 'B'));
        signatory.addChild(std::make_unique<kvdoc::BinaryItem>("Banner", banner, 'B'));
        return serializeDocument(*tree);
    }
};

TEST_F(SignerSignTest, FillsTheInvitationWithACardSignature)
{
    const std::string content = "Lease terms, final.\n";
    const std::string document = createText(content);
    // The content link is taken from the unsigned document. Matching it in the signature shows
    // that signing left Doc%Content as it was.
    const std::string contentLink =
        ripemd([&](kvinterfaces::HashAlgorithm& digest) { parseDocument(document)->hashChild(digest, "Doc%Content"); });

    // The consent is non-empty, so the signature gets an encrypted Consent child.
    const Signed result = sign(document, content, u"consent on content");
    EXPECT_TRUE(result.changed);
    const auto tree = parseDocument(result.document);
    const auto signatures = childrenTagged(*tree, "Doc%Signature");
    ASSERT_EQ(signatures.size(), 1u);
    kvdoc::CompositeItem& signature = *signatures[0];
    EXPECT_EQ(signature.getText("SignatureType"), u"2-Civil");
    EXPECT_FALSE(signature.getDateTime("DateSigned").isNull());
    EXPECT_EQ(signature.getChildAs<kvdoc::CompositeItem>("VersionTag").getInteger("Version"), 2);
    EXPECT_EQ(signature.findChild("Consent").marker, kvdoc::ItemMarker_Encrypted);
    // The stored cipher text must not contain the plain consent word.
    EXPECT_EQ(cipherBytesOf(signature, "Consent").find("consent"), std::string::npos);

    const std::string certificate = signature.getBinary("Certificate");
    EXPECT_FALSE(certificate.empty());
    const std::string value = recoverSigned(certificate, cipherBytesOf(signature, "Value"));
    ASSERT_EQ(value.size(), 100u);
    // The first slot digests the signature's own children in this fixed order. Unlike a seal, a
    // signature also includes ExOfficio and SigningCell.
    const std::string ownDigest = ripemd(
        [&](kvinterfaces::HashAlgorithm& digest)
        {
            for (const char* tag :
                 { "VersionTag", "DateSigned", "Signatory", "SignedBy", "ExOfficio", "SigningCell", "Protocol" })
                signature.hashChild(digest, tag);
        });
    EXPECT_EQ(value.substr(0, 20), ownDigest);
    EXPECT_EQ(value.substr(20, 20), contentLink);
    // The third slot digests the plain content bytes handed to the call; in a seal this slot holds
    // the service-order digest instead.
    EXPECT_EQ(value.substr(40, 20), ripemd([&](kvinterfaces::HashAlgorithm& digest)
                                           { digest.hashUpdate(content.data(), content.data() + content.size()); }));
    // The consent is hashed as UTF-8 bytes of the UTF-16 text.
    const std::string consentBytes = kvutils::toUtf8(u"consent on content");
    EXPECT_EQ(value.substr(60, 20),
              ripemd([&](kvinterfaces::HashAlgorithm& digest)
                     { digest.hashUpdate(consentBytes.data(), consentBytes.data() + consentBytes.size()); }));
    EXPECT_EQ(value.substr(80), std::string(20, '\0'));

    const std::vector<JournalRecord> records = journalRecords(*tree);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().context, u"user:Alice Martin");
    // Signing adds one journal record under the user context naming the filled cell.
    EXPECT_EQ(records.back().action, u"has signed in cell 1");
}

TEST_F(SignerSignTest, WithoutConsentTheConsentPartIsZero)
{
    const std::string content = "Terms";
    const Signed result = sign(createText(content), content, u"");
    const auto tree = parseDocument(result.document);
    const kvdoc::CompositeItem& signature = *childrenTagged(*tree, "Doc%Signature")[0];
    // An empty consent leaves out the Consent item altogether.
    EXPECT_FALSE(signature.contains("Consent"));
    const std::string value = recoverSigned(signature.getBinary("Certificate"), cipherBytesOf(signature, "Value"));
    ASSERT_EQ(value.size(), 100u);
    // Both the consent slot and the trailing slot are zero, so bytes 60..99 are all zero.
    EXPECT_EQ(value.substr(60, 40), std::string(40, '\0'));
}

TEST_F(SignerSignTest, ALargeBodyIsWrittenBackAsItWasAndItsSourceIsLeftUnchanged)
{
    // Large enough that the working tree reads the body's cipher text in place.
    std::string content((3u << 20) + 11, ' ');
    for (std::size_t at = 0; at < content.size(); ++at)
        content[at] = static_cast<char>('a' + (at * 7) % 26);
    const std::string document = createText(content);
    const std::string before = document;

    const Signed result = sign(document, content, u"");
    EXPECT_TRUE(result.changed);
    // The caller's buffer stays unchanged even though the large body's cipher text is read in
    // place.
    EXPECT_TRUE(document == before);
    const auto source = parseDocument(document);
    const auto signedTree = parseDocument(result.document);
    EXPECT_TRUE(cipherBytesOf(mainPartOf(*signedTree), "Body") == cipherBytesOf(mainPartOf(*source), "Body"));
    EXPECT_EQ(childrenTagged(*signedTree, "Doc%Signature").size(), 1u);
    // openedContent uses the card, so the holder is verified again after signing.
    bench->verifyHolder();
    // Opening the signed document returns the original content, which shows the body survived the
    // rewrite.
    EXPECT_TRUE(openedContent(result.document) == content);
}

TEST_F(SignerSignTest, ReplacesEnvelopeTextsAndAddsTheNote)
{
    const std::string content = "Terms";
    const Signed result = sign(createText(content), content, u"ok", u"New lease", u"C02-amendment", u"signed today");
    const auto tree = parseDocument(result.document);
    const auto& order = tree->getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    EXPECT_EQ(order.getText("Subject"), u"New lease");
    EXPECT_EQ(order.getText("DocType"), u"C02-amendment");
    // Signing logs the subject overwrite, then the type change, then the signature record.
    const std::vector<std::u16string> actions = journalActions(*tree);
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(actions[actions.size() - 3], u"Subject 'Lease' overwritten by 'New lease'");
    EXPECT_EQ(actions[actions.size() - 2], u"DocType 'C01-contract' changed to 'C02-amendment'");
    EXPECT_EQ(actions.back(), u"has signed in cell 1");
    const auto& note = tree->getChildAs<kvdoc::CompositeItem>("Local%Note");
    // The note text appears in the Local%Note value bytes.
    EXPECT_NE(note.getValueBytes(nullptr).find("signed today"), std::string::npos);
}

TEST_F(SignerSignTest, TakesAnInvitationByNameOnlyWhenItsBannerIsEmpty)
{
    const std::string content = "Terms";
    const std::string document = createText(content);
    // This rebuilds the first invitation's signatory with only the given banner.
    const auto withBanner = [&](const std::string& banner)
    {
        auto tree = parseDocument(document);
        auto& signatory = childrenTagged(*tree, "Doc%Signature")[0]->getChildAs<kvdoc::CompositeItem>("Signatory");
        signatory.removeAll("Banner");
        signatory.addChild(std::make_unique<kvdoc::BinaryItem>("Banner", banner, 'B'));
        return serializeDocument(*tree);
    };
    {
        bench->verifyHolder();
        // With an empty banner the invitation is matched by the holder's name and gets filled.
        const Signed result = sign(withBanner(std::string()), content, u"");
        const auto signedTree = parseDocument(result.document);
        EXPECT_TRUE(childrenTagged(*signedTree, "Doc%Signature")[0]->contains("DateSigned"));
        EXPECT_EQ(childrenTagged(*signedTree, "Doc%Signature")[0]->getText("SignatureType"), u"2-Civil");
    }
    // Another banner under the holder's name is a namesake's cell.
    std::string namesakeBanner(16, '\0');
    // A single non-zero byte makes a banner different from Alice's while her name stays on the
    // signatory.
    namesakeBanner[12] = '\x07';
    const std::string namesakeCell = withBanner(namesakeBanner);
    bench->verifyHolder();
    bool changed = true;
    EXPECT_TRUE(failsWith([&]
                          { signer().signMainDocument(namesakeCell, content, u"", 0, changed, u"", u"", u"", u""); },
                          "keInvalidOperation", 8, "without a previously enclosed invitation to sign"));
    EXPECT_FALSE(changed);
}

TEST_F(SignerSignTest, FailureCodes)
{
    const std::string content = "Terms";
    const std::string document = createText(content);
    // A document Alice has already signed, which is used to trigger code 9.
    const std::string signedOnce = sign(document, content, u"").document;

    const auto edited = [&](const std::function<void(kvdoc::Tarnil&)>& edit)
    {
        auto tree = parseDocument(document);
        edit(*tree);
        return looseBytes(*tree);
    };
    // This replaces the invitation's Phase text to drive the phase checks.
    const auto withPhase = [&](const std::u16string& phase)
    {
        return edited(
            [&](kvdoc::Tarnil& tree)
            {
                auto& invitation = *childrenTagged(tree, "Doc%Signature")[0];
                invitation.removeAll("Phase");
                invitation.addChild(std::make_unique<kvdoc::TextItem>("Phase", phase));
            });
    };
    std::string bobCertificate;
    {
        // Bob's certificate is read from his card and Alice is reinserted and verified.
        bench->insert(bobCard().image);
        bobCertificate = bench->userCertificate();
        bench->insert(aliceCard().image);
        bench->verifyHolder();
    }
    std::string onlyBobInvited;
    {
        std::string id;
        // The false argument skips inviting the editor, so only Bob's invitation is present.
        const std::string plain =
            signer().createDocument(content, id, false, u"", u"Lease", u"C01-contract", u"R", u"");
        onlyBobInvited =
            signer().inviteSignatory(plain, { directoryEntryOf(bobCard(), u"Bob", u"Durand", bobCertificate) }, u"");
    }
    // The "signed a second time" message quotes Alice's banner text.
    const std::string aliceBanner = aliceCard().bannerText;

    struct Case
    {
        const char* name;
        std::string document;
        const char* className;
        int code;
        std::string fragment;
    };
    const Case cases[] = {
        { "sealed, not registered",
          edited([](kvdoc::Tarnil& tree) { tree.addChild(std::make_unique<kvdoc::CompositeItem>("Snd%SenderSeal")); }),
          "keInvalidOperation", 10, "already sealed for sending" },
        { "invitation for another person only", onlyBobInvited, "keInvalidOperation", 8,
          "cannot be signed by [Martin Alice] without a previously enclosed invitation to sign" },
        { "signed a second time", signedOnce, "keInvalidOperation", 9,
          "the user [Alice Martin] identified by [" + aliceBanner + "] has already signed the document in cell [1]" },
        { "phase of a sender", withPhase(u"3-Sender"), "keInvalidOperation", 5,
          "'SignerSupportService::signMainDocument' is not allowed on the current document state: [signature "
          "phase3-Sender]" },
        { "contractor without notice", withPhase(u"2-Contractor"), "keInvalidOperation", 112,
          "Item 'Doc%RegisteredDeliveryNotice' is missing within Composite Item [original document]" },
        { "no token", edited([](kvdoc::Tarnil& tree) { tree.removeAll("Local%Token"); }), "keCorruptedDocument", 112,
          "(Local|Rcp)%Token[Owner==8.0.0.0.1]" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Each case reaches the card, so the holder is verified before every call.
        bench->verifyHolder();
        // Starting from true proves that every failing case resets the flag.
        bool changed = true;
        EXPECT_TRUE(
            failsWith([&] { signer().signMainDocument(row.document, content, u"c", 0, changed, u"", u"", u"", u""); },
                      row.className, row.code, row.fragment));
        EXPECT_FALSE(changed);
    }
}

TEST_F(SignerSignTest, SealedDocumentFailsBeforeTheCardIsUsed)
{
    auto tree = parseDocument(createText("Terms"));
    tree->addChild(std::make_unique<kvdoc::CompositeItem>("Snd%SenderSeal"));
    const std::string sealed = looseBytes(*tree);
    // Without a verified holder a card operation would fail otherwise.
    bench->authentication().releaseCard();
    bool changed = false;
    EXPECT_TRUE(failsWith([&] { signer().signMainDocument(sealed, "Terms", u"", 0, changed, u"", u"", u"", u""); },
                          "keInvalidOperation", 10));
}
} // namespace
} // namespace signertest
