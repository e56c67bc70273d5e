// How a failed request went, as the comms manager's failure carries it beside its code: the portal's own refusal
// (a 4xx) is told from a portal that could not answer (a 5xx, a gateway status, a reset, no portal), and a body
// that left whole from one that never reached the portal; the code thrown stays the comms manager's.
#if __has_include("tools/portal/PortalEmulator.h")

#include "services/comms/RequestFailure.h"
#include "model/base/keException.h"
#include "services/comms/CommsManager.h"
#include "services/comms/RequestStopScope.h"
#include "tests/support/StartedEmulator.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace
{
const std::string summaryPathOfFailureTest = "/account/owner/8.0.0.0.2/store/1/tarnil/*.*";
const std::string listPathOfFailureTest = "/account/owner/8.0.0.0.2/store/1/list";
// Large enough to go out in many pieces: "whole" must mean the last one too.
const std::string bodyOfFailureTest(300000, 'k');

class RequestFailureTest : public ::testing::Test
{
protected:
    void SetUp() override { portal = tarniltest::startedEmulator(world); }

    void TearDown() override
    {
        portal->releaseHeld();
        portal->stop();
    }

    void fault(kvportal::Route route, const kvportal::FaultAction& action,
               kvportal::FaultPhase phase = kvportal::FaultPhase::before)
    {
        kvportal::FaultRule rule;
        rule.route = route;
        rule.times = -1;
        rule.phase = phase;
        rule.action = action;
        portal->addFault(rule);
    }

    /** The failure of one request, or none when it succeeded; optionally stopped once the emulator holds it. */
    static std::optional<kvcomm::RequestFailure> failureOf(kvcomm::CommsManager& comms, const std::string& path,
                                                           const std::string& body,
                                                           const std::function<bool()>& stop = {})
    {
        kvcomm::RequestStopScope scope(stop ? stop : [] { return false; });
        try
        {
            kvcomm::CommsManager::requestOrThrow(
                path, std::shared_ptr<kvcomm::CommsManager>(&comms, [](kvcomm::CommsManager*) {}), body);
            return std::nullopt;
        }
        catch (const kvcomm::RequestFailure& failure)
        {
            return failure;
        }
    }

    /** Whether the body left whole: a request that succeeded sent all of it. */
    bool sentWhole(const std::string& base, bool stopOnceHeld)
    {
        kvcomm::CommsManager comms("kavro002", base);
        std::atomic<bool> stop { false };
        auto sending = std::async(std::launch::async,
                                  [&]
                                  {
                                      const auto failure = failureOf(comms, listPathOfFailureTest, bodyOfFailureTest,
                                                                     [&stop] { return stop.load(); });
                                      return !failure.has_value() || failure->bodyLeftWhole();
                                  });
        if (stopOnceHeld)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (portal->heldCount() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(portal->heldCount(), 1) << "the emulator never held the request";
            stop = true;
        }
        EXPECT_EQ(sending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return sending.get();
    }

    kvportal::World world = kvportal::World::generate(kvportal::smallWorld());
    std::unique_ptr<kvportal::PortalEmulator> portal;
};

TEST_F(RequestFailureTest, ARefusalIsToldFromAPortalThatCouldNotAnswer)
{
    const struct
    {
        const char* name;
        kvportal::FaultAction action;
        kvportal::FaultPhase phase;
        int status;
        bool refused;
        int thrownCode;
    } rows[] = {
        { "not found", kvportal::FaultAction::status(404, "no document"), kvportal::FaultPhase::before, 404, true,
          506 },
        { "conflict", kvportal::FaultAction::status(409, "signed already"), kvportal::FaultPhase::before, 409, true,
          506 },
        { "busy", kvportal::FaultAction::status(503, "busy"), kvportal::FaultPhase::before, 503, false, 506 },
        { "bad gateway", kvportal::FaultAction::status(502, ""), kvportal::FaultPhase::before, 502, false, 506 },
        { "gateway time-out", kvportal::FaultAction::status(504, "upstream"), kvportal::FaultPhase::before, 504, false,
          506 },
        { "internal failure", kvportal::FaultAction::status(500, "disk"), kvportal::FaultPhase::before, 500, false,
          506 },
        { "request time-out", kvportal::FaultAction::status(408, "slow"), kvportal::FaultPhase::before, 408, false,
          506 },
        { "too many", kvportal::FaultAction::status(429, "later"), kvportal::FaultPhase::before, 429, false, 506 },
        { "redirected", kvportal::FaultAction::redirect("http://127.0.0.1:1/elsewhere"), kvportal::FaultPhase::before,
          302, false, 506 },
        // The portal did the work and the reply was lost: no status counts.
        { "reset after", kvportal::FaultAction::reset(), kvportal::FaultPhase::after, 0, false, 504 },
    };
    {
        kvcomm::CommsManager comms("kavro002", portal->baseUrl());
        EXPECT_FALSE(failureOf(comms, summaryPathOfFailureTest, {}).has_value()) << "the portal answers";
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.name);
            portal->clearFaults();
            fault(kvportal::Route::StoreSummary, row.action, row.phase);
            const auto failure = failureOf(comms, summaryPathOfFailureTest, {});
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->getCode(), row.thrownCode) << "the thrown code stays the comms manager's";
            EXPECT_TRUE(failure->requestMade());
            EXPECT_EQ(failure->httpStatus(), row.status);
            EXPECT_EQ(failure->refused(), row.refused);
        }
        // A path refused unsent: nothing went out.
        const auto unsent = failureOf(comms, "/account/owner/8.0.0.0.2/store/1/tarnil/A B", bodyOfFailureTest);
        ASSERT_TRUE(unsent.has_value());
        EXPECT_EQ(unsent->getCode(), 506);
        EXPECT_FALSE(unsent->requestMade());
        EXPECT_FALSE(unsent->bodyLeftWhole());
    }

    // No portal at all: asked, and no status.
    kvcomm::CommsManager nowhere(
        "kavro002", "http://127.0.0.1:" + std::to_string(kvportal::PortalEmulator::closedPort()) + "/portal");
    const auto unreached = failureOf(nowhere, summaryPathOfFailureTest, {});
    ASSERT_TRUE(unreached.has_value());
    EXPECT_EQ(unreached->getCode(), 502);
    EXPECT_TRUE(unreached->requestMade());
    EXPECT_EQ(unreached->httpStatus(), 0);
    EXPECT_FALSE(unreached->refused());
}

TEST_F(RequestFailureTest, OnlyABodyThatLeftWholeCountsAsSent)
{
    // A request held after the portal read its body, then stopped, left whole.
    fault(kvportal::Route::StoreList, kvportal::FaultAction::hold());
    EXPECT_TRUE(sentWhole(portal->baseUrl(), true));
    portal->clearFaults();
    portal->releaseHeld();

    // Answered before the body (to "Expect: 100-continue"): nothing of it left.
    fault(kvportal::Route::StoreList, kvportal::FaultAction::rejectBeforeBody(503, "maintenance"));
    EXPECT_FALSE(sentWhole(portal->baseUrl(), false));
    portal->clearFaults();

    // Connection refused.
    EXPECT_FALSE(
        sentWhole("http://127.0.0.1:" + std::to_string(kvportal::PortalEmulator::closedPort()) + "/portal", false));

    // An answered request did send it all.
    EXPECT_TRUE(sentWhole(portal->baseUrl(), false));

    // A reply the caller cannot take came after the whole body.
    const auto ofReply =
        kvcomm::RequestFailure::ofReply(kvdoc::keCommunicationError(508, "bad server response: '%s'", "x"));
    EXPECT_TRUE(kvcomm::bodyLeftWhole(ofReply));
    EXPECT_FALSE(ofReply.refused());
    EXPECT_EQ(ofReply.getCode(), 508);
}
} // namespace

#endif
