#include "SignerTestFixture.h"

#include "model/base/RegexCache.h"
#include "model/items/EncryptedItem.h"

namespace signertest
{
namespace
{
using SignerCreateTest = SignerServiceTest;

std::u16string serviceOrderText(const kvdoc::Tarnil& document, const char* tag)
{
    return document.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder").getText(tag);
}

TEST_F(SignerCreateTest, GeneratesPreSubmissionIdOnlyWhenEmpty)
{
    std::string generated;
    const auto first =
        parseDocument(signer().createDocument("text", generated, false, u"", u"Subject", u"C01-contract", u"REF", u""));
    EXPECT_TRUE(kvutils::matchesWhole(generated, "[0-9A-F]{32}")) << generated;
    EXPECT_EQ(serviceOrderText(*first, "PreSubmissionUID"), kvutils::fromUtf8(generated));

    std::string again;
    signer().createDocument("text", again, false, u"", u"Subject", u"C01-contract", u"REF", u"");
    EXPECT_NE(again, generated);

    std::string given = "FILE-PATH-DERIVED-ID";
    const auto kept =
        parseDocument(signer().createDocument("text", given, false, u"", u"Subject", u"C01-contract", u"REF", u""));
    EXPECT_EQ(given, "FILE-PATH-DERIVED-ID");
    EXPECT_EQ(serviceOrderText(*kept, "PreSubmissionUID"), u"FILE-PATH-DERIVED-ID");
}

TEST_F(SignerCreateTest, BuildsEnvelopeTokensAndEncryptedContent)
{
    std::string id;
    const auto document = parseDocument(
        signer().createDocument("Plain terms.\n", id, false, u"", u"Lease", u"C01-contract", u"REF-9", u"first draft"));
    EXPECT_EQ(serviceOrderText(*document, "Subject"), u"Lease");
    EXPECT_EQ(serviceOrderText(*document, "DocType"), u"C01-contract");
    EXPECT_EQ(serviceOrderText(*document, "Reference"), u"REF-9");
    EXPECT_TRUE(childrenTagged(*document, "Doc%Signature").empty());

    const auto& mainPart =
        document->getChildAs<kvdoc::CompositeItem>("Doc%Content").getChildAs<kvdoc::CompositeItem>("MainPart");
    EXPECT_EQ(mainPart.findChild("Body").marker, kvdoc::ItemMarker_Encrypted);
    EXPECT_EQ(cipherBytesOf(mainPart, "Body").find("Plain terms."), std::string::npos);

    const auto localTokens = childrenTagged(*document, "Local%Token");
    ASSERT_EQ(localTokens.size(), 1u);
    EXPECT_EQ(localTokens[0]->getText("Owner"), u"8.0.0.0.1");
    EXPECT_EQ(localTokens[0]->getText("Context"), u"EditorSelf");
    ASSERT_EQ(childrenTagged(*document, "Snd%Token").size(), 1u);
    EXPECT_EQ(childrenTagged(*document, "Snd%Token")[0]->getText("Context"), u"EditorAuthenticationGroup");

    const auto& note = document->getChildAs<kvdoc::CompositeItem>("Local%Note");
    EXPECT_EQ(note.getText("Context"), u"Editor:Alice Martin");
    EXPECT_EQ(note.getText("Text"), u"first draft");
}

TEST_F(SignerCreateTest, InvitesTheEditorInARoleCell)
{
    struct Case
    {
        std::u16string editorRole;
        std::u16string expectedRole;
    };
    for (const Case& row : { Case { u"", u"Principal" }, Case { u"Editor", u"Editor" } })
    {
        const auto document = parseDocument(createText("Terms.", true, row.editorRole));
        const auto signatures = childrenTagged(*document, "Doc%Signature");
        ASSERT_EQ(signatures.size(), 1u);
        const kvdoc::CompositeItem& invitation = *signatures[0];
        EXPECT_EQ(invitation.getText("SignatureType"), u"1-InvitationToSign");
        EXPECT_EQ(invitation.getText("Phase"), u"1-Consentor");
        EXPECT_EQ(invitation.getChildAs<kvdoc::CompositeItem>("SigningCell").getText("Role"), row.expectedRole);
        EXPECT_EQ(invitation.getChildAs<kvdoc::CompositeItem>("Signatory").getBinary("Banner"),
                  bench->authentication().getCurrentPerson(0).getBanner());
        // Still one token for the editor: the invitation's replaced the creation's.
        ASSERT_EQ(childrenTagged(*document, "Local%Token").size(), 1u);
        EXPECT_EQ(childrenTagged(*document, "Local%Token")[0]->getText("Context"), u"Editor:Alice Martin");
    }
}

TEST_F(SignerCreateTest, LabelsTheContentSyntax)
{
    struct Case
    {
        std::string content;
        std::u16string documentType;
        std::u16string syntax;
    };
    const Case cases[] = {
        { "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", u"C01-contract", u"PDF/A2" },
        { "Plain UTF-8 text \xC3\xA9t\xC3\xA9\n", u"C01-contract", u"TXT/UTF-8" },
        { std::string("\x01\x02\x03", 3), u"C01-contract", u"BINARY" },
        { "%PDF-1.7 text that is a file", u"file:contract.pdf", u"BINARY" },
        { "Plain text", u"file:notes.txt", u"BINARY" },
        // Longer than one piece of the cipher (16 KiB): the stray byte only in a later piece, or in the last bytes.
        { std::string(40000, 'a') + "\r\n\t" + std::string(100, 'b'), u"C01-contract", u"TXT/UTF-8" },
        { std::string(16384, 'a') + '\x07' + std::string(20000, 'b'), u"C01-contract", u"BINARY" },
        { std::string(40000, 'a') + '\x1b', u"C01-contract", u"BINARY" },
    };
    for (const Case& row : cases)
    {
        std::string id;
        const auto document =
            parseDocument(signer().createDocument(row.content, id, false, u"", u"S", row.documentType, u"R", u""));
        const auto& mainPart =
            document->getChildAs<kvdoc::CompositeItem>("Doc%Content").getChildAs<kvdoc::CompositeItem>("MainPart");
        EXPECT_EQ(mainPart.getText("Syntax"), row.syntax) << kvutils::toUtf8(row.documentType);
        EXPECT_EQ(mainPart.getText("Label"), u"MainDocument");
    }
}

TEST_F(SignerCreateTest, TwoDocumentsOfOneContentDifferInKeysAndVersions)
{
    const auto first = parseDocument(createText("Same content"));
    const auto second = parseDocument(createText("Same content"));
    const auto bodyOf = [](const kvdoc::Tarnil& document)
    {
        return cipherBytesOf(
            document.getChildAs<kvdoc::CompositeItem>("Doc%Content").getChildAs<kvdoc::CompositeItem>("MainPart"),
            "Body");
    };
    EXPECT_NE(bodyOf(*first), bodyOf(*second));
    const auto markerOf = [](const kvdoc::Tarnil& document)
    {
        return document.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder")
            .getChildAs<kvdoc::CompositeItem>("VersionTag")
            .findChild("Marker")
            .getValueBytes(nullptr);
    };
    EXPECT_NE(markerOf(*first), markerOf(*second));
    EXPECT_NE(serviceOrderText(*first, "PreSubmissionUID"), serviceOrderText(*second, "PreSubmissionUID"));
    // Each document opens with its own key.
    EXPECT_EQ(openedContent(serializeDocument(*first)), "Same content");
    EXPECT_EQ(openedContent(serializeDocument(*second)), "Same content");
}

TEST_F(SignerCreateTest, FailureCodes)
{
    std::string id;
    EXPECT_TRUE(
        failsWith([&] { signer().createDocument("", id, true, u"", u"S", u"T", u"R", u""); }, "keInvalidOperation", 2,
                  "kvdoc library function 'Tarnil()' invoked with invalid argument [content]: 'cannot be empty'"));

    // The holder's public key and the group's certificate come from the card.
    bench->removeCard();
    std::string otherId;
    EXPECT_TRUE(failsWith([&] { signer().createDocument("Terms", otherId, true, u"", u"S", u"T", u"R", u""); },
                          "keSmartCardError", 405, "get Public Key PEM"));
}
} // namespace
} // namespace signertest
