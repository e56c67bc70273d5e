#include "SignerTestFixture.h"

namespace signertest
{
namespace
{
using SignerEndToEndTest = SignerServiceTest;

struct Opened
{
    std::string document;
    std::string content;
    bool tokenFetched = false;
    bool invited = false;
    bool lastSignatory = false;
    bool preparing = false;
    std::u16string tokenText;
};

TEST_F(SignerEndToEndTest, CreateInviteSignSealAndVerifyWithTwoCards)
{
    const std::string content = "%PDF-1.7\nA lease between Alice Martin and Bob Durand.\n%%EOF\n";
    bench->insert(bobCard().image);
    const std::string bobCertificate = bench->userCertificate();

    // Alice creates, invites Bob and names him as addressee.
    bench->insert(aliceCard().image);
    bench->verifyHolder();
    std::string preSubmissionId;
    std::string document =
        signer().createDocument(content, preSubmissionId, true, u"Lessor", u"Lease", u"C01-contract", u"L-2024-1", u"");
    document = signer().inviteSignatory(
        document, { directoryEntryOf(bobCard(), u"Bob", u"Durand", bobCertificate, u"Lessee") }, u"Please sign");
    {
        auto tree = parseDocument(document);
        addAddressee(*tree, bobCard().bannerText, u"Durand", 1);
        document = serializeDocument(*tree);
    }

    const auto open = [&](const std::string& input)
    {
        bench->verifyHolder();
        Opened result;
        result.document = signer().openDocument(input, result.content, result.tokenFetched, result.invited,
                                                result.lastSignatory, result.preparing, result.tokenText);
        return result;
    };
    const auto sign = [&](const std::string& input, const std::string& plain)
    {
        bench->verifyHolder();
        bool changed = false;
        const std::string result =
            signer().signMainDocument(input, plain, u"consent on content", 0, changed, u"", u"", u"", u"");
        EXPECT_TRUE(changed);
        return result;
    };

    // Alice opens and signs first: Bob's signature is still to come.
    Opened alice = open(document);
    EXPECT_EQ(alice.content, content);
    EXPECT_TRUE(alice.invited);
    EXPECT_TRUE(alice.preparing);
    EXPECT_FALSE(alice.lastSignatory);
    document = sign(document, alice.content);

    // Bob's card deciphers his own token; he is the last to sign.
    bench->insert(bobCard().image);
    Opened bob = open(document);
    EXPECT_EQ(bob.content, content);
    EXPECT_EQ(bob.document, document);
    EXPECT_TRUE(bob.invited);
    EXPECT_TRUE(bob.lastSignatory);
    EXPECT_EQ(bob.tokenText, u"Please sign [Editor:Martin Alice]");
    document = sign(document, bob.content);

    // Alice seals: nothing unfilled is left to drop.
    bench->insert(aliceCard().image);
    bench->verifyHolder();
    const std::string sealed = signer().sealDocument(document, u"L-2024-1", 0, u"", u"", u"");
    const auto sealedTree = parseDocument(sealed);
    const auto signatures = childrenTagged(*sealedTree, "Doc%Signature");
    ASSERT_EQ(signatures.size(), 2u);
    EXPECT_TRUE(sealedTree->contains("Snd%SenderSeal"));
    EXPECT_FALSE(sealedTree->contains("Snd%Token"));

    // Both signatures verify, for Alice and for Bob, down to content and consent.
    for (const kvcardkit::MadeCard* holder : { &aliceCard(), &bobCard() })
    {
        bench->insert(holder->image);
        bench->verifyHolder();
        std::vector<std::shared_ptr<kvinterfaces::Signatory>> signatories;
        EXPECT_EQ(signer().verifyAllSignatures(sealed, 2, signatories), 2);
        ASSERT_EQ(signatories.size(), 2u);
        for (const auto& record : signatories)
        {
            EXPECT_EQ(record->getVerificationStatus(), 3) << kvutils::toUtf8(record->getVerificationMessage());
            EXPECT_EQ(record->getPhase(), 1);
        }
        const bool aliceFirst = signatories[0]->getUserId() == kvutils::fromUtf8(aliceCard().bannerText);
        const auto& bobRecord = aliceFirst ? signatories[1] : signatories[0];
        EXPECT_EQ(bobRecord->getUserId(), kvutils::fromUtf8(bobCard().bannerText));
        EXPECT_EQ(bobRecord->getRole(), u"Lessee");
    }
    const auto bobSignature = signatures[0]->getChildAs<kvdoc::CompositeItem>("Signatory").getBinary("Banner") ==
                                      bench->authentication().getCurrentPerson(0).getBanner()
                                  ? signatures[0]
                                  : signatures[1];
    EXPECT_EQ(bobSignature->getText("SignatureType"), u"3-Functional");

    // The sealed document can be neither signed nor sealed again.
    bench->verifyHolder();
    EXPECT_TRUE(failsWith([&] { sign(sealed, content); }, "keInvalidOperation", 10));
    EXPECT_TRUE(failsWith([&] { signer().sealDocument(sealed, u"R", 0, u"", u"", u""); }, "keInvalidOperation", 10));
}
} // namespace
} // namespace signertest
