// The transmit route: what the portal checks in a sealed document, and what it registers.

#include "PortalTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "model/document/VersionTag.h"
#include "model/items/DateTimeItem.h"
#include "model/items/TextItem.h"
#include "model/persons/Addressee.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/NaturalPerson.h"
#include "tools/kavro-card/GroupIdentity.h"
#include "tools/portal/ItemBytes.h"

#include <gtest/gtest.h>

using namespace portaltest;

namespace
{
// Adds a transmit helper that takes the pre-submission id and the body separately, so a case can
// send a body that does not match its id.
class RegistrationTest : public PortalTest
{
protected:
    HttpReply transmitBody(const std::string& sender, const std::string& preSubmission, const std::string& body) const
    {
        // A transmission is a PUT on the sender's uid path under /tarnil/psid/<id>. The sender
        // argument picks the account, so a body sealed by one holder can be sent on another's
        // account.
        return put(uidPath(sender) + "/tarnil/psid/" + preSubmission, body);
    }
};

// One refusal case: the expected status, a fragment the reply must contain, and a function that
// derives the body from the sealed document. The function may also rewrite the pre-submission id,
// which it receives by reference.
struct RefusedTransmission
{
    const char* name;
    int status;
    const char* reasonPart;
    std::function<std::string(const SealedDocument&, std::string& preSubmission)> body;
};

// Replaces every Subject in the service order with one new text item. Removing first leaves
// exactly one Subject child.
void setSubject(kvdoc::CompositeItem& document, const std::u16string& subject)
{
    auto& order = document.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    order.removeAll("Subject");
    order.addChild(std::make_unique<kvdoc::TextItem>("Subject", subject));
}

TEST_F(RegistrationTest, RefusesWhatCannotBeRegisteredAndNamesTheCheck)
{
    // One document sealed once serves every case. Each case derives its own body from it, so no
    // case depends on another.
    const SealedDocument sealed = seal("alice", { bobContractor }, true);
    const std::vector<RefusedTransmission> cases {
        { "unreadable body", 400, "cannot be read",
          [](const SealedDocument&, std::string&) { return std::string("{not an item"); } },
        { "pre-submission id of another document", 400, "PreSubmissionUID",
          [](const SealedDocument& document, std::string& path)
          {
              // A fixed id not derived from the document, while the body stays untouched, so the
              // portal must notice the mismatch between path and body.
              path = "0123456789ABCDEF";
              return document.body;
          } },
        { "a registry journal inside", 400, "Doc%Journal",
          [](const SealedDocument& document, std::string&)
          {
              return changedDocument(document.body,
                                     [](kvdoc::CompositeItem& tree)
                                     {
                                         // Adds a journal shaped like a registry one, with a
                                         // version tag and a Registered event, to the sender's
                                         // body. The reply must name Doc%Journal whatever the
                                         // event says.
                                         auto journal = std::make_unique<kvdoc::CompositeItem>("Doc%Journal");
                                         journal->addChild(std::make_unique<kvdoc::VersionTag>());
                                         auto event = std::make_unique<kvdoc::CompositeItem>("Event%0000%Document");
                                         event->addChild(std::make_unique<kvdoc::DateTimeItem>("At"));
                                         event->addChild(std::make_unique<kvdoc::TextItem>("Event", u"2-Registered"));
                                         event->addChild(std::make_unique<kvdoc::TextItem>("Detail", u"forged"));
                                         journal->addChild(std::move(event));
                                         tree.addChild(std::move(journal));
                                     });
          } },
        { "local parts left in", 400, "Local%",
          [](const SealedDocument& document, std::string&) { return document.sealed; } },
        { "no seal", 400, "Snd%SenderSeal",
          [](const SealedDocument& document, std::string&) {
              return changedDocument(document.body,
                                     [](kvdoc::CompositeItem& tree) { tree.removeAll("Snd%SenderSeal"); });
          } },
        { "subject changed after sealing", 400, "order digest",
          [](const SealedDocument& document, std::string&) {
              // The subject sits in the service order, so changing it after sealing must fail the
              // order digest check.
              return changedDocument(document.body,
                                     [](kvdoc::CompositeItem& tree) { setSubject(tree, u"Another subject"); });
          } },
        { "content changed after sealing", 400, "document link",
          [](const SealedDocument& document, std::string&)
          {
              return changedDocument(document.body,
                                     [](kvdoc::CompositeItem& tree)
                                     {
                                         // Changing the main part's label alters Doc%Content after
                                         // sealing, and the reply must name the document link
                                         // check.
                                         auto& part = tree.getChildAs<kvdoc::CompositeItem>("Doc%Content")
                                                          .getChildAs<kvdoc::CompositeItem>("MainPart");
                                         part.removeAll("Label");
                                         part.addChild(std::make_unique<kvdoc::TextItem>("Label", u"Other"));
                                     });
          } },
        { "signature changed after signing", 400, "signature in cell 1",
          [](const SealedDocument& document, std::string&)
          {
              return changedDocument(document.body,
                                     [](kvdoc::CompositeItem& tree)
                                     {
                                         // Rewrites the phase and adds a role to the sender's
                                         // signature cell. The reply must report the signature in
                                         // cell 1.
                                         auto& signature = tree.getChildAs<kvdoc::CompositeItem>("Doc%Signature");
                                         signature.removeAll("Phase");
                                         signature.addChild(
                                             std::make_unique<kvdoc::TextItem>("Phase", u"1-Consentor "));
                                         signature.removeAll("SigningCell/Role");
                                         signature.getChildAs<kvdoc::CompositeItem>("SigningCell")
                                             .addChild(std::make_unique<kvdoc::TextItem>("Role", u"Boss"));
                                     });
          } },
    };
    for (const RefusedTransmission& refused : cases)
    {
        // Reset for each case, since a case's function may overwrite it.
        std::string preSubmission = sealed.preSubmissionUid;
        const std::string body = refused.body(sealed, preSubmission);
        const HttpReply reply = transmitBody("alice", preSubmission, body);
        EXPECT_EQ(reply.status, refused.status) << refused.name << ": " << reply.body;
        EXPECT_NE(reply.body.find(refused.reasonPart), std::string::npos) << refused.name << ": " << reply.body;
        // Every refusal must fit on a single line.
        EXPECT_EQ(reply.body.find('\n'), std::string::npos) << refused.name;
    }
    // No refused transmission may leave a registered document behind.
    EXPECT_TRUE(emulator->snapshot().documents.empty());
}

TEST_F(RegistrationTest, RefusesASealOfAnotherHolderOrAnUnknownAccount)
{
    // Sealed without Alice's signature, so only the holder check decides this test.
    const SealedDocument sealed = seal("alice", { bobContractor }, false);
    // Alice's seal sent on Bob's account is refused with 403, not 400.
    const HttpReply asBob = transmitBody("bob", sealed.preSubmissionUid, sealed.body);
    EXPECT_EQ(asBob.status, 403) << asBob.body;

    // An account id that is not in the small world answers 404 and echoes the id back.
    const HttpReply unknown =
        put("/account/uid/FEA0:0000:0000:00FA:0200:0000:0700:0000/tarnil/psid/" + sealed.preSubmissionUid, sealed.body);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, "unknown account FEA0:0000:0000:00FA:0200:0000:0700:0000");
}

TEST_F(RegistrationTest, RefusesAConsentKeyForAnUnknownAuthenticationGroup)
{
    // The world's first group is replaced by a freshly made one, so this Alice's keys hang under a
    // group the emulator's own world does not contain.
    kvportal::World otherGroup = smallWorld();
    const kvcardkit::GroupIdentity group = kvcardkit::GroupIdentity::make("ANOTHER GROUP");
    otherGroup.groups.front() = { group.commonName(), group.certificateDer(), group.privateKeyPem() };
    kvportal::SoftwareHolder alice(otherGroup, "alice");
    kvportal::HolderDocuments documents(alice);
    // No addressees are added, so only the seal's group is at issue.
    std::string document = documents.create("text", "Subject", "REF", "C01-contract", false, "");
    document = documents.seal(document, "REF");
    const HttpReply reply = transmitBody("alice", kvportal::HolderDocuments::preSubmissionUid(document),
                                         kvportal::HolderDocuments::transmissionBody(document));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "unknown authentication group");
}

TEST_F(RegistrationTest, AResentSealGetsTheSameRegistrationAndAnotherSealUnderTheSameIdIsANewDocument)
{
    const SealedDocument sealed = seal("alice", { bobContractor }, true);
    const Registration first = transmit("alice", sealed);
    // Resending the very same sealed body must get a byte-identical reply and create no second
    // document.
    const Registration again = transmit("alice", sealed);
    EXPECT_EQ(again.reply.body, first.reply.body);
    EXPECT_EQ(emulator->snapshot().documents.size(), 1u);

    // Two documents saved at one path share their pre-submission id.
    kvportal::SoftwareHolder alice(smallWorld(), "alice");
    kvportal::HolderDocuments documents(alice);
    // The first document's pre-submission id is given to create, so the new document shares it
    // although its text differs. The portal must still register it as a second document.
    std::string other =
        documents.create("other text", "Subject", "REF", "C01-contract", false, sealed.preSubmissionUid);
    other = documents.addAddressees(other, smallWorld(), { bobContractor });
    other = documents.seal(other, "REF");
    const HttpReply second =
        transmitBody("alice", sealed.preSubmissionUid, kvportal::HolderDocuments::transmissionBody(other));
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(emulator->snapshot().documents.size(), 2u);
}

TEST_F(RegistrationTest, AddresseesWithoutAnAccountOrABannerAreUndeliverable)
{
    SealedDocument sealed;
    {
        kvportal::SoftwareHolder alice(smallWorld(), "alice");
        kvportal::HolderDocuments documents(alice);
        std::string document = documents.create("text", "Subject", "REF", "C01-contract", false, "");
        // Bob and acme are added through the holder API, and an e-mail addressee is then edited
        // straight into the tree.
        document = documents.addAddressees(document, smallWorld(), { { "bob", 1, "" }, { "acme", 1, "" } });
        // An e-mail address names nobody the portal can serve.
        document = changedDocument(document,
                                   [](kvdoc::CompositeItem& tree)
                                   {
                                       auto& addressees = tree.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder")
                                                              .getChildAs<kvdoc::CompositeItem>("Addressees");
                                       addressees.addChild(std::make_unique<kvdoc::Addressee>(
                                           std::make_unique<kvdoc::CommunicationAddress>(u"dan@example.org"),
                                           std::make_unique<kvdoc::NaturalPerson>(u"Dan", u"Roe", u"", u"", u""), 1,
                                           nullptr, u"", u""));
                                   });
        document = documents.seal(document, "REF");
        sealed = { document, kvportal::HolderDocuments::transmissionBody(document),
                   kvportal::HolderDocuments::preSubmissionUid(document), "text" };
    }
    const Registration registration = transmit("alice", sealed);
    const kvportal::PortalState state = emulator->snapshot();
    const kvportal::RegisteredDocument* document = state.document(registration.submissionUid);
    ASSERT_NE(document, nullptr);
    // Four copies in order: Alice's own, Bob's (status 6), acme's (status 7, no account, no
    // store), and Dan's (status 7, not a banner). The document's status is 2.
    ASSERT_EQ(document->copies.size(), 4u);
    EXPECT_EQ(document->copies[1].status, 6);
    EXPECT_EQ(document->copies[2].status, 7);
    EXPECT_EQ(document->copies[2].reason, "no account for this address");
    EXPECT_EQ(document->copies[2].store, kvportal::noStore);
    EXPECT_EQ(document->copies[3].status, 7);
    EXPECT_EQ(document->copies[3].reason, "address is not a banner");
    EXPECT_EQ(document->copies[3].addressedTo, "\"Dan Roe\"<dan@example.org>");
    EXPECT_EQ(document->status, 2);
}

TEST_F(RegistrationTest, ADocumentNoAddresseeCanReceiveIsRejectedAndItsSenderCopyClosed)
{
    // acme is the only addressee and has no account, so nothing can be delivered and the first
    // journal event must read 6-Rejected.
    const Registration registration = registerDocument("alice", { { "acme", 1, "" } }, false);
    const auto events = journalEvents(registration.journal);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].status, "6-Rejected");
    const kvportal::PortalState state = emulator->snapshot();
    const kvportal::RegisteredDocument* document = state.document(registration.submissionUid);
    ASSERT_NE(document, nullptr);
    // The sender copy is moved to closedStore, yet its trailer must still be readable through
    // store 3.
    EXPECT_EQ(document->copies[0].store, kvportal::closedStore);
    const HttpReply trailer =
        put(ownerPath("alice") + "/store/3/tarnil/" + registration.name(0) + "/trailer", placeholderBody);
    EXPECT_EQ(trailer.status, 200);
}

TEST_F(RegistrationTest, ContractorsGetInvitationsNumberedAfterTheSignaturesOfTheSealedDocument)
{
    kvportal::WorldSpec spec;
    const Registration registration =
        registerDocument("alice", { bobContractor, { "carol", 6, "Witness" }, { "bob", 4, "" } }, true);
    const kvportal::PortalState state = emulator->snapshot();
    const kvportal::RegisteredDocument* document = state.document(registration.submissionUid);
    ASSERT_NE(document, nullptr);
    // Alice's own copy and one per addressee: Bob's second entry joins his first, so it brings no
    // copy and no invitation of its own.
    ASSERT_EQ(document->copies.size(), 3u);
    // Alice signed with sequence 1: the contractors follow in envelope order.
    EXPECT_EQ(document->copies[1].invitationSequence, 2);
    // Carol's invitation is third in sequence. Its SigningCell sequence must equal the copy's
    // cellSequence, its role must be Witness, and its signatory banner must be Carol's.
    EXPECT_EQ(document->copies[2].invitationSequence, 3);
    const auto invitation = kvportal::readComposite(document->copies[2].invitation);
    EXPECT_EQ(kvutils::toUtf8(invitation->getText("Phase")), "2-Contractor");
    EXPECT_EQ(invitation->getChildAs<kvdoc::CompositeItem>("SigningCell").getInteger("Sequence"),
              document->copies[2].cellSequence);
    EXPECT_EQ(kvutils::toUtf8(invitation->getChildAs<kvdoc::CompositeItem>("SigningCell").getText("Role")), "Witness");
    EXPECT_EQ(invitation->getChildAs<kvdoc::CompositeItem>("Signatory").getBinary("Banner"),
              person("carol").bannerBytes);
}

// A fixture whose emulator skips signature verification; verifySignatures is the only option set
// here.
class UnverifiedRegistrationTest : public RegistrationTest
{
protected:
    kvportal::EmulatorOptions emulatorOptions() const override
    {
        kvportal::EmulatorOptions options;
        options.verifySignatures = false;
        return options;
    }
};

TEST_F(UnverifiedRegistrationTest, TakesADocumentChangedAfterSealingButStillChecksTheHolder)
{
    const SealedDocument sealed = seal("alice", { bobContractor }, true);
    // A changed subject would fail the order digest under verification, but here the transmission
    // must be taken with 200.
    const std::string changed =
        changedDocument(sealed.body, [](kvdoc::CompositeItem& tree) { setSubject(tree, u"Changed after sealing"); });
    const HttpReply reply = transmitBody("alice", sealed.preSubmissionUid, changed);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The reply body is read as an item sequence, and items[1] is read as the journal.
    const auto items = kvportal::readItemSequence(reply.body);
    const auto events = journalEvents(kvportal::itemBytes(*items[1]));
    bool unverified = false;
    for (const JournalEvent& event : events)
        unverified = unverified || event.detail == "seal received unverified";
    EXPECT_TRUE(unverified);
    // Even without verification, the same body sent on Bob's account is refused with 403.
    EXPECT_EQ(transmitBody("bob", sealed.preSubmissionUid, changed).status, 403);
}

} // namespace
