// The follow-up of what the holder stopped waiting for, against the portal
// emulator over real HTTP with the program's own stores, parser and explorer
// service, on a clock the test moves, with no window: a stopped answer is
// "not yet" until the portal carries it out or the bound passes; an accepted
// document leaves the record only at the second round that finds it nowhere;
// a stopped send whose body left whole gets the same registration back.

#include "app/followup/PortalFollowUp.h"

#include "app/followup/SendOutcome.h"
#include "model/base/Utf8Codec.h"
#include "model/document/AcceptRefuseContainer.h"
#include "services/comms/RequestStopScope.h"
#include "services/comms/SentBodyWatch.h"
#include "services/explorer/ExplorerSupportService.h"
#include "services/parser/DocumentParser.h"
#include "services/stores/AvailableDocumentStore.h"
#include "services/stores/IncomingDocumentStore.h"

#include "support/StorePortal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Stage = PortalFollowUp::Stage;
using portaloutcome::Request;

class PortalFollowUpTest : public ::testing::Test
{
protected:
    void SetUp() override { ledgerFile = juce::File::createTempFile("tarnil-accepted"); }

    void TearDown() override
    {
        portal.emulator().clearFaults();
        portal.emulator().releaseHeld();
        portal.emulator().resumeListening();
        ledgerFile.deleteFile();
    }

    /** A document from alice to bob, whose card is then read: its copy in bob's incoming store. */
    juce::String registerForBob()
    {
        const auto registered = portal.registerDocument({ { "bob", 5 } });
        portal.holdCardOf("bob");
        // Read here, where the card is read live: other threads are answered the user last read.
        EXPECT_EQ(holder().getUserId(), u"8.0.0.0.2");
        return juce::String(kvutils::toUtf8(registered.copyName(1)));
    }

    /** The portal as the follow-up asks it, for the holder whose card is read. */
    PortalFollowUp::Portal asked()
    {
        const auto authentication = portal.authentication();
        return { std::make_shared<kvservice::IncomingDocumentStore>(authentication, portal.comms()),
                 std::make_shared<kvservice::AvailableDocumentStore>(authentication, portal.comms()),
                 std::make_shared<kvservice::DocumentParser>(),
                 std::make_shared<kvservice::ExplorerSupportService>(authentication, portal.comms()),
                 // No signature is stopped here: the controller's merge through its gate is tested with it.
                 {} };
    }

    kvinterfaces::KavroUser holder() { return portal.authentication()->getCurrentUser(); }

    std::unique_ptr<PortalFollowUp> makeFollowUp()
    {
        return std::make_unique<PortalFollowUp>(ledgerFile, [this] { return start + std::chrono::minutes(minutes); });
    }

    /** One look; the one finding it must give. */
    PortalFollowUp::RequestFinding lookOnce(PortalFollowUp& followUp)
    {
        const auto findings = followUp.lookAtRequests(asked(), holder(), {});
        EXPECT_EQ(findings.size(), 1u);
        if (findings.empty())
            return { Request::accept, {}, Stage::unknown, {} };
        followUp.told(findings.front());
        return findings.front();
    }

    static std::string answerOf(const char* verb, const juce::String& uid)
    {
        const std::string listing = "____________\n[" + uid.toStdString() + "] -----------\n_____________\n";
        kvdoc::AcceptRefuseContainer container(verb, listing);
        std::string bytes;
        container.serialize(bytes);
        return bytes;
    }

    void holdRoute(kvportal::Route route)
    {
        kvportal::FaultRule rule;
        rule.route = route;
        rule.times = -1;
        rule.phase = kvportal::FaultPhase::before;
        rule.action = kvportal::FaultAction::hold();
        portal.emulator().addFault(rule);
    }

    bool waitUntilHeld()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (portal.emulator().heldCount() == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    /** Every logged request of the route has had its reply. */
    bool waitUntilAnswered(kvportal::Route route)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;)
        {
            bool answered = true;
            for (const auto& record : portal.requestsOf(route))
                answered = answered && record.completed;
            if (answered)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    storetests::StorePortal portal;
    juce::File ledgerFile;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<int> minutes { 0 };
};

// The portal holds the answer when the holder stops waiting, then carries it out: the first look says "not yet",
// never "not carried out", and the next look after it says "carried out".
TEST_F(PortalFollowUpTest, AStoppedAnswerIsNotYetUntilThePortalCarriesItOut)
{
    const struct
    {
        Request request;
        kvportal::Route route;
        const char* verb;
    } rows[] = {
        { Request::accept, kvportal::Route::IncomingAccept, "ACCEPT" },
        { Request::refuse, kvportal::Route::IncomingRefuse, "REFUSE" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.verb);
        const auto uid = registerForBob();
        auto followUp = makeFollowUp();
        holdRoute(row.route);
        const auto store = asked().incoming;
        auto answering = std::async(std::launch::async,
                                    [&]
                                    {
                                        auto incoming =
                                            std::static_pointer_cast<kvservice::IncomingDocumentStore>(store);
                                        const auto answer = answerOf(row.verb, uid);
                                        if (row.request == Request::accept)
                                            incoming->acceptDocument(answer);
                                        else
                                            incoming->refuseDocument(answer);
                                    });
        ASSERT_TRUE(waitUntilHeld());
        followUp->requestStopped(row.request, uid);

        const auto first = lookOnce(*followUp);
        EXPECT_EQ(first.stage, Stage::notYet);
        EXPECT_EQ(first.line, portaloutcome::notYetLine(row.request, uid));
        EXPECT_TRUE(followUp->hasStopped()) << "a request not carried out yet stays asked";
        EXPECT_TRUE(followUp->asksOnItsOwn());

        portal.emulator().clearFaults();
        portal.emulator().releaseHeld();
        ASSERT_NO_THROW(answering.get());
        const auto second = lookOnce(*followUp);
        EXPECT_EQ(second.stage, Stage::carriedOut);
        EXPECT_EQ(second.line, portaloutcome::statusLine(row.request, portaloutcome::Outcome::carriedOut, uid));
        EXPECT_FALSE(followUp->hasStopped()) << "a told outcome is left";
    }
}

// Only a few looks over some minutes that all find the request not carried out make it "not carried out"; an
// unreachable portal never does.
TEST_F(PortalFollowUpTest, NotCarriedOutOnlyOnceEnoughLooksAndMinutesFoundItSo)
{
    const auto uid = registerForBob();
    auto followUp = makeFollowUp();

    // Many looks within the minutes: not yet.
    followUp->requestStopped(Request::accept, uid);
    for (int look = 1; look <= PortalFollowUp::notCarriedOutLooks + 2; ++look)
        EXPECT_EQ(lookOnce(*followUp).stage, Stage::notYet) << "look " << look;
    minutes = int(PortalFollowUp::notCarriedOutAfter.count());
    const auto last = lookOnce(*followUp);
    EXPECT_EQ(last.stage, Stage::notCarriedOut);
    EXPECT_EQ(last.line, portaloutcome::statusLine(Request::accept, portaloutcome::Outcome::notCarriedOut, uid));
    EXPECT_FALSE(followUp->hasStopped());

    // The minutes past, but too few looks yet: not yet.
    followUp->requestStopped(Request::refuse, uid);
    minutes += 60;
    for (int look = 1; look < PortalFollowUp::notCarriedOutLooks; ++look)
        EXPECT_EQ(lookOnce(*followUp).stage, Stage::notYet) << "look " << look;
    EXPECT_EQ(lookOnce(*followUp).stage, Stage::notCarriedOut);
    EXPECT_FALSE(followUp->asksOnItsOwn());

    // Nobody answers: nothing is known, however long.
    followUp->requestStopped(Request::accept, uid);
    portal.emulator().stopListening();
    for (int look = 0; look < PortalFollowUp::notCarriedOutLooks + 1; ++look)
    {
        minutes += 10;
        EXPECT_EQ(lookOnce(*followUp).stage, Stage::unknown);
    }
    EXPECT_TRUE(followUp->hasStopped());
    EXPECT_FALSE(followUp->asksOnItsOwn()) << "past its bound it is asked at refreshes only";
}

// An accepted document is fetched once the available store lists it; one that neither store lists leaves the
// record at the second round that finds it so, however often the first looks; an unreachable portal settles none.
TEST_F(PortalFollowUpTest, AnAcceptedDocumentLeavesTheRecordAtTheSecondRoundThatFindsItNowhere)
{
    const auto uid = registerForBob();
    auto followUp = makeFollowUp();
    const auto bob = holder().getUserId();
    ASSERT_TRUE(followUp->acceptances().accepted(bob, uid));

    // Still offered: kept.
    for (int round = 0; round < 3; ++round)
    {
        followUp->newRound();
        EXPECT_TRUE(followUp->acceptedToFetch(asked(), bob, {}).empty());
    }
    EXPECT_TRUE(followUp->acceptances().holds(bob, uid));

    // Accepted at the portal: fetched.
    std::static_pointer_cast<kvservice::IncomingDocumentStore>(asked().incoming)
        ->acceptDocument(answerOf("ACCEPT", uid));
    followUp->newRound();
    EXPECT_EQ(followUp->acceptedToFetch(asked(), bob, {}), std::vector<juce::String> { uid });

    // Listed nowhere: the first round keeps it, however many looks it makes.
    const juce::String nowhere = "0123456789ABCDEF.00001";
    ASSERT_TRUE(followUp->acceptances().accepted(bob, nowhere));
    followUp->newRound();
    for (int look = 0; look < 3; ++look)
        EXPECT_EQ(followUp->acceptedToFetch(asked(), bob, {}), std::vector<juce::String> { uid });
    EXPECT_TRUE(followUp->acceptances().holds(bob, nowhere));
    followUp->newRound();
    followUp->acceptedToFetch(asked(), bob, {});
    EXPECT_FALSE(followUp->acceptances().holds(bob, nowhere));
    EXPECT_TRUE(followUp->acceptances().holds(bob, uid)) << "only writing its copy settles a fetched one";

    // Nobody answers: nothing leaves.
    const juce::String unasked = "0123456789ABCDEF.00002";
    ASSERT_TRUE(followUp->acceptances().accepted(bob, unasked));
    portal.emulator().stopListening();
    for (int round = 0; round < 3; ++round)
    {
        followUp->newRound();
        followUp->acceptedToFetch(asked(), bob, {});
    }
    EXPECT_TRUE(followUp->acceptances().holds(bob, unasked));
}

// A send stopped after its whole body reached the portal: sending the same sealed text again gets the one
// registration back, whether the held request was carried out before the look or after it; the portal registers
// one document. A send whose body never left is told as not sent.
TEST_F(PortalFollowUpTest, AStoppedSendThatLeftWholeGetsTheSameRegistrationBack)
{
    for (const bool releasedBeforeTheLook : { true, false })
    {
        SCOPED_TRACE(releasedBeforeTheLook ? "released before the look" : "released after the look");
        const auto documentsBefore = portal.emulator().snapshot().documents.size();
        const auto sealed = std::make_shared<const std::string>(portal.sealedDocument({ { "bob", 4 } }));
        auto followUp = makeFollowUp();
        const juce::String path = "/home/alice/offer.kvx";
        holdRoute(kvportal::Route::Transmit);
        std::atomic<bool> stop { false };
        auto sending = std::async(std::launch::async,
                                  [&]
                                  {
                                      kvcomm::RequestStopScope scope([&stop] { return stop.load(); });
                                      kvcomm::SentBodyWatch watch;
                                      followUp->sends().sent(path, sealed);
                                      try
                                      {
                                          asked().explorer->transmitDocument(*sealed);
                                      }
                                      catch (const std::exception&)
                                      {
                                          if (!watch.leftWhole())
                                              followUp->sends().notSent(path);
                                      }
                                  });
        ASSERT_TRUE(waitUntilHeld());
        stop = true;
        sending.get();
        ASSERT_EQ(followUp->sendStopped(path), PortalFollowUp::StoppedSend::asked);
        portal.emulator().clearFaults();
        if (releasedBeforeTheLook)
        {
            portal.emulator().releaseHeld();
            ASSERT_TRUE(waitUntilAnswered(kvportal::Route::Transmit));
        }

        const auto findings = followUp->lookAtSends(asked(), {});
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].stage, Stage::carriedOut);
        ASSERT_EQ(findings[0].name.length(), 22) << findings[0].name;
        // Named by what was sealed, not by its file nor the portal's number.
        const auto named = sendoutcome::nameOf(*asked().parser, *sealed, path);
        EXPECT_NE(named, "offer.kvx");
        EXPECT_EQ(findings[0].line, sendoutcome::registeredLine(named));
        EXPECT_FALSE(findings[0].line.contains(path) || findings[0].line.contains(findings[0].name))
            << findings[0].line;
        EXPECT_FALSE(followUp->hasStopped());
        if (!releasedBeforeTheLook)
        {
            portal.emulator().releaseHeld();
            ASSERT_TRUE(waitUntilAnswered(kvportal::Route::Transmit));
        }
        const auto documents = portal.emulator().snapshot().documents;
        ASSERT_EQ(documents.size(), documentsBefore + 1) << "the same sealed document registered twice";
        EXPECT_EQ(juce::String(documents.back().submissionUid),
                  findings[0].name.upToFirstOccurrenceOf(".", false, false));
        portal.emulator().clearRequests();
    }

    // The portal does not take the connection: nothing left.
    const auto sealed = std::make_shared<const std::string>(portal.sealedDocument({ { "bob", 4 } }));
    auto followUp = makeFollowUp();
    const juce::String path = "/home/alice/lease.kvx";
    portal.emulator().stopListening();
    kvcomm::SentBodyWatch watch;
    followUp->sends().sent(path, sealed);
    EXPECT_ANY_THROW(asked().explorer->transmitDocument(*sealed));
    if (!watch.leftWhole())
        followUp->sends().notSent(path);
    EXPECT_EQ(followUp->sendStopped(path), PortalFollowUp::StoppedSend::notSent);
    EXPECT_FALSE(followUp->hasStopped());
}
} // namespace
