// What the program shows of forged signatures and seals, through the real controller, main window and rows,
// with Dave of the demo world at his desk: Alice's registered files, made by the world's seeding against the
// portal emulator, are altered as an attacker would and loaded; each row must say what its check found.

#include "app/followup/PortalOutcome.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Utf8Codec.h"
#include "model/document/Tarnil.h"
#include "model/items/CompositeItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/TextItem.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentCopy.h"
#include "services/signer/SignatureChecker.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/app/control/SignatureForgery.h"
#include "tools/portal/DirectoryText.h"
#include "tools/portal/World.h"
#include "tools/portal/WorldSeeder.h"
#include "views/envelope/EnvelopeView.h"
#include "views/envelope/ParticipantRow.h"
#include "views/journal/FlexAddressee.h"
#include "views/journal/JournalView.h"
#include "views/signatures/SignatureItem.h"
#include "views/signatures/SignatureListEntry.h"
#include "views/signatures/SignaturesListBoxModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
using controllertest::bytesOf;
using controllertest::demoSpec;
using controllertest::replaceBinary;
using controllertest::signAgain;
using controllertest::strayPerson;

using controllertest::portalPatience;

kvportal::SeedDocument aliceSends(const char* subject, const char* reference, const char* content)
{
    kvportal::SeedDocument document;
    document.subject = subject;
    document.reference = reference;
    document.from = "alice";
    document.to = { { "dave", 5, "Contractor" }, { "bob", 5, "Contractor" } };
    document.content = content;
    document.senderSigns = true;
    return document;
}

/** The demo world's persons with two documents Alice signed and sealed, the contract first. */
const kvportal::World& twoContractsWorld()
{
    static const kvportal::World world = []
    {
        auto spec = demoSpec();
        spec.documents = { aliceSends("Works contract", "AD-2027-101", "Alice pays 900 EUR for the works."),
                           aliceSends("Lease", "AD-2027-102", "The lease of the garden shed.") };
        return kvportal::World::generate(spec);
    }();
    return world;
}

std::unique_ptr<kvdoc::Tarnil> treeOf(const std::string& bytes)
{
    auto tree = std::make_unique<kvdoc::Tarnil>();
    tree->setValueBytes(bytes);
    return tree;
}

std::string bytesOfTree(const kvdoc::Tarnil& tree)
{
    std::string bytes;
    tree.serialize(bytes);
    return bytes;
}

kvdoc::CompositeItem& signatureOf(kvdoc::Tarnil& tree)
{
    return tree.getChildAs<kvdoc::CompositeItem>("Doc%Signature");
}

/** The text of the row component's children of that name, the one at y when several carry it. */
juce::String childText(juce::Component& row, const juce::String& name, int y = -1)
{
    for (auto* child : row.getChildren())
    {
        if (child->getName() != name || (y >= 0 && child->getY() != y))
            continue;
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label->getText();
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
            return editor->getText();
    }
    return "<none named " + name + ">";
}

/** One row as the window draws it: its label, its name line, its second line and whether it has a code. */
struct ShownRow
{
    juce::String label;
    juce::String name;
    juce::String detail;
    bool code = false;
};

class ForgedSignaturesTest : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override
    {
        seedHome = juce::File::createTempFile("tarnil-seeds");
        ASSERT_TRUE(seedHome.createDirectory());
        startDesk(twoContractsWorld(), "dave", seedHome.getFullPathName().toStdString());
        for (const auto& file : seedHome.getChildFile("alice").findChildFiles(juce::File::findFiles, false, "*.kvx"))
        {
            if (file.getFileName().startsWith("AD-2027-101"))
                contract = bytesOf(file);
            if (file.getFileName().startsWith("AD-2027-102"))
                lease = bytesOf(file);
        }
        ASSERT_FALSE(contract.empty());
        ASSERT_FALSE(lease.empty());
        // The portal's copy never heals a forged file while it is shown: the progress refresh finds no notice.
        fault(kvportal::Route::StoreTrailer, kvportal::FaultAction::status(404, "no notice"));
    }

    void TearDown() override
    {
        PortalDeskFixture::TearDown();
        seedHome.deleteRecursively();
    }

    /** Loads the bytes as a file of Dave's and answers the rows once no check is running any more. */
    std::vector<ShownRow> shownRows(const std::string& name, const std::string& bytes)
    {
        const auto path = folder.getChildFile(juce::String(name).replaceCharacter(' ', '_') + ".kvx");
        EXPECT_TRUE(path.replaceWithData(bytes.data(), bytes.size()));
        controller->loadDocumentFile(path.getFullPathName());
        auto* list = &controller->views.signatureList;
        // The check runs off the message thread: until its verdicts arrive here, no row says "Signed:".
        for (auto* entry : *list)
            EXPECT_EQ(signatureCheckLabel(entry->check), "Checking:");
        dismissAlerts();
        EXPECT_TRUE(guitest::pumpMessagesUntil(
            [&]
            {
                for (auto* entry : *list)
                    if (entry->check == SignatureListEntry::Check::checking)
                        return false;
                return true;
            },
            portalPatience));
        std::vector<ShownRow> rows;
        auto& model = SignaturesListBoxModel::instance();
        for (int row = 0; row < model.getNumRows(); ++row)
        {
            std::unique_ptr<juce::Component> item(model.refreshComponentForRow(row, false, nullptr));
            auto* signatureItem = dynamic_cast<SignatureItem*>(item.get());
            EXPECT_NE(signatureItem, nullptr);
            if (signatureItem == nullptr)
                continue;
            rows.push_back({ childText(*item, "signedLabel"), childText(*item, "nameText"),
                             childText(*item, "mandatedByText", 100), signatureItem->qrImage.isValid() });
        }
        return rows;
    }

    juce::String warningLine() const
    {
        if (controller->views.envelopeView == nullptr)
            return "<no envelope>";
        return childText(*controller->views.envelopeView, "warningLabel");
    }

    const kvportal::WorldPerson& person(const char* id) const { return *twoContractsWorld().person(id); }

    juce::File seedHome;
    std::string contract;
    std::string lease;
};

std::string edited(const std::string& bytes, const std::function<void(kvdoc::Tarnil&)>& edit)
{
    auto tree = treeOf(bytes);
    edit(*tree);
    return bytesOfTree(*tree);
}

TEST_F(ForgedSignaturesTest, EveryRowSaysWhatItsCheckFound)
{
    const juce::String aliceBanner(person("alice").bannerText());
    const std::string aliceCertificate = person("alice").certificateDer;

    // Before anything read the portal's directory, it cannot be read: nothing is shown as signed, and the
    // next display checks again.
    fault(kvportal::Route::Directory, kvportal::FaultAction::status(503, "directory closed"));
    auto rows = shownRows("unreadable directory", contract);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "Unchecked:");
    EXPECT_TRUE(rows[0].detail.contains("directory")) << rows[0].detail;
    EXPECT_FALSE(rows[0].code);
    EXPECT_TRUE(warningLine().contains("could not be checked")) << warningLine();
    portal->clearFaults();
    fault(kvportal::Route::StoreTrailer, kvportal::FaultAction::status(404, "no notice"));
    // A failed read is not repeated within the minute.
    letAMinutePass();

    struct Case
    {
        const char* name;
        std::string bytes;
        /** Per row: its label and a piece of its second line. */
        std::vector<std::pair<const char*, const char*>> rows;
        /** A piece of the warning line about the seal; empty: the seal is valid. */
        const char* sealWarning;
    };
    const std::string changedContent = [&]
    {
        // Alice's "900 EUR" made something else: one byte of the content's cipher text changed.
        auto tree = treeOf(contract);
        auto& body = dynamic_cast<kvdoc::EncryptedItem&>(tree->getChildAs<kvdoc::CompositeItem>("Doc%Content")
                                                             .getChildAs<kvdoc::CompositeItem>("MainPart")
                                                             .findChild("Body"));
        body.value[body.value.size() / 2] ^= 0x01;
        return bytesOfTree(*tree);
    }();
    const Case cases[] = {
        { "genuine", contract, { { "Signed:", "" } }, "" },
        { "hand-made row",
          edited(contract,
                 [&](kvdoc::Tarnil& tree)
                 {
                     auto forged = signatureOf(tree).clone();
                     auto& signature = dynamic_cast<kvdoc::CompositeItem&>(*forged);
                     replaceBinary(signature.getChildAs<kvdoc::CompositeItem>("Signatory"), "Banner",
                                   person("carol").bannerBytes);
                     signature.removeAll("Value");
                     signature.removeAll("Certificate");
                     tree.addChild(std::move(forged));
                 }),
          { { "Signed:", "" }, { "Not valid:", "certificate is empty" } },
          "" },
        { "content replaced", changedContent, { { "Not valid:", "document link" } }, "is not valid" },
        { "signature from another document",
          edited(contract,
                 [&](kvdoc::Tarnil& tree)
                 {
                     auto other = treeOf(lease);
                     tree.removeAll("Doc%Signature");
                     tree.addChild(signatureOf(*other).clone());
                 }),
          { { "Not valid:", "document link" } },
          "" },
        { "certificate swapped",
          edited(contract, [&](kvdoc::Tarnil& tree)
                 { replaceBinary(signatureOf(tree), "Certificate", person("bob").certificateDer); }),
          { { "Not valid:", "unique user ID" } },
          "" },
        { "stray key naming the signer",
          edited(contract,
                 [&](kvdoc::Tarnil& tree) {
                     signAgain(signatureOf(tree), strayPerson("alice").privateKeyPem(),
                               strayPerson("alice").certificateDer);
                 }),
          { { "Not valid:", "a key other than the one the portal publishes for this person now" } },
          "" },
        { "duplicated signature",
          edited(contract, [&](kvdoc::Tarnil& tree) { tree.addChild(signatureOf(tree).clone()); }),
          { { "Signed:", "" }, { "Not valid:", "repeats" } },
          "" },
        { "a bad row listed first that carries the genuine value",
          edited(contract,
                 [&](kvdoc::Tarnil& tree)
                 {
                     auto genuine = signatureOf(tree).clone();
                     auto forged = signatureOf(tree).clone();
                     replaceBinary(
                         dynamic_cast<kvdoc::CompositeItem&>(*forged).getChildAs<kvdoc::CompositeItem>("Signatory"),
                         "Banner", person("carol").bannerBytes);
                     tree.removeAll("Doc%Signature");
                     tree.addChild(std::move(forged));
                     tree.addChild(std::move(genuine));
                 }),
          { { "Not valid:", "" }, { "Signed:", "" } },
          "" },
        { "altered seal",
          edited(contract,
                 [&](kvdoc::Tarnil& tree)
                 {
                     auto& seal = tree.getChildAs<kvdoc::CompositeItem>("Snd%SenderSeal");
                     auto sealed = seal.getDateTime("DateSealed");
                     sealed.year -= 1; // sealed a year before it was
                     auto date = std::make_unique<kvdoc::DateTimeItem>(sealed);
                     date->setTag("DateSealed");
                     seal.removeAll("DateSealed");
                     seal.addChild(std::move(date));
                 }),
          { { "Signed:", "" } },
          "is not valid" },
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const auto shown = shownRows(row.name, row.bytes);
        ASSERT_EQ(shown.size(), row.rows.size());
        for (std::size_t index = 0; index < shown.size(); ++index)
        {
            SCOPED_TRACE(index);
            EXPECT_EQ(shown[index].label, row.rows[index].first) << shown[index].detail;
            EXPECT_TRUE(shown[index].detail.contains(row.rows[index].second)) << shown[index].detail;
            EXPECT_EQ(shown[index].code, shown[index].label == "Signed:");
            if (shown[index].label == "Signed:")
            {
                EXPECT_EQ(shown[index].name, "Mrs Alice Durand");
                EXPECT_TRUE(shown[index].detail.contains(aliceBanner)) << shown[index].detail;
                EXPECT_FALSE(shown[index].detail.contains("named in the document")) << shown[index].detail;
            }
        }
        const auto warning = warningLine();
        if (*row.sealWarning == 0)
            EXPECT_FALSE(warning.contains("seal")) << warning;
        else
            EXPECT_TRUE(warning.contains("The sender's seal " + juce::String(row.sealWarning))) << warning;
    }
}

// The portal's directory lists Alice twice, the second time with Bob's key, and does not say which entry is
// hers: her signature and her seal may be genuine or not, so neither is shown as made by her, and the row and
// the warning say why.
TEST_F(ForgedSignaturesTest, ASignerTheDirectoryListsTwiceWithAnotherKeyIsUnchecked)
{
    const std::string number = std::to_string(twoContractsWorld().persons.size() + 1) + ".";
    fault(kvportal::Route::Directory,
          kvportal::FaultAction::transformReply(
              "append:" + number + "SURNAME=Durand\n" + number + "BANNER=" + person("alice").bannerText() + "\n" +
              number + "PUB_KEY_CERT=" + kvutils::base64Encode(person("bob").certificateDer) + "\n"));
    const auto rows = shownRows("listed twice", contract);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "Unchecked:");
    EXPECT_TRUE(rows[0].detail.contains("the portal lists this person twice, with different names or keys"))
        << rows[0].detail;
    EXPECT_FALSE(rows[0].code);
    EXPECT_TRUE(warningLine().contains("The sender's seal could not be checked")) << warningLine();
}

// A member's own value in the portal's directory holds line breaks (a portal that lets them through): it repeats
// Alice's entry number and adds a well-formed entry that gives her banner a stray key. The read is unusable as a
// whole: a signature made with that key and Alice's genuine one are both unchecked, saying why, never "Signed:"
// nor "Not valid:"; once the portal's directory reads whole again, the next check asks for it.
TEST_F(ForgedSignaturesTest, ADirectoryWithASpiltValueLeavesEverySignatureUnchecked)
{
    const auto& persons = twoContractsWorld().persons;
    const auto aliceAt =
        std::find_if(persons.begin(), persons.end(), [](const auto& one) { return one.id == "alice"; });
    ASSERT_NE(aliceAt, persons.end());
    const std::string aliceNumber = std::to_string(aliceAt - persons.begin() + 1) + ".";
    const std::string added = std::to_string(persons.size() + 1) + ".";
    const std::string spill = "\n" + aliceNumber + "FOR=spilt\n" + added + "CIVILITY=Mrs\n" + added +
                              "FIRST_NAME=Alice\n" + added + "SURNAME=Durand\n" + added +
                              "BANNER=" + person("alice").bannerText() + "\n" + added +
                              "PUB_KEY_CERT=" + kvutils::base64Encode(strayPerson("alice").certificateDer);
    std::string directory = kvportal::directoryText(twoContractsWorld());
    // The member is the last entry, after Alice's.
    const std::size_t memberLine = directory.find("\n" + std::to_string(persons.size()) + ".SURNAME=");
    ASSERT_NE(memberLine, std::string::npos);
    directory.insert(directory.find('\n', memberLine + 1), spill);
    fault(kvportal::Route::Directory, kvportal::FaultAction::status(200, directory));

    const std::string forged = edited(
        contract, [&](kvdoc::Tarnil& tree)
        { signAgain(signatureOf(tree), strayPerson("alice").privateKeyPem(), strayPerson("alice").certificateDer); });
    for (const auto& [name, bytes] : { std::pair<const char*, const std::string&>("stray key", forged),
                                       std::pair<const char*, const std::string&>("genuine", contract) })
    {
        SCOPED_TRACE(name);
        const auto rows = shownRows(std::string("spilt directory ") + name, bytes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].label, "Unchecked:") << rows[0].detail;
        EXPECT_TRUE(rows[0].detail.contains("the portal's directory could not be read soundly")) << rows[0].detail;
        EXPECT_FALSE(rows[0].code);
        EXPECT_TRUE(warningLine().contains("The sender's seal could not be checked")) << warningLine();
    }

    portal->clearFaults();
    fault(kvportal::Route::StoreTrailer, kvportal::FaultAction::status(404, "no notice"));
    letAMinutePass();
    const auto genuine = shownRows("genuine, directory whole", contract);
    ASSERT_EQ(genuine.size(), 1u);
    EXPECT_EQ(genuine[0].label, "Signed:") << genuine[0].detail;
    const auto stray = shownRows("stray key, directory whole", forged);
    ASSERT_EQ(stray.size(), 1u);
    EXPECT_EQ(stray[0].label, "Not valid:") << stray[0].detail;
}

// An entry is never knocked out of the directory by its bytes: a value that is not UTF-8 in Alice's entry (a
// member's field that spills "N.ALIAS=" ahead of her lines gives her that) leaves her entry with what it has, so a
// later entry that gives her banner another key cannot become her only one; an entry that still cannot be read
// makes the whole read unusable. Alice's genuine signature is never "Not valid:".
TEST_F(ForgedSignaturesTest, NoEntryIsKnockedOutOfTheDirectoryByItsBytes)
{
    const auto& persons = twoContractsWorld().persons;
    const auto aliceAt =
        std::find_if(persons.begin(), persons.end(), [](const auto& one) { return one.id == "alice"; });
    ASSERT_NE(aliceAt, persons.end());
    const std::string aliceNumber = std::to_string(aliceAt - persons.begin() + 1) + ".";
    const std::string genuine = kvportal::directoryText(twoContractsWorld());
    const std::size_t aliceBanner = genuine.find("\n" + aliceNumber + "BANNER=");
    ASSERT_NE(aliceBanner, std::string::npos);
    std::string knockedOut = genuine;
    knockedOut.insert(genuine.find('\n', aliceBanner + 1), "\n" + aliceNumber + "ALIAS=\xff\xfe Alice\x80");
    const std::string added = std::to_string(persons.size() + 1) + ".";
    const auto trailing = [&](const std::string& certificate)
    {
        return added + "CIVILITY=Mrs\n" + added + "FIRST_NAME=Alice\n" + added + "SURNAME=Durand\n" + added +
               "BANNER=" + person("alice").bannerText() + "\n" + added + "PUB_KEY_CERT=" + certificate + "\n";
    };
    const struct
    {
        const char* name;
        std::string directory;
        const char* label;
        const char* detail;
    } cases[] = {
        // In this order: what a read keeps settles no later check of Alice's signature until the last case.
        { "a trailing entry whose certificate cannot be read", genuine + trailing("not a certificate!"),
          "Unchecked:", "the portal's directory could not be read soundly" },
        { "a trailing entry whose banner cannot be read",
          genuine + added + "SURNAME=Durand\n" + added + "BANNER=" + person("alice").bannerText() + ":00\n",
          "Unchecked:", "the portal's directory could not be read soundly" },
        { "an alias not UTF-8 and a trailing entry with another key",
          knockedOut + trailing(kvutils::base64Encode(strayPerson("alice").certificateDer)),
          "Unchecked:", "the portal lists this person twice, with different names or keys" },
        { "an alias not UTF-8", knockedOut, "Signed:", "" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        portal->clearFaults();
        fault(kvportal::Route::StoreTrailer, kvportal::FaultAction::status(404, "no notice"));
        fault(kvportal::Route::Directory, kvportal::FaultAction::status(200, testCase.directory));
        letAMinutePass();
        const auto rows = shownRows(testCase.name, contract);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].label, testCase.label) << rows[0].detail;
        EXPECT_TRUE(rows[0].detail.contains(testCase.detail)) << rows[0].detail;
    }
}

/** The person item (natural or moral) under a banner-bearing item, renamed. */
void rename(kvdoc::CompositeItem& bearer, const std::u16string& first, const std::u16string& last)
{
    for (const auto& child : bearer.getChildren())
    {
        auto* person = dynamic_cast<kvdoc::CompositeItem*>(child.second.get());
        if (person == nullptr || child.first.find("Person") == std::string::npos)
            continue;
        person->removeAll("FirstName");
        person->removeAll("Surname");
        person->addChild(std::make_unique<kvdoc::TextItem>("FirstName", first));
        person->addChild(std::make_unique<kvdoc::TextItem>("Surname", last));
        return;
    }
    ADD_FAILURE() << "no person under " << bearer.getTag();
}

// The sender is the seal's: the Envelope's sender line names the seal's signer as the directory does, the
// document's name of the sender below it where it differs; a notice that names someone else, and a registered copy
// without a seal, are warned of.
TEST_F(ForgedSignaturesTest, TheSenderLineIsTheSealsSigner)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        /** The sender line, its lines joined by " | "; empty: no sender line to look at. */
        const char* senderLine;
        /** A piece of the warning line; empty: no warning. */
        juce::String warning;
    };
    const Case cases[] = {
        { "genuine", contract, "Mrs Alice Durand", {} },
        { "a notice naming another sender",
          edited(contract,
                 [](kvdoc::Tarnil& tree)
                 {
                     rename(tree.getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice")
                                .getChildAs<kvdoc::CompositeItem>("Sender"),
                            u"Bob", u"Builder");
                 }),
          nullptr, TRANS("The registered notice names a sender who is not the seal's signer: ") },
        { "a registered copy without a seal",
          edited(contract, [](kvdoc::Tarnil& tree) { tree.removeAll("Snd%SenderSeal"); }), "",
          TRANS("This registered copy bears no sender's seal") },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The rows' verdicts, the sender's line and the warning arrive together, once the check ends.
        shownRows(row.name, row.bytes);
        const auto sender = childText(*controller->views.envelopeView, "PT0").replace("\n", " | ");
        const auto warning = warningLine();
        if (row.senderLine == nullptr)
        {
            EXPECT_TRUE(sender.startsWith("Mrs Alice Durand | ")) << sender;
            EXPECT_TRUE(sender.contains("Bob Builder")) << sender;
        }
        else if (*row.senderLine != 0)
        {
            EXPECT_EQ(sender, row.senderLine);
        }
        if (row.warning.isEmpty())
        {
            EXPECT_TRUE(warning.isEmpty()) << warning;
        }
        else
        {
            EXPECT_TRUE(warning.contains(row.warning)) << warning;
        }
    }
}

// A holder with a card of his own renames his invitation after another person and signs: the row is his
// signature, under the name the portal gives his banner, and says how the document names him.
TEST_F(ForgedSignaturesTest, RenamedInvitationShowsTheSignersOwnName)
{
    const auto renamed =
        edited(contract,
               [&](kvdoc::Tarnil& tree)
               {
                   auto& signature = signatureOf(tree);
                   auto& named = signature.getChildAs<kvdoc::CompositeItem>("Signatory")
                                     .getChildAs<kvdoc::CompositeItem>("NaturalPerson");
                   named.removeAll("FirstName");
                   named.removeAll("Surname");
                   named.addChild(std::make_unique<kvdoc::TextItem>("FirstName", u"Bob"));
                   named.addChild(std::make_unique<kvdoc::TextItem>("Surname", u"Martin"));
                   signAgain(signature, person("alice").privateKeyPem(), person("alice").certificateDer);
               });
    const auto rows = shownRows("renamed invitation", renamed);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "Signed:");
    EXPECT_EQ(rows[0].name, "Mrs Alice Durand");
    EXPECT_TRUE(rows[0].detail.contains(juce::String(person("alice").bannerText()))) << rows[0].detail;
    EXPECT_TRUE(rows[0].detail.contains("named in the document: ")) << rows[0].detail;
    EXPECT_TRUE(rows[0].detail.contains("Bob")) << rows[0].detail;
}
/** The Signed group of the Journal and the names of the participant rows, as the window shows them now. */
struct ShownSigners
{
    juce::StringArray journalSigned;
    juce::StringArray journalOpened;
    juce::StringArray participants;
};

ShownSigners shownSigners(AppController& controller)
{
    ShownSigners shown;
    if (controller.views.journalView != nullptr)
    {
        for (auto* entry : controller.views.journalView->getGroupEntries(4))
            shown.journalSigned.add(entry->getText());
        for (auto* entry : controller.views.journalView->getGroupEntries(3))
            shown.journalOpened.add(entry->getText());
    }
    if (controller.views.envelopeView != nullptr)
        for (int row = 0; row < controller.views.envelopeView->getNumParticipantRows(); ++row)
            shown.participants.add(controller.views.envelopeView->getParticipantRow(row)->nameField.getText());
    return shown;
}

/** Alice's signature again, in another cell, named after Carol Forged under Carol's banner. */
void addCarolsRow(kvdoc::Tarnil& tree, const kvportal::WorldPerson& carol, bool withValue)
{
    auto forged = signatureOf(tree).clone();
    auto& signature = dynamic_cast<kvdoc::CompositeItem&>(*forged);
    auto& signatory = signature.getChildAs<kvdoc::CompositeItem>("Signatory");
    replaceBinary(signatory, "Banner", carol.bannerBytes);
    rename(signatory, u"Carol", u"Forged");
    if (!withValue)
    {
        signature.removeAll("Value");
        signature.removeAll("Certificate");
    }
    tree.addChild(std::move(forged));
}

// Outside the Signatures tab too, a person is shown as having signed only once the check found the signature
// valid: a dated row that fails, or one not checked yet, puts nobody in the Journal's "Signed" group or in a
// participant row.
TEST_F(ForgedSignaturesTest, TheJournalAndTheParticipantsShowOnlyCheckedSigners)
{
    // Before anything read the portal's directory, it cannot be read: Alice's genuine signature is unchecked.
    fault(kvportal::Route::Directory, kvportal::FaultAction::status(503, "directory closed"));
    auto rows = shownRows("unchecked", contract);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].label, "Unchecked:");
    auto shown = shownSigners(*controller);
    EXPECT_TRUE(shown.journalSigned.isEmpty()) << shown.journalSigned.joinIntoString(" | ");
    EXPECT_TRUE(shown.journalOpened.joinIntoString(" | ").contains("==sender"));
    portal->clearFaults();
    fault(kvportal::Route::StoreTrailer, kvportal::FaultAction::status(404, "no notice"));
    letAMinutePass();

    struct Case
    {
        const char* name;
        std::string bytes;
        /** Alice, the sender, is in the Signed group: her signature checked valid. */
        bool aliceSigned;
    };
    const Case cases[] = {
        { "genuine", contract, true },
        { "Carol's dated row without value or certificate",
          edited(contract, [&](kvdoc::Tarnil& tree) { addCarolsRow(tree, person("carol"), false); }), true },
        { "Carol's row bearing Alice's value",
          edited(contract, [&](kvdoc::Tarnil& tree) { addCarolsRow(tree, person("carol"), true); }), true },
        { "content replaced, and Carol's row",
          edited(contract,
                 [&](kvdoc::Tarnil& tree)
                 {
                     auto& body =
                         dynamic_cast<kvdoc::EncryptedItem&>(tree.getChildAs<kvdoc::CompositeItem>("Doc%Content")
                                                                 .getChildAs<kvdoc::CompositeItem>("MainPart")
                                                                 .findChild("Body"));
                     body.value[body.value.size() / 2] ^= 0x01;
                     addCarolsRow(tree, person("carol"), false);
                 }),
          false },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        rows = shownRows(row.name, row.bytes);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].label, row.aliceSigned ? "Signed:" : "Not valid:");
        for (std::size_t index = 1; index < rows.size(); ++index)
            EXPECT_EQ(rows[index].label, "Not valid:") << rows[index].detail;
        shown = shownSigners(*controller);
        const auto journal = shown.journalSigned.joinIntoString(" | ");
        const auto participants = shown.participants.joinIntoString(" | ");
        EXPECT_FALSE(journal.contains("Forged")) << journal;
        EXPECT_FALSE(participants.contains("Forged")) << participants;
        EXPECT_EQ(journal.contains("==sender"), row.aliceSigned) << journal;
        EXPECT_EQ(shown.journalOpened.joinIntoString(" | ").contains("==sender"), !row.aliceSigned);
        // Dave and Bob, the addressees, are the Envelope's rows after Alice's, whatever was signed.
        EXPECT_TRUE(participants.contains("Dave")) << participants;
        EXPECT_TRUE(participants.contains("Bob")) << participants;
    }
}

// After a Cancel, "the portal made your signature" is said only for the holder's row of the cell that was being
// signed, checked valid by the real checker; a dated row without value or certificate, or the holder's genuine
// signature in another cell, is no signature made.
TEST_F(ForgedSignaturesTest, TheOutcomeOfAStoppedSignatureIsTheCheckedRowOfItsCell)
{
    const auto holderBanner = kvutils::fromUtf8(person("alice").bannerText());
    const auto genuineCell =
        controller->services.parser->parseDocumentCopy(contract, u"")->getSignatories().at(0)->getCellReference();
    ASSERT_FALSE(genuineCell.empty());
    const std::u16string otherCell = u"9";
    ASSERT_NE(genuineCell, otherCell);
    const auto inCell = [](kvdoc::CompositeItem& signature, int sequence)
    {
        auto& cell = signature.getChildAs<kvdoc::CompositeItem>("SigningCell");
        cell.removeAll("Sequence");
        cell.addChild(std::make_unique<kvdoc::IntegerItem>("Sequence", sequence));
    };
    const auto withoutValue = [](kvdoc::CompositeItem& signature)
    {
        signature.removeAll("Value");
        signature.removeAll("Certificate");
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        std::u16string stoppedCell;
        portaloutcome::Outcome outcome;
    };
    const Case cases[] = {
        { "the genuine signature of the stopped cell", contract, genuineCell, portaloutcome::Outcome::carriedOut },
        { "the genuine signature, of another cell", contract, otherCell, portaloutcome::Outcome::notCarriedOut },
        { "a dated row without value or certificate in the stopped cell",
          edited(contract, [&](kvdoc::Tarnil& tree) { withoutValue(signatureOf(tree)); }), genuineCell,
          portaloutcome::Outcome::notCarriedOut },
        { "the genuine one first, then a dated row without value in the stopped cell",
          edited(contract,
                 [&](kvdoc::Tarnil& tree)
                 {
                     auto row = signatureOf(tree).clone();
                     auto& signature = dynamic_cast<kvdoc::CompositeItem&>(*row);
                     inCell(signature, 9);
                     withoutValue(signature);
                     tree.addChild(std::move(row));
                 }),
          otherCell, portaloutcome::Outcome::notCarriedOut },
        { "a dated row without value first, then the genuine one in the stopped cell",
          edited(contract,
                 [&](kvdoc::Tarnil& tree)
                 {
                     auto genuine = signatureOf(tree).clone();
                     withoutValue(signatureOf(tree));
                     inCell(signatureOf(tree), 9);
                     tree.addChild(std::move(genuine));
                 }),
          genuineCell, portaloutcome::Outcome::carriedOut },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        const auto copy = controller->services.parser->parseDocumentCopy(row.bytes, u"");
        const auto verdicts = controller->services.signatureChecker->check(row.bytes, controller->getCardHolder());
        EXPECT_EQ(portaloutcome::ofSignature(copy.get(), &verdicts, holderBanner, row.stoppedCell), row.outcome);
        // Without the check's verdicts nothing is said to be made.
        EXPECT_EQ(portaloutcome::ofSignature(copy.get(), nullptr, holderBanner, row.stoppedCell),
                  portaloutcome::Outcome::notCarriedOut);
    }
    EXPECT_EQ(portaloutcome::ofSignature(nullptr, nullptr, holderBanner, genuineCell), portaloutcome::Outcome::unknown);
    EXPECT_EQ(portaloutcome::statusLine(portaloutcome::Request::signature, portaloutcome::Outcome::notCarriedOut, "X"),
              " - Document (X): the portal's copy holds none of your signatures: it did not make the one you "
              "stopped; you may sign again");
}

} // namespace
