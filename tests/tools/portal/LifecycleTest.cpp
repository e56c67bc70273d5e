// A document's life on the portal: registration, accept, open (token), remote signature,
// completion and archive, refusal; read back over HTTP the way the program reads it.

#include "PortalTestSupport.h"

#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/document/Tarnil.h"
#include "tools/portal/ItemBytes.h"

#include <gtest/gtest.h>

using namespace portaltest;

namespace
{
/** The names listed by a store listing, in order; the comment line must come first. */
std::vector<std::string> listedNames(const std::string& listing)
{
    // Skips the first line, the header, then keeps each following line up to its first comma. For
    // "# h\nA.00001,x\n" the only name is "A.00001", and the final newline sets start to the size
    // so the loop ends. A last line with no newline is still taken whole, because end is npos.
    std::vector<std::string> names;
    // EXPECT rather than ASSERT, so parsing goes on and the failure message prints the whole
    // listing.
    EXPECT_EQ(listing.compare(0, 2, "# "), 0) << listing;
    std::size_t start = listing.find('\n') + 1;
    while (start < listing.size())
    {
        const std::size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        names.push_back(line.substr(0, line.find(',')));
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    return names;
}

// Matches only events whose tag contains "%Addressee" and whose addressee text is identical,
// quoted display name included. Returns an empty string when no event matches.
std::string latestAddresseeStatus(const std::string& journal, const std::string& addressedTo)
{
    // Newest first in tag order: the first matching event is the latest.
    for (const JournalEvent& event : journalEvents(journal))
    {
        if (event.tag.find("%Addressee") != std::string::npos && event.addressedTo == addressedTo)
            return event.status;
    }
    return std::string();
}

// The first event is the status record (tag "Event%0000%Document"), so its status is the
// document's. The journal must hold at least one event.
std::string documentStatus(const std::string& journal)
{
    return journalEvents(journal).front().status;
}

// An empty fixture: each test inherits PortalTest's emulator start and stop.
class LifecycleTest : public PortalTest
{
};

TEST_F(LifecycleTest, RegistrationAnswersTheSendersNoticeAndJournalAndDeliversToStoreZero)
{
    const Registration registration = registerDocument("alice", { bobContractor });
    // The submission UID is exactly 16 uppercase hexadecimal digits.
    ASSERT_EQ(registration.submissionUid.size(), 16u);
    EXPECT_EQ(registration.submissionUid.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    const auto notice = kvportal::readComposite(registration.notice);
    // The notice returned to the sender is for copy 00000, the sender's own.
    EXPECT_EQ(kvutils::toUtf8(notice->getText("CopyNumber")), "00000");
    EXPECT_EQ(kvutils::toUtf8(notice->getText("Reference")), "REF-1");
    EXPECT_TRUE(notice->contains("Sender"));
    EXPECT_TRUE(notice->contains("DateRegistered"));

    const auto events = journalEvents(registration.journal);
    // Event numbers count down from 9999 as history grows, so tag order puts the newest first:
    // 9999 "1-Received" is the oldest here and 9995 the newest.
    ASSERT_EQ(events.size(), 6u);
    // The status record first, then the history newest first.
    EXPECT_EQ(events[0].tag, "Event%0000%Document");
    EXPECT_EQ(events[0].status, "2-Registered");
    EXPECT_EQ(events[0].detail, "Document partition EMU1");
    EXPECT_EQ(events[1].tag, "Event%9995%Addressee");
    EXPECT_EQ(events[1].status, "6-Pending");
    EXPECT_EQ(events[1].addressedTo, "\"Bob Martin\"<8.0.0.0.2>");
    EXPECT_EQ(events[2].tag, "Event%9996%Document");
    // Two copies: the sender's copy 0 and Bob's copy 1.
    EXPECT_EQ(events[2].detail, "registered as " + registration.submissionUid + " with 2 copies");
    EXPECT_EQ(events[3].tag, "Event%9997%Signature");
    EXPECT_EQ(events[3].status, "1-Consentor");
    EXPECT_EQ(events[3].detail, "signature in cell 1 verified");
    EXPECT_EQ(events[4].tag, "Event%9998%Signature");
    EXPECT_EQ(events[4].status, "3-Sender");
    EXPECT_EQ(events[4].addressedTo, "<8.0.0.0.1>");
    EXPECT_EQ(events[5].tag, "Event%9999%Document");
    EXPECT_EQ(events[5].status, "1-Received");
    // A fresh registration's journal is at version 1.
    EXPECT_EQ(journalVersion(registration.journal), 1);

    // Bob's unanswered copy waits in store 0 and Alice's own copy is already in store 1. Listings
    // are asked for by uploading placeholderBody.
    EXPECT_EQ(listedNames(put(ownerPath("bob") + "/store/0/list", placeholderBody).body),
              std::vector<std::string> { registration.name(1) });
    EXPECT_EQ(listedNames(put(ownerPath("alice") + "/store/1/list", placeholderBody).body),
              std::vector<std::string> { registration.name(0) });
    EXPECT_TRUE(listedNames(put(ownerPath("bob") + "/store/1/list", placeholderBody).body).empty());
}

TEST_F(LifecycleTest, AContractorAcceptsOpensAndSignsAndTheDocumentIsExecuted)
{
    const Registration registration = registerDocument("alice", { bobContractor });
    const std::string bobCopy = registration.name(1);

    // The portal answers an accept by echoing the submitted container byte for byte.
    const std::string answer = answerBody("ACCEPT", bobCopy);
    const HttpReply accepted = put(ownerPath("bob") + "/store/0/accept", answer);
    ASSERT_EQ(accepted.status, 200) << accepted.body;
    EXPECT_EQ(accepted.body, answer);
    // Accepting moves Bob's copy from store 0 to store 1.
    EXPECT_EQ(listedNames(put(ownerPath("bob") + "/store/1/list", placeholderBody).body),
              std::vector<std::string> { bobCopy });
    EXPECT_EQ(latestAddresseeStatus(emulator->journalOf(registration.submissionUid), "\"Bob Martin\"<8.0.0.0.2>"),
              "2-Accepted");

    // Opening fetches the key: the first delivery marks Bob Opened and carries his invitation.
    const HttpReply token = fetchToken("bob", 1, bobCopy);
    ASSERT_EQ(token.status, 200) << token.body;
    // The token reply holds two items: the token first, then Bob's signing invitation.
    const auto tokenItems = kvportal::readItemSequence(token.body);
    ASSERT_EQ(tokenItems.size(), 2u);
    EXPECT_EQ(tokenItems[0]->getTag(), "Rcp%Token");
    EXPECT_EQ(tokenItems[1]->getTag(), "Doc%Signature");
    const auto& tokenItem = dynamic_cast<const kvdoc::CompositeItem&>(*tokenItems[0]);
    EXPECT_EQ(kvutils::toUtf8(tokenItem.getText("Owner")), "8.0.0.0.2");
    EXPECT_EQ(kvutils::toUtf8(tokenItem.getText("Context")), "Registered copy " + bobCopy);
    const auto& invitation = dynamic_cast<const kvdoc::CompositeItem&>(*tokenItems[1]);
    EXPECT_EQ(kvutils::toUtf8(invitation.getText("Phase")), "2-Contractor");
    const std::string journalAfterOpen = emulator->journalOf(registration.submissionUid);
    EXPECT_EQ(latestAddresseeStatus(journalAfterOpen, "\"Bob Martin\"<8.0.0.0.2>"), "3-Opened");
    // Kept so the test can prove that a repeated token fetch leaves the version alone and that
    // signing raises it by exactly one.
    const int versionAfterOpen = journalVersion(journalAfterOpen);

    // The key opens the very content that was sealed.
    kvportal::SoftwareHolder bob(smallWorld(), "bob");
    kvportal::HolderDocuments bobDocuments(bob);
    // Needs the copy fetched from store 1 together with the token body, and yields the plain
    // content that seal was given.
    EXPECT_EQ(bobDocuments.openRegisteredCopy(fetchCopy("bob", 1, bobCopy).body, token.body),
              "The terms of the contract.");

    // A second delivery changes nothing.
    ASSERT_EQ(fetchToken("bob", 1, bobCopy).status, 200);
    EXPECT_EQ(journalVersion(emulator->journalOf(registration.submissionUid)), versionAfterOpen);

    // signRemotely fetches the copy and token again before uploading the signature. The reply
    // carries the stored signature and the updated journal.
    const HttpReply signedReply = signRemotely("bob", bobCopy);
    ASSERT_EQ(signedReply.status, 200) << signedReply.body;
    const auto signedItems = kvportal::readItemSequence(signedReply.body);
    ASSERT_EQ(signedItems.size(), 2u);
    EXPECT_EQ(signedItems[0]->getTag(), "Doc%Signature");
    EXPECT_EQ(signedItems[1]->getTag(), "Doc%Journal");
    const std::string journal = kvportal::itemBytes(*signedItems[1]);
    EXPECT_EQ(documentStatus(journal), "4-Executed");
    EXPECT_EQ(latestAddresseeStatus(journal, "\"Bob Martin\"<8.0.0.0.2>"), "4-Contracted");
    EXPECT_EQ(journalVersion(journal), versionAfterOpen + 1);

    // Final: every copy lives in store 3 now, and only there.
    EXPECT_EQ(put(ownerPath("bob") + "/store/1/tarnil/" + bobCopy + "/trailer", placeholderBody).status, 404);
    const HttpReply trailer = put(ownerPath("bob") + "/store/3/tarnil/" + bobCopy + "/trailer", placeholderBody);
    ASSERT_EQ(trailer.status, 200);
    const auto view = kvportal::readItemSequence(trailer.body);
    // Every signature: the sender's sealed ones and the one registered remotely.
    kvdoc::Tarnil sealed;
    // The sender's signature count is read from the sealed text kept in the emulator's state,
    // because it depends on how seal signed. The trailer is notice, journal, those signatures and
    // Bob's remote one: with one sealed signature, 3 + 1 = 4 items.
    sealed.setValueBytes(emulator->snapshot().document(registration.submissionUid)->sealedText);
    const std::size_t sealedSignatures = sealed.getChildren().count("Doc%Signature");
    ASSERT_GE(sealedSignatures, 1u);
    ASSERT_EQ(view.size(), 3u + sealedSignatures);
    EXPECT_EQ(view[0]->getTag(), "Doc%RegisteredDeliveryNotice");
    EXPECT_EQ(view[1]->getTag(), "Doc%Journal");
    for (std::size_t index = 2; index < view.size(); ++index)
        EXPECT_EQ(view[index]->getTag(), "Doc%Signature");
    // The remote signature comes last, byte-identical to the one the signing reply returned.
    EXPECT_EQ(kvportal::itemBytes(*view.back()), kvportal::itemBytes(*signedItems[0]));
    EXPECT_EQ(put(ownerPath("alice") + "/store/3/tarnil/" + registration.name(0) + "/*", placeholderBody).status, 200);

    // Archiving goes through a path with no store number and answers with the literal text
    // "ARCHIVE DEPOSIT". The snapshot then shows copy 0 flagged archived.
    const HttpReply archived =
        put(ownerPath("alice") + "/tarnil/" + registration.name(0) + "/archive/order", placeholderBody);
    EXPECT_EQ(archived.status, 200);
    EXPECT_EQ(archived.body, "ARCHIVE DEPOSIT");
    const kvportal::PortalState state = emulator->snapshot();
    EXPECT_TRUE(state.document(registration.submissionUid)->copyByNumber(0)->archived);
}

} // namespace
