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
#include "services/comms/RequestFailure.h"
#include "services/comms/RequestStopScope.h"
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
                 // No signature is stopped here, and sends go as the explorer sends them: the controller's merge
                 // through its gate, and its registration, are tested with it.
                 {},
                 {} };
    }

    kvinterfaces::KavroUser holder() { return portal.authentication()->getCurrentUser(); }

    std::unique_ptr<PortalFollowUp> makeFollowUp()
    {
        return std::make_unique<PortalFollowUp>(
            ledgerFile, [this] { return start + std::chrono::minutes(minutes) + std::chrono::seconds(seconds); });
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

    void addRule(const char* json) { portal.emulator().addFault(kvportal::FaultRule::fromJson(json)); }

    /**
        A send of a new sealed document whose reply the portal loses after registering it: stopped with its whole
        body gone, so the follow-up asks about it.
    */
    std::shared_ptr<const std::string> sendRegisteredButLost(PortalFollowUp& followUp, const juce::String& path)
    {
        const auto sealed = std::make_shared<const std::string>(portal.sealedDocument({ { "bob", 4 } }));
        addRule(R"({"route":"transmit","phase":"after","action":"reset","times":1})");
        followUp.sends().sent(path, sealed);
        try
        {
            asked().explorer->transmitDocument(*sealed);
            ADD_FAILURE() << "the reply was not lost";
        }
        catch (const std::exception& failure)
        {
            EXPECT_TRUE(kvcomm::bodyLeftWhole(failure));
        }
        EXPECT_EQ(followUp.sendStopped(path), PortalFollowUp::StoppedSend::asked);
        portal.emulator().clearFaults();
        return sealed;
    }

    storetests::StorePortal portal;
    juce::File ledgerFile;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<int> minutes { 0 };
    std::atomic<int> seconds { 0 };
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
                                      followUp->sends().sent(path, sealed);
                                      try
                                      {
                                          asked().explorer->transmitDocument(*sealed);
                                      }
                                      catch (const std::exception& failure)
                                      {
                                          if (!kvcomm::bodyLeftWhole(failure))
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

        EXPECT_TRUE(followUp->lookAtSends(asked(), holder(), {}).empty()) << "asked again before the first pause";
        seconds += int(PortalFollowUp::resendPauses.front().count());
        const auto findings = followUp->lookAtSends(asked(), holder(), {});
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
    followUp->sends().sent(path, sealed);
    try
    {
        asked().explorer->transmitDocument(*sealed);
        ADD_FAILURE() << "the portal took the connection";
    }
    catch (const std::exception& failure)
    {
        if (!kvcomm::bodyLeftWhole(failure))
            followUp->sends().notSent(path);
    }
    EXPECT_EQ(followUp->sendStopped(path), PortalFollowUp::StoppedSend::notSent);
    EXPECT_FALSE(followUp->hasStopped());
}
// A portal that registers every re-send and then drops the connection: over six minutes of the timer's ticks and
// a refresh every two minutes, the sealed document goes out again only a few times, each one after its pause, and never
// two at once; the send then waits in its record for its file to be loaded again. The portal registered one document.
TEST_F(PortalFollowUpTest, AStoppedSendIsSentAgainAFewTimesAtItsOwnPace)
{
    auto followUp = makeFollowUp();
    const juce::String path = "/home/alice/storm.kvx";
    const auto documentsBefore = portal.emulator().snapshot().documents.size();
    const auto sealed = sendRegisteredButLost(*followUp, path);
    addRule(R"({"route":"transmit","phase":"after","action":"reset","times":-1})");

    std::vector<PortalFollowUp::SendFinding> findings;
    std::vector<int> resentAt;
    for (int tick = 1; tick <= 120; ++tick)
    {
        seconds += 3;
        const bool refresh = tick % 40 == 0;
        // The controller's timer runs only while the follow-up asks on its own.
        if (!refresh && !followUp->asksOnItsOwn())
            continue;
        const auto before = portal.requestsOf(kvportal::Route::Transmit).size();
        for (auto& finding : followUp->lookAtSends(asked(), holder(), {}, refresh))
            findings.push_back(std::move(finding));
        if (portal.requestsOf(kvportal::Route::Transmit).size() > before)
            resentAt.push_back(seconds);
    }
    const auto transmits = portal.requestsOf(kvportal::Route::Transmit);
    ASSERT_EQ(transmits.size(), std::size_t(1 + PortalFollowUp::maxResends)) << "the sending, then its re-sends";
    std::size_t bytes = 0;
    for (const auto& record : transmits)
        bytes += record.bodySize;
    EXPECT_LE(bytes, std::size_t(1 + PortalFollowUp::maxResends) * sealed->size());
    // Each timed re-send waited its pause after the one before.
    ASSERT_GE(resentAt.size(), PortalFollowUp::resendPauses.size());
    int previous = 0;
    for (std::size_t index = 0; index < PortalFollowUp::resendPauses.size(); ++index)
    {
        EXPECT_GE(resentAt[index] - previous, int(PortalFollowUp::resendPauses[index].count())) << "re-send " << index;
        previous = resentAt[index];
    }

    ASSERT_EQ(findings.size(), std::size_t(PortalFollowUp::maxResends));
    const auto named = sendoutcome::nameOf(*asked().parser, *sealed, path);
    for (const auto& finding : findings)
    {
        EXPECT_EQ(finding.stage, Stage::unknown);
        EXPECT_NE(finding.line, sendoutcome::refusedLine(named));
    }
    EXPECT_EQ(findings.back().line, sendoutcome::noLongerAskedLine(named));
    EXPECT_FALSE(followUp->hasStopped());
    EXPECT_TRUE(followUp->sends().entryOf(path).has_value()) << "the quit notice still names it";
    EXPECT_EQ(portal.emulator().snapshot().documents.size(), documentsBefore + 1);
}

// While a re-send is on its way, no look sends the document again, however long it has waited.
TEST_F(PortalFollowUpTest, OneReSendAtATime)
{
    auto followUp = makeFollowUp();
    const juce::String path = "/home/alice/slow.kvx";
    sendRegisteredButLost(*followUp, path);
    holdRoute(kvportal::Route::Transmit);
    seconds += 3;
    auto first = std::async(std::launch::async, [&] { return followUp->lookAtSends(asked(), holder(), {}); });
    ASSERT_TRUE(waitUntilHeld());
    seconds += 600;
    EXPECT_TRUE(followUp->asksOnItsOwn());
    EXPECT_TRUE(followUp->lookAtSends(asked(), holder(), {}, true).empty());
    EXPECT_TRUE(followUp->lookAtSends(asked(), holder(), {}).empty());
    EXPECT_EQ(portal.requestsOf(kvportal::Route::Transmit).size(), 2u);
    portal.emulator().clearFaults();
    portal.emulator().releaseHeld();
    const auto findings = first.get();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].stage, Stage::carriedOut);
}

// After the portal registered a send, a look answered with a 5xx, a gateway status or a lost reply says nothing of
// what it holds: the send stays asked and in its record, and the next look gets the registration. Only the portal's
// own refusal (a 4xx) is "nothing was registered".
TEST_F(PortalFollowUpTest, OnlyThePortalsOwnRefusalSettlesASendAsNotCarriedOut)
{
    const struct
    {
        const char* rule;
        Stage stage;
    } rows[] = {
        { R"({"route":"transmit","action":"status","status":503,"body":"busy","times":-1})", Stage::unknown },
        { R"({"route":"transmit","action":"status","status":502,"body":"bad gateway","times":-1})", Stage::unknown },
        { R"({"route":"transmit","action":"status","status":504,"body":"","times":-1})", Stage::unknown },
        { R"({"route":"transmit","action":"status","status":500,"body":"disk","times":-1})", Stage::unknown },
        { R"({"route":"transmit","phase":"after","action":"reset","times":-1})", Stage::unknown },
        { R"({"route":"transmit","action":"status","status":403,"body":"seal holder","times":-1})",
          Stage::notCarriedOut },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rule);
        auto followUp = makeFollowUp();
        const juce::String path = "/home/alice/busy.kvx";
        const auto sealed = sendRegisteredButLost(*followUp, path);
        const auto named = sendoutcome::nameOf(*asked().parser, *sealed, path);
        const auto registered = portal.emulator().snapshot().documents.back().submissionUid;
        addRule(row.rule);
        seconds += 3;
        const auto findings = followUp->lookAtSends(asked(), holder(), {});
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].stage, row.stage);
        portal.emulator().clearFaults();
        if (row.stage == Stage::notCarriedOut)
        {
            EXPECT_EQ(findings[0].line, sendoutcome::refusedLine(named));
            EXPECT_FALSE(followUp->sends().entryOf(path).has_value());
            EXPECT_FALSE(followUp->hasStopped());
            continue;
        }
        EXPECT_EQ(findings[0].line, sendoutcome::unknownLine(named)) << "never \"nothing was registered\"";
        EXPECT_TRUE(followUp->sends().entryOf(path).has_value()) << "the quit notice still names it";
        EXPECT_TRUE(followUp->hasStopped());
        seconds += 10;
        const auto next = followUp->lookAtSends(asked(), holder(), {});
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].stage, Stage::carriedOut);
        EXPECT_EQ(next[0].name.upToFirstOccurrenceOf(".", false, false), juce::String(registered));
    }
}

// A stopped answer whose looks meet a busy portal (the existence reads answered 503) is not known, however long
// and however often it is asked, and stays to be asked; never "carried out" nor "not carried out".
TEST_F(PortalFollowUpTest, ABusyPortalLeavesAStoppedAnswerUnknown)
{
    for (const auto request : { Request::accept, Request::refuse })
    {
        SCOPED_TRACE(request == Request::accept ? "accept" : "refuse");
        const auto uid = registerForBob();
        auto followUp = makeFollowUp();
        // The answer never reached the portal: it still offers the document.
        followUp->requestStopped(request, uid);
        addRule(R"({"route":"store.exists","action":"status","status":503,"body":"busy","times":-1})");
        minutes += int(PortalFollowUp::notCarriedOutAfter.count()) + 1;
        for (int look = 0; look <= PortalFollowUp::notCarriedOutLooks; ++look)
            EXPECT_EQ(lookOnce(*followUp).stage, Stage::unknown) << "look " << look;
        EXPECT_EQ(followUp->unsettledRequests().size(), 1u);
        portal.emulator().clearFaults();
        EXPECT_EQ(lookOnce(*followUp).stage, Stage::notYet) << "the portal answers: still offered";
    }
}
} // namespace
