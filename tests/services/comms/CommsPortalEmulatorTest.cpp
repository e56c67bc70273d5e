// The comms manager against the portal emulator, whose faults come from a
// real HTTP server library rather than the scripted server.
#if __has_include("tools/portal/PortalEmulator.h")

#include "model/base/keException.h"
#include "services/comms/CommsManager.h"
#include "services/comms/RequestStopScope.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"

#include "support/CommsScriptedServer.h"
#include "support/StorePortal.h"
#include "tests/support/StartedEmulator.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using kvcomm::CommsManager;
using kvportal::FaultAction;
using kvportal::FaultRule;
using kvportal::PortalEmulator;
using kvportal::Route;

namespace
{
// 1 << 20 is 1048576 bytes, the reply limit each fixture CommsManager gets; the "oversize" case
// sends replyLimit + 1 = 1048577 bytes, one past it, while the binary test's 300000 bytes stay
// under it.
constexpr std::size_t replyLimit = 1 << 20;
const std::string directoryPath = "/community/*/directory";
// 37 bytes of text holding a CR LF and an LF, then 300 'x', then a "|end" marker: 341 bytes in
// all, so the 409 case can show that line breaks and the tail well past 200 bytes survive into the
// message.
const std::string longErrorBody = "copy already answered\r\nby the holder\n" + std::string(300, 'x') + "|end";

// One emulator serves the whole suite; each test starts from an empty fault list and request log
// and gets a fresh CommsManager.
class CommsPortalEmulatorTest : public ::testing::Test
{
protected:
    // portal is static and shared, so a test that stops the listener must resume it before it
    // ends, or later tests would find no portal.
    static void SetUpTestSuite()
    {
        // Strict: every reply framed in one of the ways a portal may frame it, in turn.
        portal = tarniltest::startedEmulator(kvportal::World::generate(kvportal::smallWorld()),
                                             storetests::strictPortalOptions());
    }

    static void TearDownTestSuite()
    {
        // The emulator is stopped before the static pointer is released, so it does not outlive
        // the suite.
        portal->stop();
        portal.reset();
    }

    void SetUp() override
    {
        // Faults left over from a test (faults are set for a count of requests) would otherwise
        // fire in the next one, and request counts such as requests().size() must start at zero.
        portal->clearFaults();
        portal->clearRequests();
        comms = std::make_shared<CommsManager>("kavro002", portal->baseUrl(), replyLimit);
    }

    // Fails the next `times` requests to the directory route with `action`; the first test passes
    // 2 because each case makes two requests, request and then requestOrThrow, and both must meet
    // the fault.
    static void faultDirectory(const FaultAction& action, int times = 1)
    {
        FaultRule rule;
        rule.route = Route::Directory;
        rule.times = times;
        rule.action = action;
        portal->addFault(rule);
    }

    static std::unique_ptr<PortalEmulator> portal;
    std::shared_ptr<CommsManager> comms;
};

std::unique_ptr<PortalEmulator> CommsPortalEmulatorTest::portal;

using tarniltest::endsWith;

/** Environment variables set or cleared for a scope, then put back as they were. */
class EnvironmentScope
{
public:
    EnvironmentScope() = default;
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

    // Restores in reverse so the value saved first wins. Example: with A unset, set("A","1") saves
    // nothing-set and set("A","2") saves "1"; the reverse walk puts "1" back and then unsets A, as
    // before the scope.
    ~EnvironmentScope()
    {
        for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry)
        {
            if (entry->second.has_value())
                ::setenv(entry->first.c_str(), entry->second->c_str(), 1);
            else
                ::unsetenv(entry->first.c_str());
        }
    }

    /** Sets the variable, or clears it when value is null. */
    void set(const std::string& name, const char* value)
    {
        // The pointer from getenv may not survive a later setenv or unsetenv, so its text is
        // copied into the saved entry before the variable is changed.
        const char* before = std::getenv(name.c_str());
        saved.emplace_back(name, before == nullptr ? std::nullopt : std::optional<std::string>(before));
        if (value != nullptr)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    // Each set call in order: the name and its value before that call, nullopt when it was absent.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(CommsPortalEmulatorTest, FaultsGiveTheirResultClassesAndErrors)
{
    struct Case
    {
        const char* name;
        FaultAction action;
        // The result class that request() returns for the case.
        int result;
        std::string message; // exact, or a tail when it starts with "..."
        // The code the thrown keCommunicationError carries: 506 goes with "invalid parameters",
        // 508 with "no server response" and 504 with "communication failure" in these cases.
        int code;
        std::string format; // the start of the text after the class and code
    };
    // Every non-empty status, 204 and the redirect included, gives class 9 and code 506; an empty
    // 200 or 202 gives 30 and 508; a truncated, reset or oversized reply gives 3 and 504.
    const Case cases[] = {
        { "503 with a reason", FaultAction::status(503, "maintenance"), 9, "HTTP_503 maintenance", 506,
          "invalid parameters: '/community/*/directory - HTTP_503 maintenance'\n" },
        // An error body reaches the message whole: line breaks and every byte beyond 200.
        { "409 with a long body of several lines", FaultAction::status(409, longErrorBody), 9,
          "HTTP_409 " + longErrorBody, 506,
          "invalid parameters: '/community/*/directory - HTTP_409 " + longErrorBody + "'\n" },
        { "404 with no body", FaultAction::status(404), 9, "HTTP_404 ", 506,
          "invalid parameters: '/community/*/directory - HTTP_404 '\n" },
        { "204", FaultAction::status(204), 9, "HTTP_204 ", 506, "invalid parameters: " },
        { "redirect", FaultAction::redirect("/portal/elsewhere"), 9, "...", 506, "invalid parameters: " },
        { "200 empty", FaultAction::empty(200), 30, "", 508, "no server response: '/community/*/directory - '\n" },
        { "202 empty", FaultAction::empty(202), 30, "", 508, "no server response: " },
        { "truncated", FaultAction::truncate(10), 3, "... [CURL code 18]", 504, "communication failure: " },
        { "reset", FaultAction::reset(), 3, "... [CURL code 18]", 504, "communication failure: " },
        { "oversize", FaultAction::oversize(replyLimit + 1), 3, "...]", 504, "communication failure: " },
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        portal->clearRequests();
        // Clearing the log per case lets the final count of two show that neither call retried and
        // that the redirect was not followed.
        faultDirectory(testCase.action, 2);
        std::string reply;
        EXPECT_EQ(testCase.result, comms->request(directoryPath, {}, reply));
        const std::string message = comms->getLastMessage();
        // A message starting with "..." is matched by its tail: "... [CURL code 18]" checks only
        // that the message ends with " [CURL code 18]".
        if (testCase.message.rfind("...", 0) == 0)
        {
            EXPECT_TRUE(endsWith(message, testCase.message.substr(3))) << message;
        }
        else
        {
            EXPECT_EQ(testCase.message, message);
        }
        try
        {
            // This is the second request the two-time fault fails, so it must throw.
            CommsManager::requestOrThrow(directoryPath, comms, {});
            ADD_FAILURE() << "no failure";
        }
        catch (const kvdoc::keCommunicationError& failure)
        {
            EXPECT_EQ(testCase.code, failure.getCode());
            // For code 506 the prefix is "kvdoc::keCommunicationError[506]: "; rfind at 0
            // returning 0 means what() starts with prefix and format together.
            const std::string prefix = "kvdoc::keCommunicationError[" + std::to_string(testCase.code) + "]: ";
            EXPECT_EQ(0u, std::string(failure.what()).rfind(prefix + testCase.format, 0)) << failure.what();
        }
        // Nothing is retried or followed: one request each.
        EXPECT_EQ(2u, portal->requests().size());
    }

    // Without a fault the directory text arrives.
    const std::string text = CommsManager::requestOrThrow(directoryPath, comms, {});
    // The faults of every case were used up, so this request is answered; a success leaves
    // getLastMessage empty.
    EXPECT_EQ(0u, text.rfind("# Kavro directory", 0)) << text;
    EXPECT_EQ("", comms->getLastMessage());
}

TEST_F(CommsPortalEmulatorTest, BinaryReplyOfThreeHundredThousandBytesArrivesWhole)
{
    // A single-use fault answers the directory request with 300000 arbitrary bytes, under
    // replyLimit.
    faultDirectory(FaultAction::garbage(300000));
    std::string reply;
    ASSERT_EQ(CommsManager::successWithReply, comms->request(directoryPath, {}, reply));
    EXPECT_EQ(300000u, reply.size());
    const auto log = portal->requests();
    ASSERT_EQ(1u, log.size());
    // The portal's own count of bytes sent matches what arrived, so nothing was cut or added on
    // the way.
    EXPECT_EQ(300000u, log[0].replySize);
}

TEST_F(CommsPortalEmulatorTest, PutCarriesTheBodyAndGetNone)
{
    std::string reply;
    comms->request(directoryPath, {}, reply);
    // Built with an explicit length of 9 so the NUL byte stays in the body rather than ending the
    // string.
    const std::string body("CSR\0bytes", 9);
    comms->request("/CA/CSR/kavro/1", body, reply);

    const auto log = portal->requests();
    // The test expects an empty body to go as a GET and a non-empty one as a PUT carrying every
    // byte, with a Content-Length and no Content-Type.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("GET", log[0].method);
    EXPECT_EQ(0u, log[0].bodySize);
    EXPECT_EQ("/portal/community/*/directory", log[0].target);
    EXPECT_EQ("PUT", log[1].method);
    EXPECT_EQ(body, log[1].body);
    EXPECT_EQ("9", log[1].header("Content-Length"));
    EXPECT_EQ("", log[1].header("Content-Type"));
}

TEST_F(CommsPortalEmulatorTest, RefusedConnectionsAreNoConnection)
{
    {
        comms.reset();
        // A manager pointed at a port nothing listens on, built without a reply limit.
        auto closed = std::make_shared<CommsManager>(
            "kavro002", "http://127.0.0.1:" + std::to_string(PortalEmulator::closedPort()) + "/portal");
        std::string reply;
        EXPECT_EQ(CommsManager::noConnection, closed->request(directoryPath, {}, reply));
        EXPECT_TRUE(endsWith(closed->getLastMessage(), " [CURL code 7]")) << closed->getLastMessage();
    }
    comms = std::make_shared<CommsManager>("kavro002", portal->baseUrl());
    // The shared emulator stops accepting connections; resumeListening below restores it for the
    // rest of the suite, and the last request shows it is back.
    portal->stopListening();
    std::string reply;
    EXPECT_EQ(CommsManager::noConnection, comms->request(directoryPath, {}, reply));
    portal->resumeListening();
    EXPECT_EQ(CommsManager::successWithReply, comms->request(directoryPath, {}, reply));
}

// A proxy that the environment names never carries a request to a plain-HTTP portal: the portal gets each
// one, the listener named as the proxy none. An https portal keeps the proxy: the listener is asked for a tunnel.
TEST_F(CommsPortalEmulatorTest, APlainHttpPortalIsReachedDirectlyWhateverProxyTheEnvironmentNames)
{
    // The listener answers every request with 502, so a directory request that went through it
    // could not succeed.
    tarniltest::CommsScriptedServer listener;
    listener.setHandler([](const tarniltest::CommsRecordedRequest&)
                        { return tarniltest::CommsScriptedReply::make(502, "no tunnel"); });
    const std::string proxy = "http://127.0.0.1:" + std::to_string(listener.port());
    // Lower-case http_proxy, both spellings of ALL_PROXY, and several names set at once.
    const std::vector<std::vector<std::string>> namings = {
        { "http_proxy" }, { "ALL_PROXY" }, { "all_proxy" }, { "http_proxy", "ALL_PROXY", "HTTPS_PROXY" }
    };
    for (const auto& variables : namings)
    {
        SCOPED_TRACE(variables.front() + (variables.size() > 1 ? " and others" : ""));
        // Scoped per naming so each pass starts from the environment as the test found it;
        // NO_PROXY and no_proxy are cleared so no exception list could be why the proxy is
        // skipped.
        EnvironmentScope environment;
        for (const char* exception : { "NO_PROXY", "no_proxy" })
            environment.set(exception, nullptr);
        for (const auto& variable : variables)
            environment.set(variable, proxy.c_str());
        portal->clearRequests();

        std::string reply;
        EXPECT_EQ(CommsManager::successWithReply, comms->request(directoryPath, {}, reply)) << comms->getLastMessage();
        EXPECT_EQ(0u, reply.rfind("# Kavro directory", 0)) << reply.substr(0, 200);
        // The PUT only has to reach the portal; its result is not checked.
        comms->request("/CA/CSR/kavro/1", "not a request", reply);
        const auto log = portal->requests();
        ASSERT_EQ(2u, log.size());
        EXPECT_EQ("GET", log[0].method);
        EXPECT_EQ("PUT", log[1].method);
        // gtest evaluates the streamed text only when the check fails, and then the list is
        // non-empty, so front() has an element to read.
        EXPECT_TRUE(listener.requests().empty()) << listener.requests().front().target;
    }

    comms.reset();
    auto tunnelled =
        std::make_shared<CommsManager>("kavro002", "HTTPS://127.0.0.1:" + std::to_string(portal->port()) + "/portal");
    EnvironmentScope environment;
    for (const char* exception : { "NO_PROXY", "no_proxy" })
        environment.set(exception, nullptr);
    environment.set("https_proxy", proxy.c_str());
    portal->clearRequests();
    std::string reply;
    // The listener refuses the tunnel with 502, so the request cannot succeed.
    EXPECT_NE(CommsManager::successWithReply, tunnelled->request(directoryPath, {}, reply));
    const auto asked = listener.requests();
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("CONNECT", asked[0].method);
    // The CONNECT target is host and port, with no path.
    EXPECT_EQ("127.0.0.1:" + std::to_string(portal->port()), asked[0].target);
    EXPECT_TRUE(portal->requests().empty()) << "the tunnel was refused: nothing reached the portal";
}

TEST_F(CommsPortalEmulatorTest, StopScopeEndsAHeldRequest)
{
    // The emulator keeps the single directory request open without answering.
    faultDirectory(FaultAction::hold());
    std::atomic<bool> stop { false };
    auto held = std::async(std::launch::async,
                           [this, &stop]
                           {
                               // The stop scope is built on the worker thread that makes the
                               // request; its predicate reads the flag the main thread sets.
                               kvcomm::RequestStopScope scope([&stop] { return stop.load(); });
                               std::string reply;
                               return comms->request(directoryPath, {}, reply);
                           });
    // Waiting until the portal has logged the request makes the stop end a request in flight
    // rather than one not yet sent.
    ASSERT_TRUE(portal->waitForRequest([](const kvportal::RequestRecord& record)
                                       { return record.route == Route::Directory; },
                                       std::chrono::seconds(10)));
    stop = true;
    ASSERT_EQ(std::future_status::ready, held.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(CommsManager::otherFailure, held.get());
    EXPECT_EQ("request stopped [CURL code 42]", comms->getLastMessage());
    // Lets the emulator let go of the request it was holding, so the shared portal is not left
    // holding it for later tests.
    portal->releaseHeld();
}

#endif

} // namespace
