// Which invitation and which token key a holder's operations may use.
#include "SignerTestFixture.h"

#include "model/base/Banner.h"

#include <functional>

namespace signertest
{
namespace
{

std::string bannerBytes(const std::string& bannerText)
{
    kvutils::Banner banner;
    kvutils::parseBannerText(banner.data(), bannerText);
    return banner.toBytes();
}

class SignerHolderChecksTest : public SignerServiceTest
{
protected:
    std::string certificateOf(const kvcardkit::MadeCard& card)
    {
        bench->insert(card.image);
        const std::string certificate = bench->userCertificate();
        bench->insert(aliceCard().image);
        bench->verifyHolder();
        return certificate;
    }
};

TEST_F(SignerHolderChecksTest, ANamesakesEarlierCellIsNeverSigned)
{
    const std::string content = "Terms";
    const std::string namesakeCertificate = certificateOf(aliceNamesakeCard());
    std::string id;
    const std::string plain = signer().createDocument(content, id, false, u"", u"Lease", u"C01-contract", u"R", u"");
    bench->verifyHolder();
    const std::string invited =
        signer().inviteSignatory(plain,
                                 { directoryEntryOf(aliceNamesakeCard(), u"Alice", u"Martin", namesakeCertificate),
                                   directoryEntryOf(aliceCard(), u"Alice", u"Martin", bench->userCertificate()) },
                                 u"");
    bench->verifyHolder();

    bool changed = false;
    const std::string signedDocument = signer().signMainDocument(invited, content, u"", 0, changed, u"", u"", u"", u"");
    ASSERT_TRUE(changed);
    std::string namesakeState = "missing", ownState = "missing";
    const auto tree = parseDocument(signedDocument);
    for (kvdoc::CompositeItem* signature : childrenTagged(*tree, "Doc%Signature"))
    {
        const std::string banner = signature->getChildAs<kvdoc::CompositeItem>("Signatory").getBinary("Banner");
        const std::string state = signature->contains("DateSigned") ? "signed" : "open";
        if (banner == bannerBytes(aliceNamesakeCard().bannerText))
            namesakeState = state;
        if (banner == bannerBytes(aliceCard().bannerText))
            ownState = state;
    }
    EXPECT_EQ(namesakeState, "open");
    EXPECT_EQ(ownState, "signed");
}

TEST_F(SignerHolderChecksTest, AStaleTokenKeyIsRefusedBeforeItServes)
{
    const std::string content = "Terms";
    const std::string document = createText(content);
    const std::string bobCertificate = certificateOf(bobCard());
    const std::string otherLink = documentLinkOf(createText("Another document"));
    const std::string credential(32, 'k');

    const auto withHolderKey = [&](const std::string& plainKey)
    {
        auto tree = parseDocument(document);
        tree->removeAll("Local%Token");
        tree->addChild(tokenWithKey("Local%Token", u"8.0.0.0.1", aliceCard().publicKeyPem, plainKey));
        return serializeDocument(*tree);
    };
    struct Key
    {
        const char* name;
        std::string plainKey;
        std::string fragment;
    };
    const Key keys[] = {
        { "another document's key", otherLink + credential,
          "data 'document link' detected invalid at security step '%s' - 'recalculated value does not match" },
        { "a key cut to 40 bytes", (documentLinkOf(document) + credential).substr(0, 40),
          "data 'decrypted key' detected invalid at security step '%s' - 'bad length'" },
    };
    struct Operation
    {
        const char* step;
        std::function<void(const std::string&)> run;
    };
    // Opening decrypts beside taking the link: a refused key must leave no content behind.
    std::string openedContent;
    const Operation operations[] = {
        { "acquire credit to open the document",
          [&](const std::string& bytes)
          {
              openedContent = "left over";
              bool fetched = false, invited = false, last = false, preparing = false;
              std::u16string tokenText;
              signer().openDocument(bytes, openedContent, fetched, invited, last, preparing, tokenText);
          } },
        { "acquire credit to open the document",
          [&](const std::string& bytes)
          {
              std::vector<std::shared_ptr<kvinterfaces::Signatory>> signatories;
              signer().verifyAllSignatures(bytes, 2, signatories);
          } },
        { "sign the main document",
          [&](const std::string& bytes)
          {
              bool changed = false;
              signer().signMainDocument(bytes, content, u"", 0, changed, u"", u"", u"", u"");
          } },
        { "invite signatories",
          [&](const std::string& bytes) {
              signer().inviteSignatory(bytes, { directoryEntryOf(bobCard(), u"Bob", u"Durand", bobCertificate) }, u"");
          } },
    };
    for (const Key& key : keys)
    {
        for (const Operation& operation : operations)
        {
            SCOPED_TRACE(std::string(key.name) + " / " + operation.step);
            bench->verifyHolder();
            std::string fragment = key.fragment;
            fragment.replace(fragment.find("%s"), 2, operation.step);
            EXPECT_TRUE(
                failsWith([&] { operation.run(withHolderKey(key.plainKey)); }, "keSecurityBreach", 605, fragment));
            EXPECT_EQ(openedContent, "");
        }
    }
}
} // namespace
} // namespace signertest
