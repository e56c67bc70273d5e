// What the gate lets through of a document copy that came from the portal: no local parts, never another
// token for the holder, each new or changed signature put to the check that is supplied.

#include "app/control/PortalCopyGate.h"
#include "model/document/Token.h"
#include "model/items/TextItem.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace
{
using parsertest::bob;
using parsertest::carol;
using parsertest::dave;
using parsertest::DocumentBuilder;
using Refusal = PortalCopyGate::Refusal;

std::vector<std::string> tagsOf(const std::string& text)
{
    kvdoc::CompositeItem document("KVX");
    document.setValueBytes(text);
    std::vector<std::string> tags;
    for (const auto& child : document.getChildren())
        tags.push_back(child.first);
    return tags;
}

class PortalCopyGateTest : public ::testing::Test
{
protected:
    PortalCopyGateTest()
    {
        parsertest::installDocumentModel();
        DocumentBuilder builder("PS-GATE");
        builder.invite(bob(), u"Lessor");
        builder.addAddressee(dave());
        invited = builder.text();
        builder.sign(1, bob());
        signedByBob = builder.text();
    }

    /** The text with a further token of owner. */
    static std::string withToken(const std::string& text, const std::string& tag, const std::u16string& owner)
    {
        DocumentBuilder changed = DocumentBuilder::fromText(text);
        changed.document().addChild(std::make_unique<kvdoc::Token>(tag, u"", u"forged", owner, nullptr, 0));
        return changed.text();
    }

    std::string invited;
    std::string signedByBob;
};

TEST_F(PortalCopyGateTest, LocalPartsAreDroppedAndTheRestKept)
{
    const PortalCopyGate gate(bob().userId(), nullptr);
    // The holder's own file as a "copy" carries every local part: a local journal, tokens, a note.
    const auto copy = withToken(invited, "Local%Token", bob().userId());
    const auto verdict = gate.admit(copy, invited);
    ASSERT_TRUE(verdict.admitted());
    std::vector<std::string> expected;
    for (const auto& tag : tagsOf(copy))
        if (tag.rfind("Local%", 0) != 0)
            expected.push_back(tag);
    ASSERT_NE(expected.size(), tagsOf(copy).size()) << "the fixture carries local parts";
    EXPECT_EQ(tagsOf(verdict.copyText), expected);
}

TEST_F(PortalCopyGateTest, AnotherTokenForTheHolderIsRefusedUnlessTheFileHasNone)
{
    const auto copy = withToken(invited, "Rcp%Token", bob().userId());
    struct Row
    {
        const char* what;
        std::u16string holder;
        Refusal expected;
    };
    const Row rows[] = {
        { "bob holds a token in the file", bob().userId(), Refusal::replacesHolderToken },
        { "carol holds none; bob's token is not hers", carol().userId(), Refusal::none },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PortalCopyGate(row.holder, nullptr).admit(copy, invited).refusal, row.expected);
    }
    EXPECT_EQ(
        PortalCopyGate(dave().userId(), nullptr).admit(withToken(invited, "Rcp%Token", dave().userId()), {}).refusal,
        Refusal::none)
        << "a fetched copy brings the holder's token to a new file";
}

TEST_F(PortalCopyGateTest, AMergeThatLosesOrAltersTheHoldersTokenIsRefused)
{
    const PortalCopyGate gate(bob().userId(), nullptr);
    EXPECT_TRUE(gate.admitMerged(invited, signedByBob).admitted()) << "bob's token rides along unchanged";
    EXPECT_TRUE(gate.admitMerged(invited, withToken(invited, "Rcp%Token", carol().userId())).admitted());
    EXPECT_EQ(gate.admitMerged(invited, parsertest::withoutItems(invited, "Local%Token")).refusal,
              Refusal::replacesHolderToken);
    EXPECT_EQ(gate.admitMerged(invited, "").refusal, Refusal::unreadable);
}

// Each signature the copy adds or changes goes to one check of the document the file would become: the merge,
// or the fetched copy itself.
TEST_F(PortalCopyGateTest, NewOrChangedSignaturesMeetTheSuppliedCheckInOneCall)
{
    struct Asked
    {
        std::string documentText;
        std::vector<std::size_t> positions;
    };
    std::vector<Asked> asked;
    std::string answer;
    const PortalCopyGate gate(bob().userId(),
                              [&](const PortalCopyGate::SignaturesInQuestion& question)
                              {
                                  asked.push_back({ question.documentText, question.positions });
                                  return answer;
                              });
    using Positions = std::vector<std::size_t>;

    answer = "no valid signature value";
    const auto refused = gate.admitMerged(invited, signedByBob);
    EXPECT_EQ(refused.refusal, Refusal::signatureFails);
    EXPECT_EQ(refused.detail, answer);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].documentText, signedByBob) << "the merge is what is checked";
    EXPECT_EQ(asked[0].positions, Positions({ 0 })) << "bob's signature is the one change";

    asked.clear();
    answer.clear();
    EXPECT_TRUE(gate.admitMerged(invited, signedByBob).admitted());
    asked.clear();
    EXPECT_TRUE(gate.admitMerged(signedByBob, signedByBob).admitted());
    EXPECT_TRUE(asked.empty()) << "signatures the file holds as they are are not judged again";

    // Two signatures, the second one new: one call, which names only that one.
    DocumentBuilder builder = DocumentBuilder::fromText(signedByBob);
    builder.invite(carol(), u"Guarantor");
    const auto carolInvited = builder.text();
    builder.sign(2, carol());
    const auto signedByBoth = builder.text();
    EXPECT_TRUE(gate.admitMerged(carolInvited, signedByBoth).admitted());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].positions, Positions({ 1 }));

    // A fetched copy is a new file: all its signatures are new, checked in the copy as it will be written.
    asked.clear();
    const auto fetched = gate.admit(signedByBoth, {});
    ASSERT_TRUE(fetched.admitted());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].documentText, fetched.copyText);
    EXPECT_EQ(asked[0].positions, Positions({ 0, 1 }));

    // A copy to merge carries no content of its own (a trailer): its signatures wait for the merge.
    asked.clear();
    answer = "never asked";
    EXPECT_TRUE(gate.admit(signedByBob, invited).admitted());
    const auto comparable = gate.withoutLocalParts(withToken(signedByBob, "Rcp%Token", bob().userId()));
    EXPECT_TRUE(comparable.admitted()) << "only dropping local parts judges nothing";
    EXPECT_TRUE(asked.empty());
}

// Signing marks the items it digests and a merge writes what it takes plain: a signature the file holds is the
// same signature in either form, and is not judged again (one that fails would otherwise refuse every merge).
TEST_F(PortalCopyGateTest, ASignatureTheFileHoldsIsKnownWhateverItsItemsMarkers)
{
    const std::string plainHead = "{Doc%Signature~CB";
    const auto at = signedByBob.find(plainHead);
    ASSERT_NE(at, std::string::npos);
    auto marked = signedByBob;
    marked[at + plainHead.size() - 3] = char(kvdoc::ItemMarker_Hashed);

    int asked = 0;
    const PortalCopyGate gate(bob().userId(),
                              [&](const PortalCopyGate::SignaturesInQuestion&)
                              {
                                  ++asked;
                                  return std::string("no valid signature value");
                              });
    EXPECT_TRUE(gate.admitMerged(marked, signedByBob).admitted());
    EXPECT_TRUE(gate.admitMerged(signedByBob, marked).admitted());
    EXPECT_EQ(asked, 0);
}

// The sender's seal names who sent the document: one that a copy brings or changes is put to the check as well.
TEST_F(PortalCopyGateTest, ASealTheCopyBringsOrChangesMeetsTheCheck)
{
    std::vector<bool> sealAsked;
    const PortalCopyGate gate(bob().userId(),
                              [&](const PortalCopyGate::SignaturesInQuestion& question)
                              {
                                  sealAsked.push_back(question.seal);
                                  return question.seal ? std::string("the seal is forged") : std::string();
                              });
    DocumentBuilder builder = DocumentBuilder::fromText(signedByBob);
    builder.seal();
    const auto sealed = builder.text();

    const auto fetched = gate.admit(sealed, {});
    EXPECT_EQ(fetched.refusal, Refusal::signatureFails);
    EXPECT_EQ(fetched.detail, "the seal is forged");
    ASSERT_EQ(sealAsked, std::vector<bool>({ true }));

    // The file's own seal, unchanged in the merge, is not judged again; nor is a file without a seal.
    sealAsked.clear();
    EXPECT_TRUE(gate.admitMerged(sealed, sealed).admitted());
    EXPECT_TRUE(gate.admitMerged(invited, signedByBob).admitted());
    EXPECT_EQ(sealAsked, std::vector<bool>({ false }));

    // A merge that brings a seal the file did not have puts it to the check.
    sealAsked.clear();
    EXPECT_EQ(gate.admitMerged(signedByBob, sealed).refusal, Refusal::signatureFails);
    EXPECT_EQ(sealAsked, std::vector<bool>({ true }));
}

TEST_F(PortalCopyGateTest, AnUnreadableCopyIsRefused)
{
    const PortalCopyGate gate(bob().userId(), nullptr);
    for (const std::string& copy : { std::string(), std::string("not a document at all"), invited.substr(0, 40) })
        EXPECT_EQ(gate.admit(copy, invited).refusal, Refusal::unreadable);
}
} // namespace
