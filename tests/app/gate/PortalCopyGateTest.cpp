// What the gate lets through of a document copy that came from the portal: no local parts, nothing the file holds
// signed or sealed taken away or changed, no token replaced, and each new or changed row put to the check that is
// supplied.

#include "app/control/gate/PortalCopyGate.h"
#include "model/document/Token.h"
#include "model/document/VersionTag.h"
#include "model/items/DateTimeItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/TextItem.h"
#include "services/parser/DocumentParser.h"
#include "services/parser/SignedState.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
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

/** The number of "Doc%Signature" items of the text. */
std::size_t signatureCount(const std::string& text)
{
    kvdoc::CompositeItem document("KVX");
    document.setValueBytes(text);
    return document.getChildren().count("Doc%Signature");
}

/**
    What a check says of a document: every row valid but those at the failing positions, which fail with the
    reason; the seal, when the document has one, as sealKind says.
*/
kvservice::DocumentVerdicts verdictsOf(const std::string& text, const std::set<std::size_t>& failing,
                                       const std::u16string& reason,
                                       kvservice::SignerVerdict::Kind sealKind = kvservice::SignerVerdict::Kind::valid)
{
    kvservice::DocumentVerdicts verdicts;
    for (std::size_t position = 0; position < signatureCount(text); ++position)
    {
        kvservice::SignerVerdict verdict;
        verdict.kind = failing.count(position) != 0 ? kvservice::SignerVerdict::Kind::invalid
                                                    : kvservice::SignerVerdict::Kind::valid;
        verdict.reason = failing.count(position) != 0 ? reason : std::u16string();
        verdicts.signatures.push_back(verdict);
    }
    if (text.find("Snd%SenderSeal") != std::string::npos)
    {
        verdicts.seal.emplace();
        verdicts.seal->kind = sealKind;
        verdicts.seal->reason = sealKind == kvservice::SignerVerdict::Kind::valid ? u"" : reason;
    }
    return verdicts;
}

/** A gate for the holder whose check finds every signature and seal valid, counting what it is asked. */
PortalCopyGate gateFindingAllValid(const std::u16string& holderUserId, int& asked)
{
    return PortalCopyGate(holderUserId,
                          [&asked](const std::string& documentText)
                          {
                              ++asked;
                              return verdictsOf(documentText, {}, {});
                          });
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
    static std::string withToken(const std::string& text, const std::string& tag, const std::u16string& owner,
                                 const std::u16string& tokenText = u"forged")
    {
        DocumentBuilder changed = DocumentBuilder::fromText(text);
        changed.document().addChild(std::make_unique<kvdoc::Token>(tag, u"", tokenText, owner, nullptr, 0));
        return changed.text();
    }

    /** The text changed by edit, on its item tree. */
    static std::string edited(const std::string& text, const std::function<void(kvdoc::Tarnil&)>& edit)
    {
        DocumentBuilder changed = DocumentBuilder::fromText(text);
        edit(changed.document());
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
// or the fetched copy itself. Which rows are judged shows in which failing row refuses the copy.
TEST_F(PortalCopyGateTest, NewOrChangedSignaturesMeetTheSuppliedCheckInOneCall)
{
    std::vector<std::string> asked;
    std::set<std::size_t> failing;
    const std::u16string answer = u"no valid signature value";
    const PortalCopyGate gate(bob().userId(),
                              [&](const std::string& documentText)
                              {
                                  asked.push_back(documentText);
                                  return verdictsOf(documentText, failing, answer);
                              });

    failing = { 0 };
    const auto refused = gate.admitMerged(invited, signedByBob);
    EXPECT_EQ(refused.refusal, Refusal::signatureFails);
    ASSERT_TRUE(refused.failed.has_value());
    EXPECT_EQ(refused.failed->reason, answer);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], signedByBob) << "the merge is what is checked";

    asked.clear();
    failing.clear();
    EXPECT_TRUE(gate.admitMerged(invited, signedByBob).admitted());
    asked.clear();
    failing = { 0 };
    EXPECT_TRUE(gate.admitMerged(signedByBob, signedByBob).admitted());
    EXPECT_TRUE(asked.empty()) << "signatures the file holds as they are are not judged again";

    // Two signatures, the second one new: one call, and only the new one counts.
    DocumentBuilder builder = DocumentBuilder::fromText(signedByBob);
    builder.invite(carol(), u"Guarantor");
    const auto carolInvited = builder.text();
    builder.sign(2, carol());
    const auto signedByBoth = builder.text();
    failing = { 0 };
    EXPECT_TRUE(gate.admitMerged(carolInvited, signedByBoth).admitted()) << "bob's, held, is not judged";
    ASSERT_EQ(asked.size(), 1u);
    failing = { 1 };
    EXPECT_EQ(gate.admitMerged(carolInvited, signedByBoth).refusal, Refusal::signatureFails);

    // A fetched copy is a new file: all its signatures are new, checked in the copy as it will be written.
    for (const std::size_t position : { 0u, 1u })
    {
        failing = { position };
        EXPECT_EQ(gate.admit(signedByBoth, {}).refusal, Refusal::signatureFails) << position;
    }
    asked.clear();
    failing.clear();
    const auto fetched = gate.admit(signedByBoth, {});
    ASSERT_TRUE(fetched.admitted());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], fetched.copyText);

    // A copy to merge carries no content of its own (a trailer): its signatures wait for the merge.
    asked.clear();
    failing = { 0 };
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
                              [&](const std::string& documentText)
                              {
                                  ++asked;
                                  return verdictsOf(documentText, { 0 }, u"no valid signature value");
                              });
    EXPECT_TRUE(gate.admitMerged(marked, signedByBob).admitted());
    EXPECT_TRUE(gate.admitMerged(signedByBob, marked).admitted());
    EXPECT_EQ(asked, 0);
}

// The sender's seal names who sent the document: one that a copy brings or changes is put to the check as well.
TEST_F(PortalCopyGateTest, ASealTheCopyBringsOrChangesMeetsTheCheck)
{
    int asked = 0;
    const PortalCopyGate gate(bob().userId(),
                              [&](const std::string& documentText)
                              {
                                  ++asked;
                                  return verdictsOf(documentText, {}, u"the seal is forged",
                                                    kvservice::SignerVerdict::Kind::invalid);
                              });
    DocumentBuilder builder = DocumentBuilder::fromText(signedByBob);
    builder.seal();
    const auto sealed = builder.text();

    const auto fetched = gate.admit(sealed, {});
    EXPECT_EQ(fetched.refusal, Refusal::signatureFails);
    ASSERT_TRUE(fetched.failed.has_value());
    EXPECT_EQ(fetched.failed->reason, u"the seal is forged");
    EXPECT_EQ(asked, 1);

    // The file's own seal, unchanged in the merge, is not judged again; nor is a file without a seal.
    asked = 0;
    EXPECT_TRUE(gate.admitMerged(sealed, sealed).admitted());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(gate.admitMerged(invited, signedByBob).admitted());
    EXPECT_EQ(asked, 1) << "bob's signature, not the absent seal, was judged";

    // A merge that brings a seal the file did not have puts it to the check.
    asked = 0;
    EXPECT_EQ(gate.admitMerged(signedByBob, sealed).refusal, Refusal::signatureFails);
    EXPECT_EQ(asked, 1);
}

// What the file holds signed or sealed, and every owner's token, a copy never takes away or changes, whatever
// the check would say of it: the check is not even asked.
TEST_F(PortalCopyGateTest, WhatTheFileHoldsSignedOrSealedIsNeverTakenOrChanged)
{
    DocumentBuilder builder = DocumentBuilder::fromText(signedByBob);
    builder.seal();
    const auto sealed = builder.text();
    const auto withCarolsToken = withToken(sealed, "Rcp%Token", carol().userId(), u"carol's own");
    const auto bobsSignature = [](kvdoc::Tarnil& document)
    { return document.getChildAs<kvdoc::CompositeItem>("Doc%Signature").clone(); };

    struct Row
    {
        const char* what;
        std::string file;
        std::string merged;
        Refusal expected;
        const char* part;
    };
    const Row rows[] = {
        { "bob's signature made an invitation again", signedByBob, invited, Refusal::takesSignature, "" },
        { "bob's signature gone", signedByBob, parsertest::withoutItems(signedByBob, "Doc%Signature"),
          Refusal::takesSignature, "" },
        { "bob's signature with another date", signedByBob,
          edited(signedByBob,
                 [](kvdoc::Tarnil& document)
                 {
                     auto& signature = document.getChildAs<kvdoc::CompositeItem>("Doc%Signature");
                     kvutils::GeoDateTime other = signature.getDateTime("DateSigned");
                     other.year -= 1;
                     auto date = std::make_unique<kvdoc::DateTimeItem>(other);
                     date->setTag("DateSigned");
                     signature.removeAll("DateSigned");
                     signature.addChild(std::move(date));
                     kvdoc::VersionTag::bump(signature.getChildAs<kvdoc::CompositeItem>("VersionTag"));
                 }),
          Refusal::takesSignature, "" },
        { "bob's signature twice", signedByBob,
          edited(signedByBob, [&](kvdoc::Tarnil& document) { document.addChild(bobsSignature(document)); }),
          Refusal::repeatsSignature, "" },
        { "another subject under the seal", sealed,
          edited(sealed,
                 [](kvdoc::Tarnil& document)
                 {
                     auto& order = document.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
                     order.removeAll("Subject");
                     order.addChild(std::make_unique<kvdoc::TextItem>("Subject", u"Sale of the house"));
                 }),
          Refusal::changesSealed, "Snd%ServiceOrder" },
        { "the seal gone", sealed, parsertest::withoutItems(sealed, "Snd%SenderSeal"), Refusal::changesSealed,
          "Snd%SenderSeal" },
        { "a part added to the content under the seal", sealed,
          edited(sealed,
                 [](kvdoc::Tarnil& document)
                 {
                     document.getChildAs<kvdoc::CompositeItem>("Doc%Content")
                         .addChild(std::make_unique<kvdoc::TextItem>("Note", u"added by the portal"));
                 }),
          Refusal::changesSealed, "Doc%Content" },
        { "the content gone under the seal", sealed, parsertest::withoutItems(sealed, "Doc%Content"),
          Refusal::changesSealed, "Doc%Content" },
        { "carol's token replaced", withCarolsToken,
          withToken(parsertest::withoutItems(withCarolsToken, "Rcp%Token"), "Rcp%Token", carol().userId()),
          Refusal::replacesToken, "" },
    };
    int asked = 0;
    const auto gate = gateFindingAllValid(bob().userId(), asked);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.file, row.merged);
        const auto verdict = gate.admitMerged(row.file, row.merged);
        EXPECT_EQ(verdict.refusal, row.expected);
        EXPECT_EQ(verdict.sealedPart, row.part);
        if (row.expected == Refusal::takesSignature || row.expected == Refusal::repeatsSignature)
        {
            EXPECT_NE(verdict.party.find(bob().firstName()), std::u16string::npos) << "the refusal names bob";
        }
    }
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(gate.admitMerged(signedByBob, signedByBob).admitted());
    EXPECT_TRUE(gate.admitMerged(withCarolsToken, withCarolsToken).admitted());
}

// Beside the file's seal, the notice carries the sealed order's words and no row comes in a cell the sealed
// document does not hold; a field the file's notice already held otherwise may stay, and a new file's notice must
// agree with its own order.
TEST_F(PortalCopyGateTest, UnderTheSealTheNoticeSaysWhatTheOrderSaysAndNoCellIsAdded)
{
    DocumentBuilder builder = DocumentBuilder::fromText(signedByBob);
    builder.seal();
    const auto file = parsertest::Registration().localCopy(builder.text());
    const auto noticeText = [](const std::string& tag, const std::u16string& text)
    {
        return [tag, text](kvdoc::Tarnil& document)
        {
            auto& notice = document.getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
            notice.removeAll(tag);
            notice.addChild(std::make_unique<kvdoc::TextItem>(tag, text));
        };
    };
    const auto bobInCell = [](int sequence, const std::u16string& role)
    {
        return [sequence, role](kvdoc::Tarnil& document)
        {
            auto row = document.getChildAs<kvdoc::CompositeItem>("Doc%Signature").clone();
            auto& cell = dynamic_cast<kvdoc::CompositeItem&>(*row).getChildAs<kvdoc::CompositeItem>("SigningCell");
            cell.removeAll("Sequence");
            cell.addChild(std::make_unique<kvdoc::IntegerItem>("Sequence", sequence));
            cell.removeAll("Role");
            cell.addChild(std::make_unique<kvdoc::TextItem>("Role", role));
            document.addChild(std::move(row));
        };
    };
    struct Row
    {
        const char* what;
        std::string merged;
        Refusal expected;
        const char* field;
    };
    const Row rows[] = {
        { "another subject", edited(file, noticeText("Subject", u"Sale of the house")), Refusal::noticeDiffers,
          "Subject" },
        { "another reference", edited(file, noticeText("Reference", u"URGENT-1")), Refusal::noticeDiffers,
          "Reference" },
        { "another document type", edited(file, noticeText("DocType", u"newsletter")), Refusal::noticeDiffers,
          "DocType" },
        { "no addressees",
          edited(file,
                 [](kvdoc::Tarnil& document) {
                     document.getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice").removeAll("Addressees");
                 }),
          Refusal::noticeDiffers, "Addressees" },
        { "bob again in a new cell", edited(file, bobInCell(9, u"Guarantor")), Refusal::newCell, "" },
        { "bob again in his cell under another role", edited(file, bobInCell(1, u"Guarantor")), Refusal::newCell, "" },
    };
    int asked = 0;
    const auto gate = gateFindingAllValid(dave().userId(), asked);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_NE(file, row.merged);
        const auto verdict = gate.admitMerged(file, row.merged);
        EXPECT_EQ(verdict.refusal, row.expected);
        EXPECT_EQ(verdict.sealedPart, row.field);
        if (row.expected == Refusal::newCell)
        {
            EXPECT_NE(verdict.party.find(bob().firstName()), std::u16string::npos) << "the refusal names bob";
        }
    }
    EXPECT_EQ(asked, 0) << "refused before any check";
    EXPECT_TRUE(gate.admitMerged(file, file).admitted());

    const auto alreadyOther = edited(file, noticeText("Subject", u"Sale of the house"));
    EXPECT_TRUE(gate.admitMerged(alreadyOther, alreadyOther).admitted()) << "the file's own notice stays";
    EXPECT_EQ(gate.admitMerged(alreadyOther, edited(file, noticeText("Subject", u"Sale of the flat"))).refusal,
              Refusal::noticeDiffers);

    const auto fetched = parsertest::Registration().portalCopy(builder.text());
    EXPECT_TRUE(gate.admit(fetched, {}).admitted());
    const auto verdict = gate.admit(edited(fetched, noticeText("Reference", u"URGENT-1")), {});
    EXPECT_EQ(verdict.refusal, Refusal::noticeDiffers);
    EXPECT_EQ(verdict.sealedPart, "Reference");
}

/** The text with a copy of its first row added, changed by edit and written with the items of the tags encrypted. */
std::string withRowAdded(const std::string& text, const std::function<void(kvdoc::CompositeItem&)>& edit,
                         const std::vector<std::string>& encryptedTags = {})
{
    DocumentBuilder changed = DocumentBuilder::fromText(text);
    auto row = changed.document().getChildAs<kvdoc::CompositeItem>("Doc%Signature").clone();
    auto& composite = dynamic_cast<kvdoc::CompositeItem&>(*row);
    edit(composite);
    std::string bytes = kvdoc::serializeItem(composite, nullptr);
    for (const auto& tag : encryptedTags)
    {
        const auto at = bytes.find("{" + tag + "~");
        EXPECT_NE(at, std::string::npos) << tag;
        if (at != std::string::npos)
            bytes[at + 1 + tag.size()] = char(kvdoc::ItemMarker_Encrypted);
    }
    return changed.text() + bytes;
}

/** The child of the tag replaced by item. */
void replaceChild(kvdoc::CompositeItem& parent, std::unique_ptr<kvdoc::Item> item)
{
    parent.removeAll(item->getTag());
    parent.addChild(std::move(item));
}

/** The row's version tag given another sequence. */
void otherSequence(kvdoc::CompositeItem& row)
{
    replaceChild(row.getChildAs<kvdoc::CompositeItem>("VersionTag"),
                 std::make_unique<kvdoc::IntegerItem>("Sequence", 7));
}

/** Every signed row valid, every other an invitation: what the check says of genuine rows. */
kvservice::DocumentVerdicts signedOrInvited(const std::string& text)
{
    kvservice::DocumentVerdicts verdicts;
    DocumentBuilder read = DocumentBuilder::fromText(text);
    const auto range = read.document().getChildren().equal_range("Doc%Signature");
    for (auto row = range.first; row != range.second; ++row)
    {
        kvservice::SignerVerdict verdict;
        verdict.kind = kvservice::isSigned(dynamic_cast<const kvdoc::CompositeItem&>(*row->second))
                           ? kvservice::SignerVerdict::Kind::valid
                           : kvservice::SignerVerdict::Kind::invitation;
        verdicts.signatures.push_back(verdict);
    }
    if (text.find("Snd%SenderSeal") != std::string::npos)
        verdicts.seal.emplace().kind = kvservice::SignerVerdict::Kind::valid;
    return verdicts;
}

// A portal row is read whole before any rule judges it: a part of another kind, missing or encrypted refuses the
// copy, in the merge and in a fetched copy alike; the gate never throws.
TEST_F(PortalCopyGateTest, ARowThatCannotBeReadIsRefusedAndNothingThrows)
{
    const auto sequence7 = [](kvdoc::CompositeItem& row) { otherSequence(row); };
    struct Row
    {
        const char* what;
        std::string merged;
    };
    const Row rows[] = {
        { "its signatory encrypted", withRowAdded(signedByBob, sequence7, { "Signatory" }) },
        { "its signatory a text", withRowAdded(signedByBob,
                                               [&](kvdoc::CompositeItem& row)
                                               {
                                                   sequence7(row);
                                                   replaceChild(row,
                                                                std::make_unique<kvdoc::TextItem>("Signatory", u"Bob"));
                                               }) },
        { "no signing cell", withRowAdded(signedByBob,
                                          [&](kvdoc::CompositeItem& row)
                                          {
                                              sequence7(row);
                                              row.removeAll("SigningCell");
                                          }) },
        { "its signing cell encrypted", withRowAdded(signedByBob, sequence7, { "SigningCell" }) },
        { "its cell without a role",
          withRowAdded(signedByBob,
                       [&](kvdoc::CompositeItem& row)
                       {
                           sequence7(row);
                           row.getChildAs<kvdoc::CompositeItem>("SigningCell").removeAll("Role");
                       }) },
        { "its version tag a number",
          withRowAdded(signedByBob, [](kvdoc::CompositeItem& row)
                       { replaceChild(row, std::make_unique<kvdoc::IntegerItem>("VersionTag", 7)); }) },
        { "its version tag's sequence encrypted", withRowAdded(signedByBob, sequence7, { "Sequence" }) },
        { "its date of signing encrypted", withRowAdded(signedByBob, sequence7, { "DateSigned" }) },
        { "the row itself encrypted", withRowAdded(signedByBob, sequence7, { "Doc%Signature" }) },
    };
    int asked = 0;
    const auto gate = gateFindingAllValid(bob().userId(), asked);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        PortalCopyGate::Verdict merged;
        ASSERT_NO_THROW(merged = gate.admitMerged(signedByBob, row.merged));
        EXPECT_EQ(merged.refusal, Refusal::unreadableRow);
        PortalCopyGate::Verdict fetched;
        ASSERT_NO_THROW(fetched = gate.admit(row.merged, {}));
        EXPECT_EQ(fetched.refusal, Refusal::unreadableRow);
    }
    EXPECT_EQ(asked, 0) << "refused before any check";
}

// The fuzzer's find: the holder's file holds a signed row whose signatory is encrypted, which the merge with the
// portal's copy leaves out. The gate refuses the merge, naming a signatory it cannot read, and never throws.
TEST_F(PortalCopyGateTest, TheRowWithAnEncryptedSignatoryTheFuzzerFoundGetsAVerdict)
{
    std::ifstream stored(TARNIL_GATE_CORPUS_DIR "/signatory-not-composite", std::ios::binary);
    ASSERT_TRUE(stored.is_open());
    const std::string input((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    const std::string separator = "\n====\n";
    const auto split = input.find(separator);
    ASSERT_NE(split, std::string::npos);
    const std::string file = input.substr(0, split);
    const std::string portal = input.substr(split + separator.size());

    const PortalCopyGate gate(dave().userId(), signedOrInvited);
    PortalCopyGate::Verdict admitted;
    ASSERT_NO_THROW(admitted = gate.admit(portal, file));
    ASSERT_TRUE(admitted.admitted()) << "the copy itself holds nothing of the holder's";
    std::string merged;
    kvservice::DocumentParser().mergeDocumentCopies(file, admitted.copyText, merged);
    PortalCopyGate::Verdict verdict;
    ASSERT_NO_THROW(verdict = gate.admitMerged(file, merged));
    EXPECT_EQ(verdict.refusal, Refusal::takesSignature) << "the merge leaves out the file's signed row";
}

// One cell, one row: a row the merge would tell apart from the file's row of its cell (another sequence in its
// version tag, or another signatory) would stand beside it, and a new invitation never stands in a cell the file
// holds signed.
TEST_F(PortalCopyGateTest, ACellTheFileHoldsARowInTakesNoOtherRow)
{
    DocumentBuilder builder = DocumentBuilder::fromText(signedByBob);
    builder.invite(carol(), u"Guarantor");
    builder.seal();
    const auto file = parsertest::Registration().localCopy(builder.text());
    const auto unfilled = [](kvdoc::CompositeItem& row)
    {
        for (const char* tag : { "DateSigned", "Value", "Certificate", "Consent", "ConsentKey" })
            row.removeAll(tag);
        kvdoc::VersionTag::bump(row.getChildAs<kvdoc::CompositeItem>("VersionTag"));
    };
    DocumentBuilder read = DocumentBuilder::fromText(file);
    const auto carolsRow = std::next(read.document().getChildren().equal_range("Doc%Signature").first);
    const kvdoc::Item* carolsSignatory =
        &dynamic_cast<kvdoc::CompositeItem&>(*carolsRow->second).findChild("Signatory");
    const auto carolsSigned = [&]
    {
        DocumentBuilder signing = DocumentBuilder::fromText(file);
        signing.sign(2, carol());
        return signing.text();
    }();
    struct Row
    {
        const char* what;
        std::string merged;
        Refusal expected;
        std::u16string party;
    };
    const Row rows[] = {
        { "bob's signed cell unfilled again under another sequence",
          withRowAdded(file,
                       [&](kvdoc::CompositeItem& row)
                       {
                           unfilled(row);
                           otherSequence(row);
                       }),
          Refusal::otherRowInCell, bob().firstName() },
        { "bob's signed cell unfilled again for carol under his sequence",
          withRowAdded(file,
                       [&](kvdoc::CompositeItem& row)
                       {
                           unfilled(row);
                           replaceChild(row, carolsSignatory->clone());
                       }),
          Refusal::takesSignature, bob().firstName() },
        { "carol's invited cell signed under another sequence",
          edited(carolsSigned,
                 [](kvdoc::Tarnil& document)
                 {
                     const auto range = document.getChildren().equal_range("Doc%Signature");
                     auto carols = std::next(range.first);
                     otherSequence(dynamic_cast<kvdoc::CompositeItem&>(*carols->second));
                 }),
          Refusal::otherRowInCell, carol().firstName() },
        // The merge tells rows apart by signatory too: this one would stand beside carol's invitation.
        { "bob's signed row in carol's invited cell under her sequence",
          withRowAdded(file,
                       [&](kvdoc::CompositeItem& row)
                       {
                           const auto& carols = dynamic_cast<const kvdoc::CompositeItem&>(*carolsRow->second);
                           replaceChild(row, carols.findChild("SigningCell").clone());
                           replaceChild(row, carols.findChild("VersionTag").clone());
                       }),
          Refusal::otherRowInCell, bob().firstName() },
    };
    int asked = 0;
    const PortalCopyGate gate(dave().userId(),
                              [&](const std::string& documentText)
                              {
                                  ++asked;
                                  return signedOrInvited(documentText);
                              });
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_NE(file, row.merged);
        const auto verdict = gate.admitMerged(file, row.merged);
        EXPECT_EQ(verdict.refusal, row.expected);
        EXPECT_NE(verdict.party.find(row.party), std::u16string::npos) << "the refusal names whose cell it is";
    }
    EXPECT_EQ(asked, 1) << "only the invitation beside a signature was put to the check";
    EXPECT_TRUE(gate.admitMerged(file, carolsSigned).admitted()) << "carol signs in her cell, under its sequence";
}

TEST_F(PortalCopyGateTest, AnUnreadableCopyIsRefused)
{
    const PortalCopyGate gate(bob().userId(), nullptr);
    for (const std::string& copy : { std::string(), std::string("not a document at all"), invited.substr(0, 40) })
        EXPECT_EQ(gate.admit(copy, invited).refusal, Refusal::unreadable);
}
} // namespace
