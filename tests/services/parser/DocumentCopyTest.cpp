// The document copy as the parser fills it from real documents: getters, user states, progress and access.
#include "services/parser/DocumentParser.h"
#include "support/ParserFixtures.h"

#include "model/base/Utf8Codec.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using kvinterfaces::DocumentCopy;
using kvinterfaces::DocumentUserState;
using parsertest::alice;
using parsertest::bob;
using parsertest::carol;
using parsertest::dave;
using parsertest::DocumentBuilder;
using parsertest::Registration;

// An id that no builder in these tests invites, addresses or seals with, so it holds no role in
// any document.
const std::u16string stranger = u"8.0.0.0.9";

/** The documents of the tests, made once: each needs RSA and AES work. */
struct Documents
{
    // Under preparation: bob invited, no addressee.
    std::string noAddressee;
    // Under preparation: bob invited (not signed), dave addressee.
    std::string bobToSign;
    // Under preparation: bob signed, carol invited in the later phase, dave addressee.
    std::string laterPhaseMissing;
    // Under preparation: bob signed, carol invited in the consentor phase, dave addressee.
    std::string consentorMissing;
    // bob signed, dave addressee, sealed.
    std::string sealed;
    // Under preparation: dave addressee only, with a token text.
    std::string daveWithToken;

    // Each block uses its own builder, except bobToSign and sealed, which share one. sealed is
    // therefore bobToSign plus bob's signature and the seal. The second constructor argument is
    // the text that later shows up as the start of getNotes.
    Documents()
    {
        {
            DocumentBuilder builder("PS-NOADDR");
            builder.invite(bob(), u"Lessor");
            noAddressee = builder.text();
        }
        {
            DocumentBuilder builder("PS-BOB", u"Please sign by Friday");
            builder.invite(bob(), u"Lessor", u"Sign page 3");
            builder.addAddressee(dave());
            bobToSign = builder.text();
            builder.sign(1, bob());
            builder.seal();
            sealed = builder.text();
        }
        {
            DocumentBuilder builder("PS-LATER");
            builder.invite(bob(), u"Lessor");
            builder.invite(carol(), u"Witness");
            // Moves carol's invitation into a later phase, so once bob has signed, only a
            // later-phase signature is missing; the sender then sees ReadyForSealing.
            builder.setPhase(2, u"2-Contractor");
            builder.addAddressee(dave());
            builder.sign(1, bob());
            laterPhaseMissing = builder.text();
        }
        {
            DocumentBuilder builder("PS-CONSENT");
            builder.invite(bob(), u"Lessor");
            builder.invite(carol(), u"Lessee");
            builder.addAddressee(dave());
            builder.sign(1, bob());
            consentorMissing = builder.text();
        }
        {
            DocumentBuilder builder("PS-TOKEN", u"The local note");
            // The text given with dave's addressee entry is his token text, which becomes his
            // notes when the document is parsed for him.
            builder.addAddressee(dave(), 1, u"For your eyes");
            daveWithToken = builder.text();
        }
    }
};

class DocumentCopyTest : public ::testing::Test
{
protected:
    // Built once and shared, like the comparison tests' copies, because every document costs RSA
    // and AES work.
    static const Documents& documents()
    {
        static const Documents made;
        return made;
    }

    // A fresh parser for each call, so no state carries from one parse to the next.
    static std::shared_ptr<DocumentCopy> parse(const std::string& text, const std::u16string& user)
    {
        kvservice::DocumentParser parser;
        return parser.parseDocumentCopy(text, user);
    }

    /** A registered copy of the sealed document with dave's latest status. */
    static std::string registeredWithDave(const std::u16string& status, const std::u16string& documentStatus)
    {
        // The default Registration of the sealed document, with the given document status and one
        // addressee event for dave. The event's status and reason replace his addressee status in
        // the parsed copy.
        return Registration()
            .status(documentStatus)
            .addresseeEvent("9998", u"\"Dave Smith\"<8.0.0.0.4>", status, u"changed by the portal")
            .portalCopy(documents().sealed);
    }
};

// A default-constructed copy has empty lists, null dates, Unknown states and zero versions, and
// nobody can open it.
TEST_F(DocumentCopyTest, NewCopyIsEmpty)
{
    const DocumentCopy copy;
    EXPECT_TRUE(copy.getPresubmissionId().empty());
    EXPECT_TRUE(copy.getPartitionId().empty());
    EXPECT_TRUE(copy.getDateCreated().isNull());
    EXPECT_TRUE(copy.getSignatories().empty());
    EXPECT_TRUE(copy.getProperties().empty());
    EXPECT_EQ(copy.getDocumentState(), DocumentUserState::Unknown);
    EXPECT_EQ(copy.getCurrentUserState(), DocumentUserState::Unknown);
    EXPECT_EQ(copy.getServiceProgress().getPhase(), 0);
    EXPECT_EQ(copy.getLocalVersion(), 0);
    EXPECT_EQ(copy.getRegistryVersion(), 0);
    EXPECT_FALSE(copy.canCurrentUserOpen());
}

TEST_F(DocumentCopyTest, DocumentUnderPreparationForTheSender)
{
    const auto copy = parse(documents().bobToSign, alice().userId());

    EXPECT_EQ(copy->getPresubmissionId(), u"PS-BOB");
    // An unregistered document reports the NOTRGSTRD partition; registration replaces it, as the
    // registered-copy test shows with EMU1.
    EXPECT_EQ(copy->getPartitionId(), u"NOTRGSTRD");
    EXPECT_TRUE(copy->getSubmissionId().empty());
    EXPECT_TRUE(copy->getRegisteredCopyNumber().empty());
    EXPECT_EQ(copy->getSenderReference(), u"REF-2024-17");
    EXPECT_FALSE(copy->getDateCreated().isNull());
    EXPECT_TRUE(copy->getDateSent().isNull());
    EXPECT_TRUE(copy->getRegisteredDate().isNull());
    EXPECT_EQ(copy->getTitle(), u"Lease of the flat");
    // The notes start with the builder's text; only its 21 characters are checked, since more may
    // follow.
    EXPECT_EQ(copy->getNotes().substr(0, 21), u"Please sign by Friday");
    EXPECT_TRUE(copy->getJournal().empty());
    // Nothing names the sender before the seal.
    EXPECT_TRUE(copy->getSenderId().empty());
    EXPECT_TRUE(copy->getSenderBannerIPV6().empty());
    EXPECT_TRUE(copy->getSenderNameOnDocument().empty());
    EXPECT_EQ(copy->getFunctionalDocumentType(), u"Contract");
    EXPECT_EQ(copy->getTechnicalDocumentType(), u"KVX");
    EXPECT_EQ(copy->getCurrentKavroUserId(), alice().userId());
    EXPECT_EQ(copy->getDocumentState(), DocumentUserState::UnderPreparation);
    EXPECT_TRUE(copy->getProperties().empty());

    ASSERT_EQ(copy->getSignatories().size(), 1u);
    const auto signatory = copy->getSignatories().front();
    EXPECT_EQ(signatory->getUserId(), u"8.0.0.0.2");
    EXPECT_EQ(signatory->getBannerText(), bob().bannerText());
    EXPECT_EQ(signatory->getName(), u"Bob Martin");
    EXPECT_TRUE(signatory->getDateSigned().isNull());
    EXPECT_EQ(signatory->getCellReference(), u"1");
    EXPECT_EQ(signatory->getRole(), u"Lessor");
    EXPECT_EQ(signatory->getPhase(), 1);
    EXPECT_TRUE(signatory->getExOfficio().empty());

    ASSERT_EQ(copy->getDirectoryEntries().size(), 1u);
    const auto entry = copy->getDirectoryEntries().front();
    EXPECT_EQ(entry->getBanner(), bob().bannerText());
    EXPECT_EQ(entry->getAddress(), bob().bannerText());
    EXPECT_EQ(entry->getSurname(), u"Martin");
    EXPECT_EQ(entry->getFirstName(), u"Bob");
    EXPECT_EQ(entry->getPersonType(), 2);
    EXPECT_TRUE(entry->getCertificate().empty());

    ASSERT_EQ(copy->getAddresseesTotalCount(), 1);
    const auto addressee = copy->getAddressees().front();
    EXPECT_EQ(addressee->getAddressId(), u"8.0.0.0.4");
    EXPECT_EQ(addressee->getAddressText(), dave().bannerText());
    EXPECT_EQ(addressee->getDisplayText(), u"Dave Smith");
    // Before registration the addressee has status 6 with a "not yet submitted" reason, dated at
    // the document's creation.
    EXPECT_EQ(addressee->getStatus(), 6);
    EXPECT_EQ(addressee->getStatusReason(), u"document not yet submitted");
    EXPECT_EQ(addressee->getStatusDate().formatIso(), copy->getDateCreated().formatIso());
    EXPECT_EQ(addressee->getInvolvement(), 1);

    // The editor's and the invitee's tokens; the authentication group's is not a reader's token.
    EXPECT_EQ(copy->getTokenOwners(), (std::vector<std::u16string> { u"8.0.0.0.1", u"8.0.0.0.2" }));
    // The builder's steps leave several local journal versions, so the local version is above 1
    // while the registry version stays 0.
    EXPECT_GT(copy->getLocalVersion(), 1);
    EXPECT_EQ(copy->getLocalMarker().size(), 4u);
    EXPECT_EQ(copy->getRegistryVersion(), 0);
    EXPECT_TRUE(copy->getRegistryMarker().empty());
    // Every journal record was made on the version before the next one.
    const auto log = copy->getLogRecords();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().first, copy->getLocalVersion() - 1);
    // The invitation is a registry part.
    EXPECT_EQ(copy->getHash().size(), 40u);
}

// The portal's copy carries registry version 1 and no local journal, so the creation date is null,
// the local version is 0 and there are no token owners. It does carry the signing date and the
// signatory's certificate.
TEST_F(DocumentCopyTest, RegisteredCopyForTheAddressee)
{
    const std::string text = registeredWithDave(u"6-Pending", u"2-Registered");
    const auto copy = parse(text, dave().userId());

    EXPECT_EQ(copy->getDocumentState(), DocumentUserState::UnderDistribution);
    EXPECT_EQ(copy->getPartitionId(), u"EMU1");
    EXPECT_EQ(copy->getPresubmissionId(), u"PS-BOB");
    EXPECT_EQ(copy->getSubmissionId(), u"0123456789ABCDEF");
    // The default Registration gives copy number 00000; the comparison tests use 00001 for another
    // copy.
    EXPECT_EQ(copy->getRegisteredCopyNumber(), u"00000");
    EXPECT_EQ(copy->getRegisteredDate().formatIso(), "2024-03-01T09:30:00+00:00");
    EXPECT_EQ(copy->getSenderId(), u"8.0.0.0.1");
    EXPECT_EQ(copy->getSenderBannerIPV6(), alice().bannerText());
    EXPECT_EQ(copy->getSenderNameOnDocument(), u"Alice Sender");
    // The portal's copy holds no local journal.
    EXPECT_TRUE(copy->getDateCreated().isNull());
    EXPECT_TRUE(copy->getLogRecords().empty());
    EXPECT_EQ(copy->getLocalVersion(), 0);
    EXPECT_EQ(copy->getRegistryVersion(), 1);
    EXPECT_TRUE(copy->getTokenOwners().empty());

    ASSERT_EQ(copy->getSignatories().size(), 1u);
    EXPECT_FALSE(copy->getSignatories().front()->getDateSigned().isNull());
    ASSERT_EQ(copy->getDirectoryEntries().size(), 1u);
    EXPECT_EQ(copy->getDirectoryEntries().front()->getCertificate(), "DER certificate of 8.0.0.0.2");

    const auto addressee = copy->getAddressees().front();
    EXPECT_EQ(addressee->getStatus(), 6);
    EXPECT_EQ(addressee->getStatusReason(), u"changed by the portal");
    EXPECT_EQ(addressee->getStatusDate().formatIso(), "2024-03-02T10:00:00+00:00");
    // The stored state is UnderDistribution; for dave, whose own status is 6-Pending, the current
    // user state becomes Incoming.
    EXPECT_EQ(copy->getCurrentUserState(), DocumentUserState::Incoming);
}

// Sealing is enough to name the sender, though the document is still unregistered; bob's signature
// counts as one consentor.
TEST_F(DocumentCopyTest, SealedCopyNamesTheSenderFromTheSeal)
{
    const auto copy = parse(documents().sealed, bob().userId());
    EXPECT_EQ(copy->getDocumentState(), DocumentUserState::Sealed);
    EXPECT_EQ(copy->getPartitionId(), u"NOTRGSTRD");
    EXPECT_EQ(copy->getSenderId(), u"8.0.0.0.1");
    EXPECT_EQ(copy->getSenderBannerIPV6(), alice().bannerText());
    EXPECT_EQ(copy->getSenderNameOnDocument(), u"Alice Sender");
    EXPECT_FALSE(copy->getDateSent().isNull());
    EXPECT_EQ(copy->getConsentorCount(), 1);
}

// Holds a pointer to a member of Documents, so the table can name a document before documents()
// builds it.
struct UserStateCase
{
    const char* name;
    std::string Documents::*document;
    std::u16string user;
    DocumentUserState expected;
};

// The same document gives different states for different users. In bobToSign, bob is invited to
// sign while the sender and the addressee both see UnderPreparation. A document with no addressee
// shows MissingAddressees to everyone.
TEST_F(DocumentCopyTest, CurrentUserStateTable)
{
    const std::u16string bobId = u"8.0.0.0.2";
    const std::u16string carolId = u"8.0.0.0.3";
    const std::u16string daveId = u"8.0.0.0.4";
    const std::u16string aliceId = u"8.0.0.0.1";
    const UserStateCase cases[] = {
        { "no addressee, for the invitee", &Documents::noAddressee, bobId, DocumentUserState::MissingAddressees },
        { "no addressee, for the sender", &Documents::noAddressee, aliceId, DocumentUserState::MissingAddressees },
        { "invited and not signed", &Documents::bobToSign, bobId, DocumentUserState::InvitedToSign },
        { "sender waits for a consentor", &Documents::bobToSign, aliceId, DocumentUserState::UnderPreparation },
        { "addressee before sealing", &Documents::bobToSign, daveId, DocumentUserState::UnderPreparation },
        { "only a later phase missing", &Documents::laterPhaseMissing, aliceId, DocumentUserState::ReadyForSealing },
        { "the later-phase invitee", &Documents::laterPhaseMissing, carolId, DocumentUserState::InvitedToSign },
        { "a consentor still missing", &Documents::consentorMissing, aliceId, DocumentUserState::UnderPreparation },
        { "signed consentor", &Documents::consentorMissing, bobId, DocumentUserState::UnderPreparation },
        { "sealed", &Documents::sealed, daveId, DocumentUserState::Sealed },
    };
    for (const UserStateCase& testCase : cases)
    {
        const auto copy = parse(documents().*testCase.document, testCase.user);
        EXPECT_EQ(copy->getCurrentUserState(), testCase.expected) << testCase.name;
    }
}

// stored is the document state, which follows the document status alone: 1-Received is Sealed,
// 3-Completed and 5-Archived are Final, and 4-Executed and 6-Rejected map to themselves. Only for
// dave during distribution does his own status refine it: 6-Pending becomes Incoming, 2-Accepted
// becomes IncomingToOpen, and 3-Opened leaves UnderDistribution. An id that ends in "~" followed
// by dave's id counts as dave, while one ending in another id does not.
TEST_F(DocumentCopyTest, CurrentUserStateOfRegisteredCopies)
{
    struct Case
    {
        std::u16string daveStatus;
        std::u16string documentStatus;
        std::u16string user;
        DocumentUserState stored;
        DocumentUserState expected;
    };
    const Case cases[] = {
        { u"6-Pending", u"2-Registered", u"8.0.0.0.4", DocumentUserState::UnderDistribution,
          DocumentUserState::Incoming },
        { u"2-Accepted", u"2-Registered", u"8.0.0.0.4", DocumentUserState::UnderDistribution,
          DocumentUserState::IncomingToOpen },
        { u"3-Opened", u"2-Registered", u"8.0.0.0.4", DocumentUserState::UnderDistribution,
          DocumentUserState::UnderDistribution },
        { u"6-Pending", u"2-Registered", u"8.0.0.0.1", DocumentUserState::UnderDistribution,
          DocumentUserState::UnderDistribution },
        { u"3-Opened", u"1-Received", u"8.0.0.0.4", DocumentUserState::Sealed, DocumentUserState::Sealed },
        { u"3-Opened", u"3-Completed", u"8.0.0.0.4", DocumentUserState::Final, DocumentUserState::Final },
        { u"3-Opened", u"4-Executed", u"8.0.0.0.4", DocumentUserState::Executed, DocumentUserState::Executed },
        { u"6-Pending", u"6-Rejected", u"8.0.0.0.4", DocumentUserState::Rejected, DocumentUserState::Rejected },
        { u"6-Pending", u"5-Archived", u"8.0.0.0.4", DocumentUserState::Final, DocumentUserState::Final },
        // A holder whose user id is not standalone is the same holder.
        { u"6-Pending", u"2-Registered", u"0001:0002~8.0.0.0.4", DocumentUserState::UnderDistribution,
          DocumentUserState::Incoming },
        { u"2-Accepted", u"2-Registered", u"0001:0002~8.0.0.0.4", DocumentUserState::UnderDistribution,
          DocumentUserState::IncomingToOpen },
        { u"6-Pending", u"2-Registered", u"0001:0002~8.0.0.0.5", DocumentUserState::UnderDistribution,
          DocumentUserState::UnderDistribution },
    };
    for (const Case& testCase : cases)
    {
        const auto copy = parse(registeredWithDave(testCase.daveStatus, testCase.documentStatus), testCase.user);
        // The label is built from the row's statuses and user and turned into UTF-8 for gtest's
        // failure message.
        const std::string name =
            kvutils::toUtf8(testCase.daveStatus + u" / " + testCase.documentStatus + u" for " + testCase.user);
        EXPECT_EQ(copy->getDocumentState(), testCase.stored) << name;
        EXPECT_EQ(copy->getCurrentUserState(), testCase.expected) << name;
    }
}

// An unsigned contractor invitation, added after sealing and then registered, makes carol's state
// IncomingToSign, whether her id stands alone or carries a prefix.
TEST_F(DocumentCopyTest, ContractorInvitationInARegisteredCopyIsToSign)
{
    // The portal's copy holds the contractor's invitation, not yet signed.
    DocumentBuilder builder = DocumentBuilder::fromText(documents().sealed);
    builder.addContractorInvitation(carol(), u"Contractor", "9");
    const auto copy = parse(Registration().portalCopy(builder.text()), carol().userId());
    EXPECT_EQ(copy->getDocumentState(), DocumentUserState::UnderDistribution);
    EXPECT_EQ(copy->getCurrentUserState(), DocumentUserState::IncomingToSign);
    const auto prefixed = parse(Registration().portalCopy(builder.text()), u"0A0B:0C0D~" + carol().userId());
    EXPECT_EQ(prefixed->getCurrentUserState(), DocumentUserState::IncomingToSign);
    EXPECT_TRUE(prefixed->canCurrentUserOpen());
}

// sealed already addresses dave; three more addressees make four, and with no registration all
// four are pending at phase 0.
TEST_F(DocumentCopyTest, ServiceProgressCountsAddresseesByStatus)
{
    DocumentBuilder builder = DocumentBuilder::fromText(documents().sealed);
    builder.addAddressee(carol(), 5);
    builder.addAddressee(u"someone@example.org");
    builder.addAddressee(bob());
    const std::string sealed = builder.text();

    {
        const auto progress = parse(sealed, u"")->getServiceProgress();
        EXPECT_EQ(progress.getPhase(), 0);
        EXPECT_EQ(progress.getPending(), 4);
    }
    {
        // Rejected: every addressee undeliverable, whatever the journal says of them.
        const auto copy = parse(Registration()
                                    .status(u"6-Rejected")
                                    .addresseeEvent("9999", u"<8.0.0.0.4>", u"2-Accepted", u"accepted")
                                    .portalCopy(sealed),
                                u"");
        const auto progress = copy->getServiceProgress();
        EXPECT_EQ(progress.getPhase(), 2);
        EXPECT_EQ(progress.getUndeliverable(), 4);
        EXPECT_EQ(progress.getAccepted() + progress.getPending() + progress.getOpenedFinal(), 0);
    }
    {
        // With no document status set, the phase is 1. Each addressee's event sets their bucket:
        // dave's opened counts as opened final, while carol, added with 5, counts as opened but
        // not yet signed.
        const std::string text = Registration()
                                     .addresseeEvent("9996", u"\"Dave Smith\"<8.0.0.0.4>", u"3-Opened", u"key")
                                     .addresseeEvent("9997", u"\"Carol Dupont\"<8.0.0.0.3>", u"3-Opened", u"key")
                                     .addresseeEvent("9998", u"<someone@example.org>", u"7-Undeliverable", u"no")
                                     .addresseeEvent("9999", u"\"Bob Martin\"<8.0.0.0.2>", u"1-Refused", u"refused")
                                     .portalCopy(sealed);
        const auto progress = parse(text, u"")->getServiceProgress();
        EXPECT_EQ(progress.getPhase(), 1);
        EXPECT_EQ(progress.getOpenedFinal(), 1);
        EXPECT_EQ(progress.getOpenedNotYetSigned(), 1);
        EXPECT_EQ(progress.getUndeliverable(), 1);
        EXPECT_EQ(progress.getRefused(), 1);
        EXPECT_EQ(progress.getPending(), 0);
    }
    {
        // With 3-Completed the phase is 2; the three events fill the contracted, expired and
        // accepted buckets.
        const std::string text = Registration()
                                     .status(u"3-Completed")
                                     .addresseeEvent("9997", u"<8.0.0.0.3>", u"4-Contracted", u"signed")
                                     .addresseeEvent("9998", u"<someone@example.org>", u"5-Expired", u"expiry")
                                     .addresseeEvent("9999", u"<8.0.0.0.2>", u"2-Accepted", u"accepted")
                                     .portalCopy(sealed);
        const auto progress = parse(text, u"")->getServiceProgress();
        EXPECT_EQ(progress.getPhase(), 2);
        EXPECT_EQ(progress.getContracted(), 1);
        EXPECT_EQ(progress.getExpired(), 1);
        EXPECT_EQ(progress.getAccepted(), 1);
        // Dave has no event of his own: still pending.
        EXPECT_EQ(progress.getPending(), 1);
    }
}

// Opening and involvement are separate. Before sealing, a token lets the editor open without being
// involved, and an addressee is involved but cannot open. With tokens stripped, a signatory can
// still open but the editor cannot. Once registered, everyone involved can open, and a stranger
// can do neither.
TEST_F(DocumentCopyTest, WhoCanOpenAndWhoIsInvolved)
{
    const std::string preparation = documents().bobToSign;
    // Removes every Local%Token item, leaving the rest of the preparation text unchanged.
    const std::string withoutTokens = parsertest::withoutItems(preparation, "Local%Token");
    const std::string registered = registeredWithDave(u"2-Accepted", u"2-Registered");
    struct Case
    {
        const char* name;
        const std::string* text;
        std::u16string user;
        bool canOpen;
        bool involved;
    };
    const Case cases[] = {
        { "editor holds a token", &preparation, u"8.0.0.0.1", true, false },
        { "invitee holds a token", &preparation, u"8.0.0.0.2", true, true },
        { "addressee before sending", &preparation, u"8.0.0.0.4", false, true },
        { "signatory without a token", &withoutTokens, u"8.0.0.0.2", true, true },
        { "editor without a token", &withoutTokens, u"8.0.0.0.1", false, false },
        { "addressee of a sealed copy", &documents().sealed, u"8.0.0.0.4", false, true },
        { "sender of a sealed copy", &documents().sealed, u"8.0.0.0.1", true, true },
        { "addressee of a registered copy", &registered, u"8.0.0.0.4", true, true },
        { "signatory of a registered copy", &registered, u"8.0.0.0.2", true, true },
        { "sender of a registered copy", &registered, u"8.0.0.0.1", true, true },
        { "stranger to a registered copy", &registered, stranger, false, false },
    };
    for (const Case& testCase : cases)
    {
        const auto copy = parse(*testCase.text, testCase.user);
        EXPECT_EQ(copy->canCurrentUserOpen(), testCase.canOpen) << testCase.name;
        EXPECT_EQ(copy->isCurrentUserInvolved(), testCase.involved) << testCase.name;
    }
}

// An invitation that has not been signed does not count, so bobToSign has 0 consentors while
// consentorMissing, with bob signed, has 1. carol's signature in phase 2 leaves the count at 1.
TEST_F(DocumentCopyTest, ConsentorCountSkipsInvitationsAndLaterPhases)
{
    EXPECT_EQ(parse(documents().bobToSign, u"")->getConsentorCount(), 0);
    EXPECT_EQ(parse(documents().consentorMissing, u"")->getConsentorCount(), 1);

    DocumentBuilder builder = DocumentBuilder::fromText(documents().laterPhaseMissing);
    builder.sign(2, carol());
    const auto copy = parse(builder.text(), u"");
    ASSERT_EQ(copy->getSignatories().size(), 2u);
    EXPECT_EQ(copy->getSignatories()[1]->getPhase(), 2);
    EXPECT_EQ(copy->getConsentorCount(), 1);
}

// dave's token text replaces the notes for dave only; alice still sees the document's own note,
// whose first 14 characters are checked.
TEST_F(DocumentCopyTest, AddresseeTokenTextBecomesTheNotesOfThatAddressee)
{
    const auto forDave = parse(documents().daveWithToken, dave().userId());
    EXPECT_EQ(forDave->getNotes(), u"For your eyes");
    const auto forAlice = parse(documents().daveWithToken, alice().userId());
    EXPECT_EQ(forAlice->getNotes().substr(0, 14), u"The local note");
}

// getSignatories hands back a separate list, so clearing it leaves the copy's own list at one
// signatory. signatoriesRef and addresseesRef still see that list.
TEST_F(DocumentCopyTest, GettersHandOutIndependentLists)
{
    auto copy = parse(documents().bobToSign, u"");
    auto signatories = copy->getSignatories();
    signatories.clear();
    EXPECT_EQ(copy->getSignatories().size(), 1u);
    EXPECT_EQ(copy->signatoriesRef().size(), 1u);
    EXPECT_EQ(copy->addresseesRef().size(), 1u);
}
} // namespace
