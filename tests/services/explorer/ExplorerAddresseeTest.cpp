/*
 * Tests for how the explorer service adds addressees to a document's service order and removes
 * them, working on serialized document bytes. Each test starts from a document that the signer
 * service creates with one inserted card, passes its bytes through addAddressee or
 * removeAddressee, and parses the result again to check the Addressees list, the signing cells and
 * the local journal. The helpers only read parsed trees: journal lists the local log records in
 * match order, and addressees lists the children of Snd%ServiceOrder/Addressees. Journal counts
 * are taken before each call, so each test checks only the records that the call itself added.
 */
#include "services/explorer/ExplorerSupportService.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Tarnil.h"
#include "model/items/BinaryItem.h"
#include "model/items/TextItem.h"
#include "services/signer/SignerSupportService.h"
#include "services/values/MoralPerson.h"
#include "support/DocumentBytes.h"
#include "support/StoreDocumentModel.h"
#include "support/StorePortal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// One local journal record, reduced to the two texts the tests compare.
struct Record
{
    std::u16string context;
    std::u16string action;
};

using storetests::parsed;
using storetests::serialized;

// Returns the records under /Local%Journal/Log in match order; a document whose journal has no
// records gives an empty vector.
std::vector<Record> journal(const kvdoc::CompositeItem& document)
{
    std::vector<Record> records;
    kvdoc::PositionPair found;
    // selectAll is called through a non-const reference, but this function only reads the matched
    // records.
    auto& root = const_cast<kvdoc::CompositeItem&>(document);
    // The pattern takes every Record% item with a numeric suffix, so its count equals the number
    // of log entries.
    if (root.selectAll(found, "/Local%Journal/Log/Record%\\d+") == 0)
        return records;
    for (auto position = found.first; position != found.second; ++position)
    {
        const auto* record = kvdoc::matchAsComposite(position);
        records.push_back({ record->getText("Context"), record->getText("Action") });
    }
    return records;
}

/** The addressees of the service order, in order. */
std::vector<const kvdoc::CompositeItem*> addressees(const kvdoc::CompositeItem& document)
{
    std::vector<const kvdoc::CompositeItem*> found;
    // getChildAs on Snd%ServiceOrder is reached without a check, so each document passed here must
    // have a service order.
    const auto& order = document.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    if (!order.contains("Addressees"))
        return found;
    for (const auto& child : order.getChildAs<kvdoc::CompositeItem>("Addressees").getChildren())
        found.push_back(dynamic_cast<const kvdoc::CompositeItem*>(child.second.get()));
    return found;
}

// Shorthand for a nested composite child, so chained lookups stay readable in the assertions.
const kvdoc::CompositeItem& child(const kvdoc::CompositeItem& parent, const char* tag)
{
    return parent.getChildAs<kvdoc::CompositeItem>(tag);
}

class ExplorerAddressees : public ::testing::Test
{
protected:
    // The document model is installed before any bytes are parsed or written.
    void SetUp() override
    {
        storetests::installDocumentModelOnce();
        // The inserted card gives holder.authentication() a current user, whose name appears in
        // editor and in token contexts.
        holder.insert(storetests::worldPerson("alice").cardImage);
        kvservice::SignerSupportService signer(holder.authentication(), nullptr);
        std::string preSubmissionId;
        // The fresh document has a service order but no Addressees item, which the last test
        // relies on.
        document =
            signer.createDocument("Terms.\n", preSubmissionId, false, u"", u"Lease", u"C01-contract", u"R-1", u"");
        // Records written by addAddressee carry this context, the current user's name prefixed
        // with "Editor:".
        editor = u"Editor:" + holder.authentication()->getCurrentUser().getName();
    }

    kvservice::ExplorerSupportService explorer()
    {
        return kvservice::ExplorerSupportService(holder.authentication(), nullptr);
    }

    // The addressee id, as UTF-16, that removeAddressee matches against.
    static std::u16string dottedId(const std::string& person)
    {
        return kvutils::fromUtf8(storetests::worldPerson(person).userId);
    }

    storetests::StoreCardHolder holder;
    std::string document;
    std::u16string editor;
};

TEST_F(ExplorerAddressees, NothingToAddOrRemoveLeavesTheBytesUnread)
{
    // With an empty person list or an empty id list the call returns its input unchanged, so even
    // bytes that are no document come back as they went in.
    const std::string notADocument = "no item bytes at all";
    EXPECT_EQ(explorer().addAddressee(notADocument, {}, u""), notADocument);
    EXPECT_EQ(explorer().removeAddressee(notADocument, {}), notADocument);
    // A non-empty id list makes the service read the bytes, and this string cannot be parsed as a
    // document.
    EXPECT_THROW(explorer().removeAddressee(notADocument, { u"8.0.0.0.2" }), kvdoc::keException);
}

TEST_F(ExplorerAddressees, AddsEachPersonWithItsInvolvement)
{
    kvinterfaces::MoralPerson company(u"ACME Logistics");
    company.setJudicialForm(u"SA");
    company.setFunction(u"Freight");
    company.setFunctionFor(u"Europe");
    // The three involvements are 1, 4 and 2, and the moral person is built by hand instead of
    // taken from the world.
    std::vector<kvinterfaces::AddressedPerson> persons {
        storetests::addressedPerson("bob", 1), storetests::addressedPerson("carol", 4),
        kvinterfaces::AddressedPerson(storetests::worldPerson("acme").bannerBytes, company, 2)
    };
    // The count is taken before the call, so the check below sees only the three new records.
    const auto before = journal(*parsed(document)).size();
    const auto result = parsed(explorer().addAddressee(document, persons, u""));

    const auto added = addressees(*result);
    ASSERT_EQ(added.size(), 3u);
    const char* ids[] = { "bob", "carol", "acme" };
    for (std::size_t index = 0; index < added.size(); ++index)
    {
        SCOPED_TRACE(ids[index]);
        EXPECT_EQ(child(*added[index], "CommunicationAddress").getBinary("Banner"),
                  storetests::worldPerson(ids[index]).bannerBytes);
        EXPECT_FALSE(added[index]->contains("SigningCell"));
        EXPECT_FALSE(added[index]->contains("Token")) << "no token owner, no token";
    }
    // Involvement 1 leaves no Involvement item, while 4 and 2 are written as "4-Informed" and
    // "2-Separate".
    EXPECT_FALSE(added[0]->contains("Involvement")) << "Prime is not written";
    EXPECT_EQ(added[1]->getText("Involvement"), u"4-Informed");
    EXPECT_EQ(added[2]->getText("Involvement"), u"2-Separate");
    EXPECT_EQ(child(*added[0], "NaturalPerson").getText("Surname"), u"Martin");
    EXPECT_EQ(child(*added[0], "NaturalPerson").getText("FirstName"), u"Bob");
    const auto& moral = child(*added[2], "MoralPerson");
    EXPECT_EQ(moral.getText("Name"), u"ACME Logistics");
    EXPECT_EQ(moral.getText("JudicialForm"), u"SA");
    EXPECT_EQ(child(moral, "Title").getText("Function"), u"Freight");
    EXPECT_EQ(child(moral, "Title").getText("For"), u"Europe");
    // None of these involvements asks for a signature, so no signatures index is created.
    EXPECT_FALSE(result->contains("Doc%SignaturesIndex")) << "no one signs, no cell";

    const auto records = journal(*result);
    // Each added person writes one record, with the editor context and an action that starts with
    // "Added addressee ".
    ASSERT_EQ(records.size(), before + 3);
    for (std::size_t index = before; index < records.size(); ++index)
    {
        EXPECT_EQ(records[index].context, editor);
        EXPECT_EQ(records[index].action.rfind(u"Added addressee ", 0), 0u) << kvutils::toUtf8(records[index].action);
    }
}

TEST_F(ExplorerAddressees, AContractorWithoutACellGetsANewOne)
{
    // Involvement 5 ("5-Contractor") on a document with no signing cell makes the service create
    // cell 1 with role Contractor.
    const auto result = parsed(explorer().addAddressee(document, { storetests::addressedPerson("carol", 5) }, u""));
    const auto& index = child(*result, "Doc%SignaturesIndex");
    const auto& cell = child(index, "SigningCell");
    EXPECT_EQ(cell.getInteger("Sequence"), 1);
    EXPECT_EQ(cell.getText("Role"), u"Contractor");

    const auto added = addressees(*result);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->getText("Involvement"), u"5-Contractor");
    // The addressee gets its own copy of the cell, pointing at the main content part and carrying
    // no weight or threshold.
    const auto& addresseeCell = child(*added[0], "SigningCell");
    EXPECT_EQ(addresseeCell.getInteger("Sequence"), 1);
    EXPECT_EQ(addresseeCell.getText("Role"), u"Contractor");
    EXPECT_EQ(addresseeCell.getPath("DocPath"), "/Doc%Content/MainPart");
    EXPECT_FALSE(addresseeCell.contains("Weight"));
    EXPECT_FALSE(addresseeCell.contains("Threshold"));

    const auto records = journal(*result);
    // The cell record comes just before the last record, so at least two records must exist before
    // indexing size() - 2.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2].action, u"Signature cell created for Contractor");
    EXPECT_EQ(records[records.size() - 2].context, editor);
}

TEST_F(ExplorerAddressees, AContractorNamingACellTakesItsRoleWhenItHasNone)
{
    // The first contractor makes cell 1; the second asks for it by its sequence, without a role.
    const std::string withCell = explorer().addAddressee(document, { storetests::addressedPerson("carol", 5) }, u"");
    // Involvement 7 is written as "7-SignerOnly".
    kvinterfaces::AddressedPerson signer = storetests::addressedPerson("bob", 7);
    // With an empty role and cell sequence "1", the addressee takes its role from the existing
    // cell 1, which is Contractor.
    signer.setRole(u"");
    signer.setCellSequence("1");
    const auto result = parsed(explorer().addAddressee(withCell, { signer }, u""));
    const auto added = addressees(*result);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1]->getText("Involvement"), u"7-SignerOnly");
    EXPECT_EQ(child(*added[1], "SigningCell").getText("Role"), u"Contractor");
    EXPECT_EQ(child(*added[1], "SigningCell").getInteger("Sequence"), 1);
}

TEST_F(ExplorerAddressees, ACellThatTheDocumentLacksIsRefused)
{
    // Involvement 6 with cell sequence 4 names a cell that the fresh document does not hold.
    kvinterfaces::AddressedPerson person = storetests::addressedPerson("bob", 6);
    person.setCellSequence("4");
    try
    {
        // carol is listed first and is valid, yet the whole call still throws, and no bytes are
        // returned.
        explorer().addAddressee(document, { storetests::addressedPerson("carol", 1), person }, u"");
        FAIL() << "no keInvalidOperation";
    }
    catch (const kvdoc::keInvalidOperation& failure)
    {
        // Error code 3, and the message names the person and the involvement text
        // "6-SeparateContractor".
        EXPECT_EQ(failure.getCode(), 3);
        EXPECT_EQ(std::string(failure.what()),
                  "kvdoc::keInvalidOperation[003]: signing Cell data must be supplied for the addressee [Bob Martin] "
                  "added to the kavro document as [6-SeparateContractor]\n");
    }
    // A sequence is compared as a value, never read as part of the path.
    person.setCellSequence("1] | /Doc%Content");
    // The sequence text contains a bracket and a path, and it matches no cell, so it is refused
    // the same way.
    EXPECT_THROW(explorer().addAddressee(document, { person }, u""), kvdoc::keInvalidOperation);
}

TEST_F(ExplorerAddressees, ATokenOwnerGivesEachAddresseeAToken)
{
    // A non-empty third argument is the token owner, and every addressee added by the call gets a
    // Token item.
    const auto result =
        parsed(explorer().addAddressee(document, { storetests::addressedPerson("bob", 1) }, u"8.0.0.0.2"));
    const auto added = addressees(*result);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_TRUE(added[0]->contains("Token"));
    const auto& token = child(*added[0], "Token");
    EXPECT_EQ(token.getText("Text"), u"8.0.0.0.2");
    // The token context is the bare user name, without the "Editor:" prefix used in journal
    // records.
    EXPECT_EQ(token.getText("Context"), holder.authentication()->getCurrentUser().getName());
}

TEST_F(ExplorerAddressees, APersonOfNoKindIsSkipped)
{
    // A default QualifiedPerson is neither natural nor moral.
    const kvinterfaces::QualifiedPerson nobody;
    const kvinterfaces::AddressedPerson anonymous(storetests::worldPerson("bob").bannerBytes, nobody, 1);
    // The person of no kind is dropped without an error, while carol after it is still added.
    const auto result =
        parsed(explorer().addAddressee(document, { anonymous, storetests::addressedPerson("carol", 1) }, u""));
    const auto added = addressees(*result);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(child(*added[0], "CommunicationAddress").getBinary("Banner"),
              storetests::worldPerson("carol").bannerBytes);
}

TEST_F(ExplorerAddressees, RemovesTheFirstAddresseeOfEachAddress)
{
    // bob, carol and acme are added with involvements 1, 4 and 2, and all three come from one
    // starting document.
    const std::string three =
        explorer().addAddressee(document,
                                { storetests::addressedPerson("bob", 1), storetests::addressedPerson("carol", 4),
                                  storetests::addressedPerson("acme", 2) },
                                u"");
    const auto before = journal(*parsed(three)).size();

    // carol's id matches and the unknown address matches nothing, so one addressee is removed and
    // one record is written.
    const auto result = parsed(explorer().removeAddressee(three, { dottedId("carol"), u"someone@example.org" }));
    auto left = addressees(*result);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(child(*left[0], "CommunicationAddress").getBinary("Banner"), storetests::worldPerson("bob").bannerBytes);
    EXPECT_EQ(child(*left[1], "CommunicationAddress").getBinary("Banner"), storetests::worldPerson("acme").bannerBytes);
    auto records = journal(*result);
    ASSERT_EQ(records.size(), before + 1);
    // Removal records carry the context "CTX", not the editor context used when adding.
    EXPECT_EQ(records.back().context, u"CTX");
    EXPECT_EQ(records.back().action, u"removed addressee: " + dottedId("carol"));

    // Only the unknown address is given, so all three addressees stay and the single record says
    // that nothing was removed.
    const auto unchanged = parsed(explorer().removeAddressee(three, { u"someone@example.org" }));
    EXPECT_EQ(addressees(*unchanged).size(), 3u);
    records = journal(*unchanged);
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back().action, u"No addressee removed");
    EXPECT_EQ(records.back().context, u"CTX");

    // The ids are given as acme then bob, and both are removed regardless of that order, leaving
    // carol.
    const auto two = parsed(explorer().removeAddressee(three, { dottedId("acme"), dottedId("bob") }));
    left = addressees(*two);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(child(*left[0], "CommunicationAddress").getBinary("Banner"),
              storetests::worldPerson("carol").bannerBytes);
    // Two removals write two records.
    EXPECT_EQ(journal(*two).size(), before + 2);
}

TEST_F(ExplorerAddressees, OnlyTheFirstOfTwoAddresseesWithOneAddressIsRemoved)
{
    // The document refuses a second addressee with the same address, so one is copied in by hand.
    const auto tree = parsed(explorer().addAddressee(document, { storetests::addressedPerson("bob", 1) }, u""));
    auto& list =
        tree->getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder").getChildAs<kvdoc::CompositeItem>("Addressees");
    // findChild returns the first Addressee, and the clone gets an Involvement item so that the
    // two copies can be told apart.
    auto second = list.findChild("Addressee").clone();
    static_cast<kvdoc::CompositeItem&>(*second).addChild(
        std::make_unique<kvdoc::TextItem>("Involvement", std::u16string(u"4-Informed")));
    list.addChild(std::move(second));

    // bob's id matches both copies, but only the first in list order is removed.
    const auto result = parsed(explorer().removeAddressee(serialized(*tree), { dottedId("bob") }));
    const auto left = addressees(*result);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->getText("Involvement"), u"4-Informed") << "the second one stays";
}

TEST_F(ExplorerAddressees, ADocumentWithoutAddresseesIsReturnedAsItCame)
{
    // With no Addressees item, the input bytes are returned unchanged and nothing is recorded.
    EXPECT_EQ(explorer().removeAddressee(document, { dottedId("bob") }), document);

    // An empty list of addressees removes nothing and says so.
    const auto tree = parsed(document);
    // An empty Addressees item makes the service parse the document and record that nothing was
    // removed.
    tree->getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder")
        .addChild(std::make_unique<kvdoc::CompositeItem>("Addressees"));
    const auto result = parsed(explorer().removeAddressee(serialized(*tree), { dottedId("bob") }));
    EXPECT_EQ(journal(*result).back().action, u"No addressee removed");
}
} // namespace
