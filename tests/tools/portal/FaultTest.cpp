// Scripted faults over real HTTP, as the program's comms manager meets them: statuses, empty,
// cut and oversized replies, held and stalled replies, transforms, lost replies, closed ports.

#include "PortalTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "tools/portal/ItemBytes.h"
#include "tools/portal/RawSocketFault.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace portaltest;
using kvportal::FaultAction;
using kvportal::FaultRule;
using kvportal::Route;

namespace
{
// Fixture on top of PortalTest that adds helpers to install a fault, list Bob's store, and wait
// for held requests.
class FaultTest : public PortalTest
{
protected:
    // Adds a rule for one route that fires times times (once by default) and returns the id the
    // emulator gives it; removeFault takes that id.
    std::uint64_t fault(Route route, FaultAction action, int times = 1)
    {
        FaultRule rule;
        rule.route = route;
        rule.times = times;
        rule.action = std::move(action);
        return emulator->addFault(rule);
    }
    HttpReply bobListing() const { return put(ownerPath("bob") + "/store/0/list", placeholderBody); }

    /** Waits (bounded) until the emulator holds n requests. */
    void waitForHeld(int count) const
    {
        // Checks every 10 ms for up to 6000 tries, about a minute, then asserts, so a miss fails
        // showing the actual count.
        for (int attempt = 0; attempt < 6000 && emulator->heldCount() != count; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(emulator->heldCount(), count);
    }

    /** Collects a reply, pausing once, for longer than a loaded machine may keep a reader from its socket. */
    struct StallingReader
    {
        // curl write callback: it appends each chunk, and the first time at least 1 << 20 bytes
        // have arrived it sleeps 6 seconds before taking the chunk. Returning size * count tells
        // curl the whole chunk was taken.
        static std::size_t collect(char* data, std::size_t size, std::size_t count, void* target)
        {
            auto& reader = *static_cast<StallingReader*>(target);
            if (!reader.paused && reader.body.size() >= (std::size_t(1) << 20))
            {
                reader.paused = true;
                std::this_thread::sleep_for(std::chrono::seconds(6));
            }
            reader.body.append(data, size * count);
            return size * count;
        }

        std::string body;
        bool paused = false;
    };
};

// One row of the table: the action, the curl code and HTTP status expected, and a check on the
// body.
struct ActionCase
{
    const char* name;
    FaultAction action;
    CURLcode code;
    long status;
    std::function<void(const HttpReply&)> check;
};

TEST_F(FaultTest, EachActionReachesTheClientAsTheProgramMeetsIt)
{
    const std::string realListing = bobListing().body;
    // Truncate and reset end with CURLE_PARTIAL_FILE yet status 200, because the status line
    // arrives before the body is cut.
    const std::vector<ActionCase> cases {
        { "status", FaultAction::status(503, "maintenance"), CURLE_OK, 503,
          [](const HttpReply& reply) { EXPECT_EQ(reply.body, "maintenance"); } },
        { "status without a body", FaultAction::status(500), CURLE_OK, 500,
          [](const HttpReply& reply) { EXPECT_EQ(reply.body, ""); } },
        { "204", FaultAction::status(204), CURLE_OK, 204,
          [](const HttpReply& reply) { EXPECT_TRUE(reply.body.empty()); } },
        { "empty 200", FaultAction::empty(), CURLE_OK, 200,
          [](const HttpReply& reply) { EXPECT_TRUE(reply.body.empty()); } },
        { "empty 202", FaultAction::empty(202), CURLE_OK, 202,
          [](const HttpReply& reply) { EXPECT_TRUE(reply.body.empty()); } },
        { "truncate", FaultAction::truncate(10), CURLE_PARTIAL_FILE, 200,
          [&realListing](const HttpReply& reply) { EXPECT_EQ(reply.body, realListing.substr(0, 10)); } },
        { "reset", FaultAction::reset(), CURLE_PARTIAL_FILE, 200,
          [](const HttpReply& reply) { EXPECT_TRUE(reply.body.empty()); } },
        { "garbage", FaultAction::garbage(300000), CURLE_OK, 200,
          [&realListing](const HttpReply& reply)
          {
              // Garbage keeps the requested length, but the first bytes differ from the real
              // listing.
              EXPECT_EQ(reply.body.size(), 300000u);
              EXPECT_NE(reply.body.substr(0, realListing.size()), realListing);
          } },
        { "oversize", FaultAction::oversize(50000000), CURLE_OK, 200,
          [&realListing](const HttpReply& reply)
          {
              // Oversize gives 50,000,000 bytes, and the real listing is at the start.
              EXPECT_EQ(reply.body.size(), 50000000u);
              EXPECT_EQ(reply.body.substr(0, realListing.size()), realListing);
          } },
        { "redirect", FaultAction::redirect("http://127.0.0.1:9/elsewhere"), CURLE_OK, 302,
          [](const HttpReply& reply) { EXPECT_EQ(reply.headers.at("Location"), "http://127.0.0.1:9/elsewhere"); } },
    };
    for (const ActionCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // Each fault fires once, so every case adds a fresh one.
        fault(Route::StoreList, entry.action);
        const HttpReply reply = bobListing();
        EXPECT_EQ(reply.code, entry.code);
        EXPECT_EQ(reply.status, entry.status);
        entry.check(reply);
        // One time only: the next listing is the real one again.
        EXPECT_EQ(bobListing().body, realListing);
    }
}

// The emulator waits on a reader that stalls mid-body as long as the program would wait on the portal: the client,
// not the emulator, decides when a reply comes too slowly.
TEST_F(FaultTest, AReaderThatStallsMidBodyIsServedWhole)
{
    // 8 << 20 bytes reach well past the 1 << 20 point where the reader pauses, so the pause falls
    // in the middle of the body.
    constexpr std::size_t total = 8u << 20;
    fault(Route::StoreList, FaultAction::oversize(total));
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    StallingReader reader;
    const std::string listing = url(ownerPath("bob") + "/store/0/list");
    curl_easy_setopt(handle.get(), CURLOPT_URL, listing.c_str());
    // NOSIGNAL keeps curl from using signals in this threaded process, and NOPROXY keeps any proxy
    // from the environment out of the path to the local emulator.
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_NOPROXY, "127.0.0.1,localhost");
    // The 60 s limit covers the whole transfer and is far above the 6 s pause.
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(handle.get(), CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, placeholderBody.c_str());
    // A small receive buffer keeps the chunks small, so the pause comes soon after the 1 << 20
    // mark.
    curl_easy_setopt(handle.get(), CURLOPT_BUFFERSIZE, 16384L);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, StallingReader::collect);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &reader);
    EXPECT_EQ(curl_easy_perform(handle.get()), CURLE_OK);
    // The pause must really have happened and the body must still be whole, or the test shows
    // nothing.
    EXPECT_TRUE(reader.paused);
    EXPECT_EQ(reader.body.size(), total);
}

TEST_F(FaultTest, RejectBeforeBodyAnswersTheContinueAndNeverReadsTheBody)
{
    fault(Route::Transmit, FaultAction::rejectBeforeBody(413, "too big"));
    const SealedDocument sealed = seal("alice", { bobContractor }, false);
    const HttpReply reply = put(uidPath("alice") + "/tarnil/psid/" + sealed.preSubmissionUid, sealed.body);
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.body, "too big");
    const auto logged = emulator->requests();
    ASSERT_EQ(logged.size(), 1u);
    // curl asked with Expect: 100-continue; the emulator answered 413 having read 0 body bytes and
    // stored no document.
    EXPECT_EQ(logged[0].header("Expect"), "100-continue");
    EXPECT_EQ(logged[0].bodySize, 0u);
    EXPECT_EQ(logged[0].status, 413);
    EXPECT_TRUE(emulator->snapshot().documents.empty());
}

TEST_F(FaultTest, TransformsChangeTheRealReply)
{
    // Two registered documents let a transform that touches one name be checked against the other.
    const Registration first = registerDocument("alice", { bobContractor });
    const Registration second = registerDocument("carol", { { "bob", 1, "" } }, false);
    const std::string firstName = first.name(1);

    // listing-size:abc puts abc in the size field that follows the first document's name.
    fault(Route::StoreList, FaultAction::transformReply("listing-size:abc"));
    const std::string sized = bobListing().body;
    EXPECT_NE(sized.find(firstName + ",abc,"), std::string::npos) << sized;
    // listing-name renames a row to ../x, while the second document's row keeps its own name.
    fault(Route::StoreList, FaultAction::transformReply("listing-name:../x"));
    const std::string renamed = bobListing().body;
    EXPECT_NE(renamed.find("\n../x,"), std::string::npos) << renamed;
    EXPECT_NE(renamed.find("\n" + second.name(1) + ","), std::string::npos) << renamed;
    fault(Route::StoreList, FaultAction::transformReply("lowercase-names"));
    // The first name is lowered byte by byte; tolower gets an unsigned char value so bytes above
    // 127 stay defined.
    std::string lower = firstName;
    for (char& byte : lower)
        byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
    EXPECT_NE(bobListing().body.find("\n" + lower + ","), std::string::npos);

    fault(Route::Directory, FaultAction::transformReply("directory-number-zero"));
    const std::string directory = get("/community/*/directory").body;
    // directory-number-zero makes an entry appear as number 0, while entry 2 keeps its number.
    EXPECT_NE(directory.find("\n0.TYPE=2\n0.CIVILITY=Mrs\n"), std::string::npos);
    EXPECT_NE(directory.find("\n2.TYPE=2\n"), std::string::npos);

    // swap-copy makes Bob's trailer for the first document carry the second document's
    // SubmissionUID.
    fault(Route::StoreTrailer, FaultAction::transformReply("swap-copy:" + second.name(1)));
    const std::string swapped =
        put(ownerPath("bob") + "/store/0/tarnil/" + firstName + "/trailer", placeholderBody).body;
    const auto view = kvportal::readItemSequence(swapped);
    const auto& notice = dynamic_cast<const kvdoc::CompositeItem&>(*view[0]);
    EXPECT_EQ(kvutils::toUtf8(notice.getText("SubmissionUID")), second.submissionUid);

    const std::string answer = answerBody("ACCEPT", firstName);
    // append adds its text after the real reply, and the accept reply echoes the answer body.
    fault(Route::IncomingAccept, FaultAction::transformReply("append:\n"));
    EXPECT_EQ(put(ownerPath("bob") + "/store/0/accept", answer).body, answer + "\n");

    fault(Route::StoreToken, FaultAction::transformReply("token-owner:8.0.0.0.3"));
    const auto token = kvportal::readItemSequence(fetchToken("bob", 1, firstName).body);
    EXPECT_EQ(kvutils::toUtf8(dynamic_cast<const kvdoc::CompositeItem&>(*token[0]).getText("Owner")), "8.0.0.0.3");

    const SealedDocument sealed = seal("alice", { bobContractor }, false);
    // The real transmit reply has two items: dropping the delivery notice leaves only the journal,
    // duplicating the journal gives three with the copy last, and keeping only the notice leaves
    // one.
    fault(Route::Transmit, FaultAction::transformReply("drop-item:Doc%RegisteredDeliveryNotice"));
    const std::string transmitPath = uidPath("alice") + "/tarnil/psid/" + sealed.preSubmissionUid;
    const auto dropped = kvportal::readItemSequence(put(transmitPath, sealed.body).body);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]->getTag(), "Doc%Journal");
    fault(Route::Transmit, FaultAction::transformReply("duplicate-item:Doc%Journal"));
    const auto doubled = kvportal::readItemSequence(put(transmitPath, sealed.body).body);
    ASSERT_EQ(doubled.size(), 3u);
    EXPECT_EQ(doubled[2]->getTag(), "Doc%Journal");
    fault(Route::Transmit, FaultAction::transformReply("keep-items:Doc%RegisteredDeliveryNotice"));
    EXPECT_EQ(kvportal::readItemSequence(put(transmitPath, sealed.body).body).size(), 1u);
}

TEST_F(FaultTest, RulesMatchOnAccountStoreAndNameAndCountSkipAndTimes)
{
    const Registration registration = registerDocument("alice", { bobContractor });
    FaultRule rule;
    rule.route = Route::StoreExists;
    rule.account = person("bob").bannerText();
    rule.store = 0;
    rule.name = registration.name(1);
    rule.skip = 1;
    rule.times = 2;
    rule.action = FaultAction::status(500, "x");
    emulator->addFault(rule);
    const std::string exists = ownerPath("bob") + "/store/0/tarnil/" + registration.name(1);
    // Requests for Alice's account or for Bob's store 1 do not match; they get the normal 404 and
    // use up neither skip nor times.
    EXPECT_EQ(get(ownerPath("alice") + "/store/0/tarnil/" + registration.name(1)).status, 404);
    EXPECT_EQ(get(ownerPath("bob") + "/store/1/tarnil/" + registration.name(1)).status, 404);
    // skip 1 lets the first match through, times 2 faults the next two, and then the rule is
    // spent: 200, 500, 500, 200.
    const std::vector<long> expected { 200, 500, 500, 200 };
    for (const long status : expected)
        EXPECT_EQ(get(exists).status, status);

    // With times set to -1 the rule keeps firing on every route until removeFault takes it away.
    const std::uint64_t always = fault(Route::Any, FaultAction::status(503, "down"), -1);
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(get("/community/*/directory").status, 503);
    EXPECT_TRUE(emulator->removeFault(always));
    EXPECT_EQ(get("/community/*/directory").status, 200);
}

TEST_F(FaultTest, ALostReplyChangesTheStateAndARetryIsEchoed)
{
    const Registration registration = registerDocument("alice", { bobContractor });
    const std::string answer = answerBody("ACCEPT", registration.name(1));
    FaultRule lost;
    lost.route = Route::IncomingAccept;
    // With phase after, the accept is handled first and the connection is reset only then, so the
    // client sees CURLE_PARTIAL_FILE while the copy has already moved to store 1.
    lost.phase = kvportal::FaultPhase::after;
    lost.action = FaultAction::reset();
    emulator->addFault(lost);
    EXPECT_EQ(put(ownerPath("bob") + "/store/0/accept", answer).code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(emulator->snapshot().document(registration.submissionUid)->copyByNumber(1)->store, 1);
    // Sending the same accept again is answered 200 with the answer echoed back.
    const HttpReply retry = put(ownerPath("bob") + "/store/0/accept", answer);
    EXPECT_EQ(retry.status, 200);
    EXPECT_EQ(retry.body, answer);

    // Before the handling nothing changes.
    const SealedDocument sealed = seal("carol", { { "bob", 1, "" } }, false);
    // A status fault in the default phase answers before the handling, so the transmit stores
    // nothing and only the document registered above remains.
    fault(Route::Transmit, FaultAction::status(500, "lost"));
    EXPECT_EQ(put(uidPath("carol") + "/tarnil/psid/" + sealed.preSubmissionUid, sealed.body).status, 500);
    EXPECT_EQ(emulator->snapshot().documents.size(), 1u);
}

TEST_F(FaultTest, ADelayWaitsWithoutHoldingTheState)
{
    FaultRule slow;
    slow.route = Route::StoreList;
    slow.delayMilliseconds = 1000;
    // The default action, logged as none, leaves the real reply; only the 1000 ms delay applies.
    slow.action = FaultAction();
    emulator->addFault(slow);
    auto slowListing = std::async(std::launch::async, [this] { return bobListing(); });
    // Waiting until the slow request is logged makes sure the directory request below overlaps it.
    ASSERT_TRUE(emulator->waitForRequest([](const kvportal::RequestRecord& record)
                                         { return record.route == Route::StoreList; },
                                         std::chrono::seconds(10)));
    // Meanwhile the state answers others.
    EXPECT_EQ(get("/community/*/directory").status, 200);
    EXPECT_EQ(slowListing.get().status, 200);
    const auto logged = emulator->waitForRequest([](const kvportal::RequestRecord& record)
                                                 { return record.route == Route::StoreList && record.completed; },
                                                 std::chrono::seconds(10));
    ASSERT_TRUE(logged);
    // The completed record shows at least the 1000 ms and describes the fault as 'none delay 1000
    // ms'.
    EXPECT_GE(logged->durationMilliseconds, 1000.0);
    EXPECT_EQ(logged->fault, "none delay 1000 ms");
}

TEST_F(FaultTest, HeldAndStalledRepliesWaitForTheRelease)
{
    // Both hold and stall keep the reply back until releaseHeld, and each pass must bring the held
    // count back to 0 so the next pass starts clean.
    for (const FaultAction& action : { FaultAction::hold(), FaultAction::stall() })
    {
        SCOPED_TRACE(action.describe());
        fault(Route::StoreList, action);
        auto held = std::async(std::launch::async, [this] { return bobListing(); });
        waitForHeld(1);
        // Another request is answered while the first stays held.
        EXPECT_EQ(get("/community/*/directory").status, 200);
        EXPECT_EQ(emulator->heldCount(), 1);
        // A zero wait checks, without blocking, that the held reply has not come yet.
        EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        emulator->releaseHeld();
        const HttpReply reply = held.get();
        EXPECT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.substr(0, 8), "# store ");
        waitForHeld(0);
    }
}

TEST_F(FaultTest, StoppingReleasesAHeldRequest)
{
    fault(Route::StoreList, FaultAction::hold());
    auto held = std::async(std::launch::async, [this] { return bobListing(); });
    waitForHeld(1);
    // stop answers the held request with 503 instead of leaving its client waiting.
    emulator->stop();
    EXPECT_EQ(held.get().status, 503);
}

TEST_F(FaultTest, TheListeningSocketClosesAndReopensOnTheSamePort)
{
    const int port = emulator->port();
    // While the socket is closed, connects fail; resumeListening reopens it on the same port.
    emulator->stopListening();
    EXPECT_EQ(bobListing().code, CURLE_COULDNT_CONNECT);
    emulator->resumeListening();
    EXPECT_EQ(emulator->port(), port);
    EXPECT_EQ(bobListing().status, 200);
    EXPECT_EQ(
        httpRequest("http://127.0.0.1:" + std::to_string(kvportal::PortalEmulator::closedPort()) + "/portal", "").code,
        CURLE_COULDNT_CONNECT);
}

TEST(RawSocketFaultTest, ClosesAtOnceOrStaysSilent)
{
    kvportal::RawSocketFault closing(kvportal::RawSocketFault::Mode::closeAtOnce);
    const int closingPort = closing.start();
    // closeAtOnce accepts and closes without sending a byte, which curl reports as
    // CURLE_GOT_NOTHING.
    EXPECT_EQ(httpRequest("http://127.0.0.1:" + std::to_string(closingPort) + "/portal/x", "").code, CURLE_GOT_NOTHING);

    kvportal::RawSocketFault silent(kvportal::RawSocketFault::Mode::silent);
    const int silentPort = silent.start();
    // silent accepts the connection and never answers, so the 1 s timeout trips, and the socket
    // counts exactly one accepted connection.
    EXPECT_EQ(httpRequest("http://127.0.0.1:" + std::to_string(silentPort) + "/portal/x", "", "", 1).code,
              CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(silent.accepted(), 1);
}

TEST(FaultRuleTest, ReadsRulesFromJsonAndRefusesBadOnes)
{
    // In the JSON, delayMs sets delayMilliseconds, bytes sets action.size, and length sets
    // declaredLength.
    const FaultRule rule = FaultRule::fromJson(R"({"route": "store.list", "store": 1, "account": "8.0.0.0.2",
        "skip": 2, "times": -1, "phase": "after", "delayMs": 50, "action": "truncate", "bytes": 10, "length": 99})");
    EXPECT_EQ(rule.route, Route::StoreList);
    EXPECT_EQ(rule.store, 1);
    EXPECT_EQ(rule.account, "8.0.0.0.2");
    EXPECT_EQ(rule.skip, 2);
    EXPECT_EQ(rule.times, -1);
    EXPECT_EQ(rule.phase, kvportal::FaultPhase::after);
    EXPECT_EQ(rule.delayMilliseconds, 50);
    EXPECT_EQ(rule.action.kind, FaultAction::Kind::truncate);
    EXPECT_EQ(rule.action.size, 10u);
    EXPECT_EQ(rule.action.declaredLength, 99u);
    // Writing a rule, reading it back and writing it again gives the same JSON.
    EXPECT_EQ(FaultRule::fromJson(rule.toJson()).toJson(), rule.toJson());
    // Each of these is refused with invalid_argument: an array instead of an object, an unknown
    // route, action or phase, times 0, status 700, a skip that is not a number, and text that is
    // not JSON.
    for (const char* bad :
         { "[]", "{\"route\": \"store.nothing\"}", "{\"action\": \"explode\"}", "{\"phase\": \"during\"}",
           "{\"times\": 0}", "{\"status\": 700, \"action\": \"status\"}", "{\"skip\": \"x\"}", "not json" })
        EXPECT_THROW(FaultRule::fromJson(bad), std::invalid_argument) << bad;
}

} // namespace
