#include "SignerTestFixture.h"

#include "model/base/Banner.h"

#include <cctype>

#include "model/base/ByteCodecs.h"
#include "model/persons/PartyText.h"

namespace signertest
{
namespace
{
class SignerInviteTest : public SignerServiceTest
{
protected:
    void SetUp() override
    {
        SignerServiceTest::SetUp();
        bench->insert(bobCard().image);
        bobCertificate = bench->userCertificate();
        bench->insert(aliceCard().image);
        bench->verifyHolder();
    }

    std::shared_ptr<kvinterfaces::DirectoryEntry> bob(const std::u16string& role = std::u16string())
    {
        return directoryEntryOf(bobCard(), u"Bob", u"Durand", bobCertificate, role);
    }

    std::string bobCertificate;
};

TEST_F(SignerInviteTest, InvitesAnInviteeWithATokenForTheContentKey)
{
    const std::string document = createText("Terms to sign");
    auto entry = bob(u"Witness");
    entry->setFunction(u"Notary");
    entry->setFunctionFor(u"Durand & Fils");
    entry->setDivision(u"Deeds");
    const auto invited = parseDocument(signer().inviteSignatory(document, { entry }, u"Please sign"));

    const auto signatures = childrenTagged(*invited, "Doc%Signature");
    ASSERT_EQ(signatures.size(), 2u);
    const kvdoc::CompositeItem& invitation = *signatures[1];
    const auto& signatory = invitation.getChildAs<kvdoc::CompositeItem>("Signatory");
    EXPECT_EQ(signatory.getBinary("Banner"), kvutils::parseHexString(bobCard().bannerText));
    EXPECT_EQ(kvdoc::getFormattedPerson(signatory, 3), u"Bob Durand, Notary - Deeds, Durand & Fils");
    EXPECT_EQ(invitation.getChildAs<kvdoc::CompositeItem>("SigningCell").getText("Role"), u"Witness");
    EXPECT_EQ(invitation.getChildAs<kvdoc::CompositeItem>("SigningCell").getInteger("Sequence"), 2);

    const auto tokens = childrenTagged(*invited, "Local%Token");
    ASSERT_EQ(tokens.size(), 2u);
    const kvdoc::CompositeItem* bobToken = nullptr;
    for (const kvdoc::CompositeItem* token : tokens)
    {
        if (token->getText("Owner") == u"8.0.0.0.2")
            bobToken = token;
    }
    ASSERT_NE(bobToken, nullptr);
    EXPECT_EQ(bobToken->getText("Text"), u"Please sign");
    EXPECT_EQ(bobToken->getText("Context"), u"Editor:Martin Alice");
    ASSERT_FALSE(journalActions(*invited).empty());
    EXPECT_EQ(journalActions(*invited).back(), u"has invited to sign Bob Durand, Notary");

    // Bob's card deciphers his token: the key is the document's.
    bench->insert(bobCard().image);
    bench->verifyHolder();
    EXPECT_EQ(openedContent(serializeDocument(*invited)), "Terms to sign");
}

TEST_F(SignerInviteTest, EmptyListKeepsTheDocument)
{
    const std::string document = createText();
    EXPECT_EQ(signer().inviteSignatory(document, {}, u"text"), document);
}

TEST_F(SignerInviteTest, WritesTheBannerThatTheTextStandsFor)
{
    auto entry = bob();
    std::string lowerCase = bobCard().bannerText;
    for (char& character : lowerCase)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    entry->setBanner(kvutils::fromUtf8(lowerCase));
    const auto invited = parseDocument(signer().inviteSignatory(createText(), { entry }, u""));
    const auto signatures = childrenTagged(*invited, "Doc%Signature");
    ASSERT_EQ(signatures.size(), 2u);
    kvutils::Banner banner;
    kvutils::parseBannerText(banner.data(), bobCard().bannerText);
    EXPECT_EQ(signatures[1]->getChildAs<kvdoc::CompositeItem>("Signatory").getBinary("Banner"), banner.toBytes());
}

TEST_F(SignerInviteTest, TheKeyGoesOnlyToTheInviteesOwnSoundCertificate)
{
    auto namedForAnother = bob();
    namedForAnother->setBanner(u"0000:0001:0000:0000:0000:0000:0000:0001");
    EXPECT_TRUE(failsWith([&] { signer().inviteSignatory(createText(), { namedForAnother }, u""); },
                          "keInvalidOperation", 2, "must belong to the invitee"));
    auto notACertificate = bob();
    notACertificate->setCertificate("not a certificate");
    EXPECT_TRUE(failsWith([&] { signer().inviteSignatory(createText(), { notACertificate }, u""); },
                          "keInvalidOperation", 2, "must be a readable certificate"));
}

TEST_F(SignerInviteTest, FailureCodes)
{
    const std::string document = createText();
    const auto withBanner = [&](const std::u16string& banner)
    {
        auto entry = bob();
        entry->setBanner(banner);
        return entry;
    };
    const auto moral = [&]
    {
        auto entry = bob();
        entry->setPersonType(kvinterfaces::DirectoryEntry::moralPersonType);
        return entry;
    };
    const auto moralWithoutCertificate = [&]
    {
        auto entry = moral();
        entry->setCertificate("");
        return entry;
    };
    const char* const bannerReason =
        "must own a not empty and complete banner whose representation is always 39 chars long";

    struct Case
    {
        const char* name;
        std::vector<std::shared_ptr<kvinterfaces::DirectoryEntry>> entries;
        const char* className;
        int code;
        std::string fragment;
    };
    const Case cases[] = {
        { "moral person second",
          { bob(u"Witness"), moral() },
          "keInvalidOperation",
          2,
          "[invited signatory 2]: 'must be a Natural Person'" },
        { "empty certificate before the type",
          { moralWithoutCertificate() },
          "keInvalidOperation",
          2,
          "[invited signatory 1 publicKeyCertificate]: 'must be supplied (empty certif not allowed)'" },
        { "banner of 38 characters",
          { withBanner(u"0000:0001:0000:0000:0000:0000:0000:001") },
          "keInvalidOperation",
          2,
          bannerReason },
        { "banner of 40 characters",
          { withBanner(u"0000:0001:0000:0000:0000:0000:0000:00011") },
          "keInvalidOperation",
          2,
          bannerReason },
        { "banner that is no hexadecimal",
          { withBanner(u"0000:0001:0000:0000:0000:0000:0000:00G1") },
          "keInvalidOperation",
          2,
          bannerReason },
        { "null entry", { nullptr }, "keInvalidOperation", 2, "[invited signatory 1]: 'must be supplied'" },
        { "cell taken by another signatory",
          { [&]
            {
                auto entry = bob();
                entry->setSigningCell(u"1");
                return entry;
            }() },
          "keInvalidOperation",
          4,
          "the referenced signing cell is not free" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        bench->verifyHolder();
        EXPECT_TRUE(failsWith([&] { signer().inviteSignatory(document, row.entries, u""); }, row.className, row.code,
                              row.fragment));
    }

    auto tree = parseDocument(document);
    tree->removeAll("Local%Token");
    const std::string withoutToken = serializeDocument(*tree);
    EXPECT_TRUE(failsWith([&] { signer().inviteSignatory(withoutToken, { bob() }, u""); }, "keCorruptedDocument", 112,
                          "Item '(Local|Rcp)%Token[Owner==8.0.0.0.1]' is missing within Composite Item [kavro "
                          "document]"));
}
} // namespace
} // namespace signertest
