// What addressees answer: accept and refuse, the key (token), the remote signature and the
// archive order, with the refusals and repeats the program relies on; and the control operations.

#include "PortalTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "model/document/AcceptRefuseContainer.h"
#include "model/items/TextItem.h"
#include "tools/portal/ItemBytes.h"

#include <gtest/gtest.h>

using namespace portaltest;

namespace
{
const std::string bobAddress = "\"Bob Martin\"<8.0.0.0.2>";

class AnswersTest : public PortalTest
{
protected:
    // The document's journal version, which the tests below see rise by one with each recorded
    // change; comparing it before and after a request shows whether anything was recorded.
    int version(const Registration& registration) const
    {
        return journalVersion(emulator->journalOf(registration.submissionUid));
    }
    int documentStatus(const Registration& registration) const
    {
        // Reads from a fresh snapshot. The document must exist, because the pointer is
        // dereferenced.
        return emulator->snapshot().document(registration.submissionUid)->status;
    }
    // Returns a value taken from a snapshot made now, so it does not follow later changes. The
    // copy number must exist.
    kvportal::RegisteredCopy copy(const Registration& registration, int number) const
    {
        const kvportal::PortalState state = emulator->snapshot();
        return *state.document(registration.submissionUid)->copyByNumber(number);
    }
    // Builds a container with any listing text, so a test can send an answer whose frame is well
    // formed but whose listing is not.
    std::string answerWithListing(const std::string& verb, const std::string& listing) const
    {
        const kvdoc::AcceptRefuseContainer container(verb, listing);
        std::string bytes;
        container.serialize(bytes);
        return bytes;
    }
};

// One request that must be refused: the path under the owner's tree, the body, the expected HTTP
// status, and a piece of text the reply must contain.
struct AnswerCase
{
    const char* name;
    std::string path;
    std::string body;
    long status;
    const char* reasonPart;
};

TEST_F(AnswersTest, RefusesAnswersThatDoNotFitTheRouteTheListingOrTheCopy)
{
    const Registration registration = registerDocument("alice", { bobContractor });
    const std::string name = registration.name(1);
    // name(0) is the sender's copy and name(1) bob's, so answering with name(0) finds nothing for
    // bob.
    const std::vector<AnswerCase> cases {
        { "unreadable", "/store/0/accept", "garbage", 400, "cannot be read" },
        { "verb of the other route", "/store/0/accept", answerBody("REFUSE", name), 400, "does not match" },
        { "listing without its frame", "/store/0/refuse", answerWithListing("REFUSE", "[" + name + "]"), 400,
          "listing" },
        { "unknown copy", "/store/0/accept", answerBody("ACCEPT", "0123456789ABCDEF.00001"), 404, "no document" },
        { "the sender's own copy", "/store/0/accept", answerBody("ACCEPT", registration.name(0)), 404, "no document" },
    };
    for (const AnswerCase& answer : cases)
    {
        const HttpReply reply = put(ownerPath("bob") + answer.path, answer.body);
        EXPECT_EQ(reply.status, answer.status) << answer.name << ": " << reply.body;
        EXPECT_NE(reply.body.find(answer.reasonPart), std::string::npos) << answer.name << ": " << reply.body;
    }
    // Another account cannot answer for Bob.
    EXPECT_EQ(put(ownerPath("carol") + "/store/0/accept", answerBody("ACCEPT", name)).status, 404);
    // None of these requests, including the one under carol's path, changed the document, which
    // stays at version 1.
    EXPECT_EQ(version(registration), 1);
}

TEST_F(AnswersTest, AnAnswerAgainIsEchoedWithNothingNewAndTheOtherAnswerConflicts)
{
    const Registration registration = registerDocument("alice", { bobContractor });
    const std::string name = registration.name(1);
    const std::string answer = answerBody("ACCEPT", name);
    // The first accept raises the version from 1 to 2.
    ASSERT_EQ(put(ownerPath("bob") + "/store/0/accept", answer).status, 200);
    const int accepted = version(registration);
    EXPECT_EQ(accepted, 2);

    // The same body again is echoed with 200 and no new version; the opposite answer afterwards
    // gets 409.
    const HttpReply again = put(ownerPath("bob") + "/store/0/accept", answer);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, answer);
    EXPECT_EQ(version(registration), accepted);

    const HttpReply other = refuse("bob", name);
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(other.body, name + " was already accepted");
}

TEST_F(AnswersTest, ARefusalListsTheCopyNowhereAndEndsTheDocumentWhenEveryAddresseeAnswered)
{
    // The sender carol has bob as her only addressee, so his refusal is the last answer. His copy
    // leaves every store, the document reaches status 3, and the sender's copy moves to the closed
    // store.
    const Registration registration = registerDocument("carol", { { "bob", 1, "" } }, false);
    const std::string name = registration.name(1);
    const HttpReply refused = refuse("bob", name);
    ASSERT_EQ(refused.status, 200);
    EXPECT_EQ(copy(registration, 1).store, kvportal::noStore);
    EXPECT_EQ(put(ownerPath("bob") + "/store/0/list", placeholderBody).body, "# store 0 of 8.0.0.0.2: 0 documents\n");
    EXPECT_EQ(documentStatus(registration), 3);
    EXPECT_EQ(copy(registration, 0).store, kvportal::closedStore);
    // The journal lists events newest first: the completion and its reason come ahead of the
    // refusal.
    const auto events = journalEvents(emulator->journalOf(registration.submissionUid));
    EXPECT_EQ(events[0].status, "3-Completed");
    EXPECT_EQ(events[1].detail, "every addressee has answered");
    EXPECT_EQ(events[2].status, "1-Refused");
    EXPECT_EQ(events[2].detail, "refused by the addressee");
    // An accept after the refusal conflicts.
    EXPECT_EQ(accept("bob", name).status, 409);
}

// An informed addressee's accept leaves the document at status 2. Delivering the key completes it
// and moves the copy to the closed store, after which the key is served from store 3 and no longer
// from store 1.
TEST_F(AnswersTest, AnInformedAddresseeIsFinalOnceTheKeyIsDelivered)
{
    const Registration registration = registerDocument("alice", { bobInformed });
    const std::string name = registration.name(1);
    ASSERT_EQ(accept("bob", name).status, 200);
    EXPECT_EQ(documentStatus(registration), 2);
    const HttpReply token = fetchToken("bob", 1, name);
    ASSERT_EQ(token.status, 200) << token.body;
    EXPECT_EQ(kvportal::readItemSequence(token.body).size(), 1u);
    EXPECT_EQ(documentStatus(registration), 3);
    EXPECT_EQ(copy(registration, 1).store, kvportal::closedStore);
    // Store 1 no longer answers; store 3 does.
    EXPECT_EQ(fetchToken("bob", 1, name).status, 404);
    EXPECT_EQ(fetchToken("bob", 3, name).status, 200);
}

TEST_F(AnswersTest, TheKeyGoesOnlyToTheAccountsOwnCertificate)
{
    const Registration registration = registerDocument("alice", { bobContractor });
    const std::string name = registration.name(1);
    ASSERT_EQ(accept("bob", name).status, 200);
    kvportal::SoftwareHolder carol(smallWorld(), "carol");
    // The token request carries a certificate. One naming another account is refused with 403, and
    // the reply gives the banner it names, starting at offset 16.
    const std::string path = ownerPath("bob") + "/store/1/tarnil/" + name + "/token";
    const HttpReply foreign = put(path, carol.getUserCertificate());
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.body.find("names FEA0:0000:0000:00FA:0200:0000:0300:0000"), 16u) << foreign.body;
    EXPECT_EQ(put(path, "not a certificate").status, 400);
    // Before delivery, neither store 0 nor store 3 serves bob's key, and the refused requests
    // leave his copy at status 2.
    EXPECT_EQ(fetchToken("bob", 0, name).status, 404);
    EXPECT_EQ(fetchToken("bob", 3, name).status, 404);
    EXPECT_EQ(copy(registration, 1).status, 2);

    // The sender's copy gets its key too, without any status change.
    const int before = version(registration);
    EXPECT_EQ(fetchToken("alice", 1, registration.name(0)).status, 200);
    EXPECT_EQ(version(registration), before);
}

TEST_F(AnswersTest, ARemoteSignatureIsCheckedAgainstTheInvitationAndTheHolder)
{
    // Bob accepts, fetches the copy and key, and signs remotely with a software holder. Each case
    // below spoils that signature in one way.
    const Registration registration = registerDocument("alice", { bobContractor, { "carol", 4, "" } });
    const std::string name = registration.name(1);
    const std::string signaturePath = uidPath("bob") + "/tarnil/" + name + "/signature";
    ASSERT_EQ(accept("bob", name).status, 200);
    const HttpReply copyReply = fetchCopy("bob", 1, name);
    const HttpReply token = fetchToken("bob", 1, name);
    kvportal::SoftwareHolder bob(smallWorld(), "bob");
    kvportal::HolderDocuments bobDocuments(bob);
    const std::string signature = bobDocuments.signRemotely(copyReply.body, token.body, "consent on content");

    struct Case
    {
        const char* name;
        std::string body;
        long status;
        const char* reasonPart;
    };
    const std::vector<Case> cases {
        { "two items", signature + signature, 400, "exactly one Doc%Signature" },
        { "not a signature", token.body.substr(0, token.body.find("{Doc%Signature")), 400, "not Rcp%Token" },
        { "another phase",
          kvportal::itemBytes(*[&]
                              {
                                  // Replaces the Phase item, so the signature claims another phase
                                  // than the invitation's.
                                  auto changed = kvportal::readComposite(signature);
                                  changed->removeAll("Phase");
                                  changed->addChild(std::make_unique<kvdoc::TextItem>("Phase", u"1-Consentor"));
                                  return changed;
                              }()),
          400, "phase" },
        { "a value that does not verify",
          kvportal::itemBytes(*[&]
                              {
                                  // Adds an item after signing, so the recomputed digest no longer
                                  // matches.
                                  auto changed = kvportal::readComposite(signature);
                                  changed->addChild(std::make_unique<kvdoc::TextItem>("ExOfficio", u"added later"));
                                  return changed;
                              }()),
          400, "signature digest differs" },
    };
    for (const Case& refused : cases)
    {
        const HttpReply reply = put(signaturePath, refused.body);
        EXPECT_EQ(reply.status, refused.status) << refused.name << ": " << reply.body;
        EXPECT_NE(reply.body.find(refused.reasonPart), std::string::npos) << refused.name << ": " << reply.body;
    }
    // Bob's signature sent under Carol's account, and for a copy that asks for no signature.
    EXPECT_EQ(put(uidPath("carol") + "/tarnil/" + name + "/signature", signature).status, 404);
    EXPECT_EQ(put(uidPath("carol") + "/tarnil/" + registration.name(2) + "/signature", signature).status, 403);

    const HttpReply registered = put(signaturePath, signature);
    ASSERT_EQ(registered.status, 200) << registered.body;
    // The reply starts with the registered signature, and the copy moves to status 4.
    EXPECT_EQ(registered.body.substr(0, signature.size()), signature);
    EXPECT_EQ(copy(registration, 1).status, 4);
    // Carol has not answered: the document stays under distribution.
    EXPECT_EQ(documentStatus(registration), 2);
    // Registering the same signature a second time conflicts.
    const HttpReply twice = put(signaturePath, signature);
    EXPECT_EQ(twice.status, 409);
    // A token fetched after the signature carries no invitation any more.
    EXPECT_EQ(kvportal::readItemSequence(fetchToken("bob", 1, name).body).size(), 1u);
}

TEST_F(AnswersTest, TheArchiveOrderWaitsForAFinalDocumentAndCanBeRepeated)
{
    const Registration registration = registerDocument("carol", { { "bob", 1, "" } }, false);
    // The order is refused with 409 while the document is not final, and with 404 from an account
    // other than the sender's. Once the refusal completes the document, the order can be repeated;
    // each time it returns the same body and leaves the journal as it was.
    const std::string path = ownerPath("carol") + "/tarnil/" + registration.name(0) + "/archive/order";
    const HttpReply early = put(path, placeholderBody);
    EXPECT_EQ(early.status, 409);
    EXPECT_EQ(early.body, "document not final");
    EXPECT_EQ(put(ownerPath("bob") + "/tarnil/" + registration.name(0) + "/archive/order", placeholderBody).status,
              404);
    ASSERT_EQ(refuse("bob", registration.name(1)).status, 200);
    const int before = version(registration);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const HttpReply order = put(path, placeholderBody);
        EXPECT_EQ(order.status, 200);
        EXPECT_EQ(order.body, "ARCHIVE DEPOSIT");
    }
    EXPECT_TRUE(copy(registration, 0).archived);
    EXPECT_EQ(version(registration), before);
}

TEST_F(AnswersTest, ControlOperationsWriteEventsAndBumpTheJournal)
{
    const Registration registration = registerDocument("alice", { bobContractor, { "carol", 4, "" } });
    // Status 5 expires bob's copy: it leaves every store, gets the recorded reason, and the
    // version rises. The document stays at status 2 because carol has not answered.
    emulator->setAddresseeStatus(registration.name(1), 5);
    EXPECT_EQ(copy(registration, 1).store, kvportal::noStore);
    EXPECT_EQ(copy(registration, 1).reason, "no answer before expiry");
    EXPECT_EQ(version(registration), 2);
    // Bob's store 0 listing now begins with *.*,0, because his copy was taken out.
    EXPECT_EQ(get(ownerPath("bob") + "/store/0/tarnil/*.*").body.substr(0, 6), "*.*,0,");
    EXPECT_EQ(documentStatus(registration), 2);

    // Forcing status 6 ends the document, adds an event, raises the version to 3 and moves the
    // sender's copy to the closed store.
    emulator->forceDocumentStatus(registration.submissionUid, 6);
    const auto events = journalEvents(emulator->journalOf(registration.submissionUid));
    EXPECT_EQ(events[0].status, "6-Rejected");
    EXPECT_EQ(events[1].detail, "status set by the emulator's control");
    EXPECT_EQ(version(registration), 3);
    EXPECT_EQ(copy(registration, 0).store, kvportal::closedStore);
    // Forcing a status on an unknown submission throws.
    EXPECT_THROW(emulator->forceDocumentStatus("0123456789ABCDEF", 3), std::runtime_error);

    // reset removes every document.
    emulator->reset();
    EXPECT_TRUE(emulator->snapshot().documents.empty());
}

} // namespace
