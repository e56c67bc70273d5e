// Whether a request's body left whole, as the comms manager records it for a
// stopped or failed request: the portal emulator holds a request it read
// whole, refuses one before its body, or is not there at all.
#if __has_include("tools/portal/PortalEmulator.h")

#include "services/comms/SentBodyWatch.h"
#include "services/comms/CommsManager.h"
#include "services/comms/RequestStopScope.h"
#include "tests/support/StartedEmulator.h"
#include "tools/portal/DocumentModel.h"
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
// Large enough to go out in many pieces: "whole" must mean the last one too.
const std::string bodyOfWatchTest(300000, 'k');
const std::string listPathOfWatchTest = "/account/owner/8.0.0.0.2/store/1/list";

class SentBodyWatchTest : public ::testing::Test
{
protected:
    void SetUp() override { portal = tarniltest::startedEmulator(world); }

    void TearDown() override
    {
        portal->releaseHeld();
        portal->stop();
    }

    /** Sends the body to the address's list route under a watch, stopped once the emulator holds it. */
    bool sentWhole(const std::string& base, bool stopOnceHeld)
    {
        kvcomm::CommsManager comms("kavro002", base);
        std::atomic<bool> stop { false };
        auto sending = std::async(std::launch::async,
                                  [&]
                                  {
                                      kvcomm::RequestStopScope scope([&stop] { return stop.load(); });
                                      kvcomm::SentBodyWatch watch;
                                      std::string reply;
                                      comms.request(listPathOfWatchTest, bodyOfWatchTest, reply);
                                      return watch.leftWhole();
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

    void faultList(const kvportal::FaultAction& action)
    {
        kvportal::FaultRule rule;
        rule.route = kvportal::Route::StoreList;
        rule.times = -1;
        rule.action = action;
        portal->addFault(rule);
    }

    kvportal::World world = kvportal::World::generate(kvportal::smallWorld());
    std::unique_ptr<kvportal::PortalEmulator> portal;
};

TEST_F(SentBodyWatchTest, OnlyABodyThatLeftWholeCountsAsSent)
{
    // A request held after the portal read its body, then stopped, left whole.
    faultList(kvportal::FaultAction::hold());
    EXPECT_TRUE(sentWhole(portal->baseUrl(), true));
    portal->clearFaults();
    portal->releaseHeld();

    // Answered before the body (to "Expect: 100-continue"): nothing of it left.
    faultList(kvportal::FaultAction::rejectBeforeBody(503, "maintenance"));
    EXPECT_FALSE(sentWhole(portal->baseUrl(), false));
    portal->clearFaults();

    // Connection refused.
    EXPECT_FALSE(
        sentWhole("http://127.0.0.1:" + std::to_string(kvportal::PortalEmulator::closedPort()) + "/portal", false));

    // An answered request did send it all.
    EXPECT_TRUE(sentWhole(portal->baseUrl(), false));
}

TEST_F(SentBodyWatchTest, TheLatestRequestOfTheThreadCounts)
{
    kvcomm::CommsManager comms("kavro002", portal->baseUrl());
    kvcomm::SentBodyWatch watch;
    std::string reply;
    comms.request(listPathOfWatchTest, bodyOfWatchTest, reply);
    ASSERT_TRUE(watch.leftWhole());
    faultList(kvportal::FaultAction::rejectBeforeBody(503, "maintenance"));
    comms.request(listPathOfWatchTest, bodyOfWatchTest, reply);
    EXPECT_FALSE(watch.leftWhole());
    {
        // An inner watch takes the record while it lives.
        kvcomm::SentBodyWatch inner;
        portal->clearFaults();
        comms.request(listPathOfWatchTest, bodyOfWatchTest, reply);
        EXPECT_TRUE(inner.leftWhole());
    }
    EXPECT_FALSE(watch.leftWhole());
}
} // namespace

#endif
