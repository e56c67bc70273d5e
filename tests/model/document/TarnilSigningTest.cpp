/*
 * Tests how a Tarnil document hands out signing cells, invites signatories and takes addressees.
 * setSigningCell reuses a free cell that has the same role, gives a free cell a new role, or adds
 * a cell numbered past the highest, and journals each change. A cell is taken when a Doc%Signature
 * or an addressee's SigningCell names it. A definitive document may still reuse a free cell with
 * the role, but refuses anything else with keInvalidOperation code 5. inviteSignatory picks or
 * checks a cell and adds a Doc%Signature plus a token for the invitee, replacing any earlier token
 * of the same owner. addAddressee keeps new addressees and leaves duplicates with the caller.
 */
#include "DocumentTestSupport.h"

#include "model/base/keException.h"
#include "model/document/Signature.h"
#include "model/document/SigningCell.h"
#include "model/document/Token.h"
#include "model/document/VersionTag.h"
#include "model/items/BinaryItem.h"
#include "model/items/EncryptedItem.h"
#include "model/persons/Addressee.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/NaturalPerson.h"
#include "security/crypto/AES_Encryption.h"

#include <functional>

using namespace kvdoc;
using namespace doctest;

namespace
{
// Builds a registered person with a raw 16-byte banner and a natural person whose surname the
// journal action repeats, as in "has invited to sign Roy".
std::unique_ptr<CompositeItem> signatoryNamed(const std::u16string& surname)
{
    auto signatory = std::make_unique<CompositeItem>("RegisteredPerson");
    signatory->addChild(std::make_unique<BinaryItem>("Banner", std::string(16, '\x01'), ByteRepresentation_Raw));
    signatory->addChild(std::make_unique<NaturalPerson>(u"", surname, u"", u"", u""));
    return signatory;
}

/** Puts an invitation that occupies the cell, without going through the operations under test. */
void occupyBySignature(Tarnil& document, int cell)
{
    // The reference is the bare cell number, so the signature occupies exactly that cell.
    document.addChild(std::make_unique<Signature>(9, signatoryNamed(u"Other"), u"any", std::to_string(cell)));
}

void occupyByAddressee(Tarnil& document, int cell)
{
    // The address differs for each cell so the document does not refuse it as a duplicate; only
    // one-digit cells give distinct text.
    std::unique_ptr<CompositeItem> addressee = std::make_unique<Addressee>(
        std::make_unique<CommunicationAddress>(u"cell" + std::u16string(1, char16_t(u'0' + cell)) + u"@example.org"),
        nullptr, 5, std::make_unique<SigningCell>(cell, u"any", "/Doc%Content/MainPart", "", 100, 100), u"", u"");
    // An ASSERT inside a void helper ends only this helper on failure, not the calling test.
    ASSERT_TRUE(document.addAddressee(addressee, u"setup"));
}

void addSenderSeal(Tarnil& document)
{
    // An empty Snd%SenderSeal is enough for the scenarios below to treat the document as
    // definitive.
    document.addChild(std::make_unique<CompositeItem>("Snd%SenderSeal"));
}

/** Cells numbered 1 and 3, both taken: what a document from elsewhere may hold. */
void cellsWithAGap(Tarnil& document)
{
    // Building the index by hand leaves number 2 unused between two taken cells.
    auto index = std::make_unique<CompositeItem>("Doc%SignaturesIndex");
    index->addChild(std::make_unique<VersionTag>());
    index->addChild(std::make_unique<SigningCell>(1, u"A", "/Doc%Content/MainPart", "", 100, 100));
    index->addChild(std::make_unique<SigningCell>(3, u"B", "/Doc%Content/MainPart", "", 100, 100));
    document.addChild(std::move(index));
    occupyBySignature(document, 1);
    occupyBySignature(document, 3);
}

std::u16string lastAction(const Tarnil& document)
{
    const auto& log = document.getChildAs<CompositeItem>("Local%Journal").getChildAs<CompositeItem>("Log");
    // The Log's children are kept in key order and the zero-padded Record keys sort by number
    // here, so the last child is the newest record.
    return static_cast<const CompositeItem&>(*log.getChildren().rbegin()->second).getText("Action");
}

const CompositeItem& index(const Tarnil& document)
{
    return document.getChildAs<CompositeItem>("Doc%SignaturesIndex");
}

std::string bytesOf(const Tarnil& document)
{
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

/** The code of the keInvalidOperation that setSigningCell raises, or 0. */
int failureOfOperation(Tarnil& document, const std::u16string& role)
{
    try
    {
        // Only keInvalidOperation is caught; any other exception reaches the test.
        document.setSigningCell(role, u"ctx");
    }
    catch (const keInvalidOperation& failure)
    {
        return failure.getCode();
    }
    return 0;
}

std::size_t tokensOwnedBy(const Tarnil& document, const std::u16string& owner)
{
    std::size_t found = 0;
    // A document can hold several Local%Token children under one tag, so equal_range walks all of
    // them.
    const auto range = document.getChildren().equal_range("Local%Token");
    for (auto token = range.first; token != range.second; ++token)
        found += static_cast<const CompositeItem&>(*token->second).getText("Owner") == owner ? 1 : 0;
    return found;
}
} // namespace

TEST(TarnilSigning, SigningCellScenarios)
{
    struct Scenario
    {
        const char* description;
        std::function<void(Tarnil&)> setup;
        std::u16string role;
        std::string number; // empty: refused with code 5
        std::u16string action;
        std::size_t cells;
    };
    // withCell returns a setup step that asks for a cell with the given role, so a scenario starts
    // from a journaled first cell.
    const auto withCell = [](const std::u16string& role)
    { return [role](Tarnil& document) { document.setSigningCell(role, u"setup"); }; };
    // In the gap case the new cell is 4, past the highest number 3, rather than filling the unused
    // 2.
    const Scenario scenarios[] = {
        { "first cell", [](Tarnil&) {}, u"Witness", "1", u"Signature cell created for Witness", 1 },
        { "free cell with the role is reused", withCell(u"Witness"), u"Witness", "1",
          u"Signature cell created for Witness", 1 },
        { "free cell takes a new role", withCell(u"Witness"), u"Notary", "1",
          u"free signing cell 1 updated with role Notary", 1 },
        { "cell taken by a signature",
          [&](Tarnil& document)
          {
              withCell(u"Witness")(document);
              occupyBySignature(document, 1);
          },
          u"Notary", "2", u"new signing cell 2 added with role Notary", 2 },
        { "cell taken by an addressee",
          [&](Tarnil& document)
          {
              withCell(u"Witness")(document);
              occupyByAddressee(document, 1);
          },
          u"Witness", "2", u"new signing cell 2 added with role Witness", 2 },
        { "numbering with a gap goes past the highest", cellsWithAGap, u"C", "4",
          u"new signing cell 4 added with role C", 3 },
        { "definitive without cells", addSenderSeal, u"Witness", "", u"", 0 },
        { "definitive with a taken cell",
          [&](Tarnil& document)
          {
              withCell(u"Witness")(document);
              occupyBySignature(document, 1);
              addSenderSeal(document);
          },
          u"Notary", "", u"", 1 },
        { "definitive keeps a free cell with the role",
          [&](Tarnil& document)
          {
              withCell(u"Witness")(document);
              document.addChild(std::make_unique<CompositeItem>("Doc%Journal"));
          },
          u"Witness", "1", u"Signature cell created for Witness", 1 },
    };
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.description);
        auto document = newDocument();
        scenario.setup(*document);
        // An empty expected number means the request must be refused with code 5.
        if (scenario.number.empty())
        {
            EXPECT_EQ(failureOfOperation(*document, scenario.role), 5);
        }
        else
        {
            // The cell number comes back as text, in the same form as a cell reference.
            EXPECT_EQ(document->setSigningCell(scenario.role, u"ctx"), scenario.number);
            EXPECT_EQ(lastAction(*document), scenario.action);
        }
        // A zero count skips the check on the index.
        if (scenario.cells > 0)
        {
            EXPECT_EQ(static_cast<std::size_t>(index(*document).count("SigningCell")), scenario.cells);
        }
    }
}

TEST(TarnilSigning, FirstCellReuseAndNewRole)
{
    auto document = newDocument();
    EXPECT_EQ(document->setSigningCell(u"Witness", u"ctx"), "1");
    const auto& cell = index(*document).getChildAs<CompositeItem>("SigningCell");
    EXPECT_EQ(cell.getInteger("Sequence"), 1);
    EXPECT_EQ(cell.getText("Role"), u"Witness");
    EXPECT_EQ(cell.getPath("DocPath"), "/Doc%Content/MainPart");
    // Default weight and threshold and an empty parent are not stored.
    EXPECT_FALSE(cell.contains("Weight") || cell.contains("Threshold") || cell.contains("ParentCell"));
    // A new index starts at version 1.
    EXPECT_EQ(index(*document).getChildAs<CompositeItem>("VersionTag").getInteger("Version"), 1);

    // Asking again changes nothing at all.
    const std::string before = bytesOf(*document);
    EXPECT_EQ(document->setSigningCell(u"Witness", u"ctx"), "1");
    // Reuse leaves the serialized bytes identical, so it adds no journal record and changes no
    // stamp.
    EXPECT_EQ(bytesOf(*document), before);

    // A new role for the free cell moves the index on.
    EXPECT_EQ(document->setSigningCell(u"Notary", u"ctx"), "1");
    EXPECT_EQ(cell.getText("Role"), u"Notary");
    // Giving the free cell a new role bumps the index stamp.
    EXPECT_EQ(index(*document).getChildAs<CompositeItem>("VersionTag").getInteger("Version"), 2);

    // The definitive refusal names the operation.
    addSenderSeal(*document);
    occupyBySignature(*document, 1);
    try
    {
        document->setSigningCell(u"Other", u"ctx");
        FAIL() << "changed a definitive document";
    }
    catch (const keInvalidOperation& failure)
    {
        // The message names the operation and the document state, [Definitive], after the padded
        // code 005.
        EXPECT_STREQ(failure.what(), "kvdoc::keInvalidOperation[005]: requested operation 'create or change a signing "
                                     "cell' is not allowed on the current document state: [Definitive]\n");
    }
}

TEST(TarnilSigning, InvitationsByRoleAndByCell)
{
    auto document = newDocument();
    AES_Encryption content;
    auto invitee = TestKeyPair::group().cipher(u"5.6.7.8.9");
    const std::string digest(20, '\x11');

    std::string cell;
    std::u16string role = u"Witness";
    // cell and role are both in and out: an empty cell with role Witness comes back as cell 1.
    EXPECT_EQ(document->inviteSignatory(signatoryNamed(u"Roy"), digest, content, *invitee, cell, role, u"Editor: Anne",
                                        u"Please sign"),
              1);
    EXPECT_EQ(cell, "1");
    const auto& signature = document->getChildAs<CompositeItem>("Doc%Signature");
    EXPECT_EQ(signature.getChildAs<CompositeItem>("SigningCell").getText("Role"), u"Witness");
    EXPECT_EQ(signature.getChildAs<CompositeItem>("VersionTag").getInteger("Sequence"), 1);
    // The journal action names the signatory by surname.
    EXPECT_EQ(lastAction(*document), u"has invited to sign Roy");
    // The invitee gets exactly one token under its owner id.
    EXPECT_EQ(tokensOwnedBy(*document, u"5.6.7.8.9"), 1u);

    // An empty role and reference take a free cell (a new one here) without a role.
    cell.clear();
    role.clear();
    document->inviteSignatory(signatoryNamed(u"Lee"), digest, content, *invitee, cell, role, u"ctx", u"");
    EXPECT_EQ(cell, "2");
    // role stays empty because the chosen cell has none.
    EXPECT_EQ(role, u"");

    // A referenced cell that only an addressee occupies is still free for a signature; its role comes back.
    document->setSigningCell(u"Auditor", u"ctx");
    // Cells 1 and 2 are taken by signatures, so the Auditor request made cell 3, which the
    // addressee now occupies.
    occupyByAddressee(*document, 3);
    cell = "3";
    role.clear();
    document->inviteSignatory(signatoryNamed(u"Kim"), digest, content, *invitee, cell, role, u"ctx", u"");
    // The cell's role is written back into role.
    EXPECT_EQ(role, u"Auditor");
    EXPECT_EQ(document->count("Doc%Signature"), 3);

    struct Refusal
    {
        const char* description;
        std::string cell;
        std::u16string role;
        int code;
    };
    // Dotted or lettered references give code 2 here, although Signature::cellNumber would read
    // "2.1" as cell 1; a named cell that cannot take this invitation gives 4.
    const Refusal refusals[] = {
        { "dotted reference", "2.1", u"", 2 },
        { "reference with a letter", "2a", u"", 2 },
        { "cell taken by a signature", "2", u"", 4 },
        { "reference that does not fit the role", "3", u"Witness", 4 },
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.description);
        // Copies are passed because cell and role are written back.
        std::string requested = refusal.cell;
        std::u16string requestedRole = refusal.role;
        try
        {
            document->inviteSignatory(signatoryNamed(u"X"), digest, content, *invitee, requested, requestedRole, u"ctx",
                                      u"");
            ADD_FAILURE() << "accepted";
        }
        catch (const keInvalidOperation& failure)
        {
            EXPECT_EQ(failure.getCode(), refusal.code);
        }
    }
    std::string missing = "9";
    std::u16string noRole;
    // A well-formed number that names no existing cell raises keInvalidPath instead.
    EXPECT_THROW(document->inviteSignatory(signatoryNamed(u"X"), digest, content, *invitee, missing, noRole, u"c", u""),
                 keInvalidPath);
}

TEST(TarnilSigning, InvitingAgainLeavesOneToken)
{
    auto document = newDocument();
    AES_Encryption content;
    const std::string digest(20, '\x22');
    // The same person named first by its dotted id, then by its banner text.
    auto dotted = TestKeyPair::group().cipher(u"8.0.0.0.1");
    auto banner = TestKeyPair::group().cipher(u"0000:0000:0000:0000:0200:0000:0100:0000");

    // Both ciphers use the same group key pair and differ only in how the owner is written.
    for (auto* cipher : { dotted.get(), banner.get() })
    {
        std::string cell;
        std::u16string role = u"Witness";
        document->inviteSignatory(signatoryNamed(u"Roy"), digest, content, *cipher, cell, role, u"ctx", u"");
    }
    // The second invitation replaced the first one's token, leaving a single token with the dotted
    // owner.
    EXPECT_EQ(tokensOwnedBy(*document, u"8.0.0.0.1"), 1u);
    EXPECT_EQ(tokensOwnedBy(*document, u"1.2.3.4.5"), 1u) << "the editor's token stays";
    const auto& range = document->getChildren().equal_range("Local%Token");
    for (auto token = range.first; token != range.second; ++token)
    {
        const auto& composite = static_cast<const CompositeItem&>(*token->second);
        if (composite.getText("Owner") == u"8.0.0.0.1")
        {
            // The surviving token is the one from the second invitation, with Sequence 2.
            EXPECT_EQ(composite.getChildAs<CompositeItem>("VersionTag").getInteger("Sequence"), 2);
        }
    }
    // Each invitation still adds its own Doc%Signature.
    EXPECT_EQ(document->count("Doc%Signature"), 2);
}

TEST(TarnilSigning, OwnerTextWithABracketIsComparedAsText)
{
    auto document = newDocument();
    // Owners x and x]y share a prefix ending in a bracket; only the x]y token may be replaced.
    document->addChild(std::make_unique<Token>("Local%Token", u"", u"", u"x", nullptr, 0));
    document->addChild(std::make_unique<Token>("Local%Token", u"", u"", u"x]y", nullptr, 0));
    AES_Encryption content;
    auto invitee = TestKeyPair::group().cipher(u"x]y");
    std::string cell;
    std::u16string role = u"Witness";
    document->inviteSignatory(signatoryNamed(u"Roy"), std::string(20, 'd'), content, *invitee, cell, role, u"c", u"");
    EXPECT_EQ(tokensOwnedBy(*document, u"x"), 1u);
    EXPECT_EQ(tokensOwnedBy(*document, u"x]y"), 1u);
    // With the editor's token plus x and x]y there were three, and replacing x]y keeps the count
    // at three.
    EXPECT_EQ(document->count("Local%Token"), 3);
}

TEST(TarnilSigning, InviteeKeyEqualsTheEditorKey)
{
    // The document is read back from its bytes before the editor's key is taken out.
    auto document = reread(*newDocument("the content"));
    const auto& editorToken = document->getChildAs<CompositeItem>("Local%Token");
    const std::string editorKey =
        TestKeyPair::editor().decrypt(dynamic_cast<const EncryptedItem&>(editorToken.findChild("Key")).value);
    // The 52 bytes split into a 20-byte digest and a 32-byte rest that the next lines use as the
    // content cipher's credential.
    ASSERT_EQ(editorKey.size(), 52u);

    AES_Encryption content;
    ASSERT_EQ(content.setCredential(editorKey.substr(20)), 1);
    auto invitee = TestKeyPair::group().cipher(u"5.6.7.8.9");
    std::string cell;
    std::u16string role = u"Witness";
    document->inviteSignatory(signatoryNamed(u"Roy"), editorKey.substr(0, 20), content, *invitee, cell, role,
                              u"Editor: Anne", u"Please sign");

    auto stored = reread(*document);
    const auto range = stored->getChildren().equal_range("Local%Token");
    const CompositeItem* inviteeToken = nullptr;
    for (auto token = range.first; token != range.second; ++token)
    {
        const auto& composite = static_cast<const CompositeItem&>(*token->second);
        if (composite.getText("Owner") == u"5.6.7.8.9")
            inviteeToken = &composite;
    }
    ASSERT_NE(inviteeToken, nullptr);
    EXPECT_EQ(inviteeToken->getText("Text"), u"Please sign");
    EXPECT_EQ(inviteeToken->getText("Context"), u"Editor: Anne");
    // The invitee's token wraps the same 52 bytes under the group key.
    EXPECT_EQ(TestKeyPair::group().decrypt(dynamic_cast<const EncryptedItem&>(inviteeToken->findChild("Key")).value),
              editorKey);
}

TEST(TarnilSigning, Addressees)
{
    auto document = newDocument();
    // Every addressee made here has the same address, whatever the surname.
    const auto addressee = [](const std::u16string& surname) -> std::unique_ptr<CompositeItem>
    {
        return std::make_unique<Addressee>(std::make_unique<CommunicationAddress>(u"anne@example.org"),
                                           std::make_unique<NaturalPerson>(u"", surname, u"", u"", u""), 1, nullptr,
                                           u"", u"");
    };
    auto first = addressee(u"Martin");
    EXPECT_TRUE(document->addAddressee(first, u"ctx"));
    // On success the unique_ptr is moved from and left null.
    EXPECT_EQ(first, nullptr) << "the document took it";
    const auto& order = document->getChildAs<CompositeItem>("Snd%ServiceOrder");
    EXPECT_EQ(order.getChildAs<CompositeItem>("Addressees").count("Addressee"), 1);
    // Adding the first addressee brings the service order to version 2.
    EXPECT_EQ(order.getChildAs<CompositeItem>("VersionTag").getInteger("Version"), 2);
    // The action quotes the surname and puts the address in angle brackets.
    EXPECT_EQ(lastAction(*document), u"Added addressee \"Martin\"<anne@example.org>");

    // The same address under another name is the same addressee.
    const int records =
        document->getChildAs<CompositeItem>("Local%Journal").getChildAs<CompositeItem>("Log").count("Record%0001");
    auto duplicate = addressee(u"Other");
    // A duplicate is refused with no journal record and no version bump.
    EXPECT_FALSE(document->addAddressee(duplicate, u"ctx"));
    ASSERT_NE(duplicate, nullptr) << "still the caller's";
    EXPECT_EQ(order.getChildAs<CompositeItem>("Addressees").count("Addressee"), 1);
    EXPECT_EQ(
        document->getChildAs<CompositeItem>("Local%Journal").getChildAs<CompositeItem>("Log").getChildren().size(), 1u);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(order.getChildAs<CompositeItem>("VersionTag").getInteger("Version"), 2);

    std::unique_ptr<CompositeItem> none;
    // A null pointer is refused with false.
    EXPECT_FALSE(document->addAddressee(none, u"ctx"));

    Tarnil empty;
    // A default Tarnil makes addAddressee raise keCorruptedDocument, and the addressee stays with
    // the caller.
    EXPECT_THROW(empty.addAddressee(duplicate, u"ctx"), keCorruptedDocument);
    EXPECT_NE(duplicate, nullptr);
}
