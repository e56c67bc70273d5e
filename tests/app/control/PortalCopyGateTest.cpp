// What the gate lets through of a document copy that came from the portal: no local parts, never another
// token for the holder, each new or changed signature put to the check that is supplied.

#include "app/control/PortalCopyGate.h"
#include "model/document/Token.h"
#include "model/items/TextItem.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(gate.keepsHolderTokens(invited, signedByBob).admitted()) << "bob's token rides along unchanged";
    EXPECT_TRUE(gate.keepsHolderTokens(invited, withToken(invited, "Rcp%Token", carol().userId())).admitted());
    EXPECT_EQ(gate.keepsHolderTokens(invited, parsertest::withoutItems(invited, "Local%Token")).refusal,
              Refusal::replacesHolderToken);
    EXPECT_EQ(gate.keepsHolderTokens(invited, "").refusal, Refusal::unreadable);
}

TEST_F(PortalCopyGateTest, EachNewOrChangedSignatureMeetsTheSuppliedCheck)
{
    std::vector<std::string> judged;
    std::string answer;
    const PortalCopyGate gate(bob().userId(),
                              [&](const PortalCopyGate::SignatureInQuestion& question)
                              {
                                  EXPECT_EQ(question.fileText, invited);
                                  judged.push_back(question.signature.getTag());
                                  return answer;
                              });
    answer = "no valid signature value";
    const auto refused = gate.admit(signedByBob, invited);
    EXPECT_EQ(refused.refusal, Refusal::signatureFails);
    EXPECT_EQ(refused.detail, answer);
    EXPECT_EQ(judged, std::vector<std::string>({ "Doc%Signature" })) << "bob's signature is the one change";

    judged.clear();
    answer.clear();
    EXPECT_TRUE(gate.admit(signedByBob, invited).admitted());
    judged.clear();
    EXPECT_TRUE(gate.admit(signedByBob, signedByBob).admitted());
    EXPECT_TRUE(judged.empty()) << "signatures the file holds as they are are not judged again";

    answer = "never asked";
    const auto comparable = gate.withoutLocalParts(withToken(signedByBob, "Rcp%Token", bob().userId()));
    EXPECT_TRUE(comparable.admitted()) << "only dropping local parts judges nothing";
    EXPECT_TRUE(judged.empty());
}

TEST_F(PortalCopyGateTest, AnUnreadableCopyIsRefused)
{
    const PortalCopyGate gate(bob().userId(), nullptr);
    for (const std::string& copy : { std::string(), std::string("not a document at all"), invited.substr(0, 40) })
        EXPECT_EQ(gate.admit(copy, invited).refusal, Refusal::unreadable);
}
} // namespace
