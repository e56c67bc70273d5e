// How the portal answered, as the comms manager records it beside its result
// class: the portal's own refusal (a 4xx) is told from a portal that could not
// answer (a 5xx, a gateway status, a reset, no portal), while the result class
// and the thrown code stay what they were for every status outside 200-202.
#if __has_include("tools/portal/PortalEmulator.h")

#include "services/comms/ReplyStatusWatch.h"
#include "model/base/keException.h"
#include "services/comms/CommsManager.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace
{
// Faults below are set on Route::StoreSummary, so the rows pass only if the emulator routes this
// path there.
const std::string summaryPathOfReplyWatchTest = "/account/owner/8.0.0.0.2/store/1/tarnil/*.*";

// Unlike the other suite, each test builds, loads and starts its own emulator and stops it
// afterwards, so no fault or record carries over between tests.
class ReplyStatusWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvportal::installDocumentModel();
        kvportal::EmulatorOptions options;
        options.port = 0;
        portal = std::make_unique<kvportal::PortalEmulator>(options);
        portal->loadWorld(world);
        portal->start();
    }

    void TearDown() override { portal->stop(); }

    kvportal::World world = kvportal::World::generate(kvportal::smallWorld());
    std::unique_ptr<kvportal::PortalEmulator> portal;
};

// Only 404 and 409 count as refused: 408 and 429 are also 4xx yet are expected to be not refused,
// like the 5xx and gateway rows. Every non-200 status throws 506; the reset after the work throws
// 504 and leaves status 0.
TEST_F(ReplyStatusWatchTest, ARefusalIsToldFromAPortalThatCouldNotAnswer)
{
    const struct
    {
        const char* name;
        std::optional<kvportal::FaultAction> action;
        kvportal::FaultPhase phase;
        int status;
        bool refused;
        int thrownCode;
    } rows[] = {
        { "answered", std::nullopt, kvportal::FaultPhase::before, 200, false, 0 },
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
    kvcomm::CommsManager comms("kavro002", portal->baseUrl());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Faults are cleared per row, so the answered row, which adds none, meets a plain portal.
        portal->clearFaults();
        if (row.action.has_value())
        {
            kvportal::FaultRule rule;
            rule.route = kvportal::Route::StoreSummary;
            rule.times = -1;
            rule.phase = row.phase;
            rule.action = *row.action;
            portal->addFault(rule);
        }
        // A watch built per row before its request: asked() stays false until a request is made
        // while the watch lives.
        kvcomm::ReplyStatusWatch watch;
        EXPECT_FALSE(watch.asked());
        int thrownCode = 0;
        try
        {
            // comms lives on the stack, so the shared_ptr gets a deleter that does nothing;
            // otherwise it would delete an object it does not own.
            kvcomm::CommsManager::requestOrThrow(
                summaryPathOfReplyWatchTest,
                std::shared_ptr<kvcomm::CommsManager>(&comms, [](kvcomm::CommsManager*) {}), {});
        }
        catch (const kvdoc::keCommunicationError& failure)
        {
            thrownCode = failure.getCode();
        }
        // Stays 0 for the answered row, since nothing is thrown.
        EXPECT_EQ(thrownCode, row.thrownCode) << "the thrown code stays the comms manager's";
        EXPECT_TRUE(watch.asked());
        EXPECT_EQ(watch.status(), row.status);
        EXPECT_EQ(watch.refused(), row.refused);
        EXPECT_EQ(watch.answered(), row.status == 200);
    }
}

// While a watch nested inside another lives, it takes the records; the outer watch keeps what it
// held before and resumes once the inner one ends.
TEST_F(ReplyStatusWatchTest, TheLatestRequestOfTheInnermostWatchCounts)
{
    std::string reply;
    kvcomm::ReplyStatusWatch watch;
    {
        kvcomm::CommsManager comms("kavro002", portal->baseUrl());
        // No request is made for a path the comms manager refuses: nothing is recorded.
        EXPECT_EQ(comms.request("/", {}, reply), kvcomm::CommsManager::invalidParameters);
        EXPECT_FALSE(watch.asked());
        kvportal::FaultRule rule;
        rule.route = kvportal::Route::StoreSummary;
        rule.times = 1;
        rule.action = kvportal::FaultAction::status(503, "busy");
        portal->addFault(rule);
        // The single 503 fault fails this request; the next one, inside the inner watch, is
        // answered with 200.
        EXPECT_EQ(comms.request(summaryPathOfReplyWatchTest, {}, reply), kvcomm::CommsManager::invalidParameters);
        EXPECT_EQ(watch.status(), 503);
        {
            kvcomm::ReplyStatusWatch inner;
            EXPECT_EQ(comms.request(summaryPathOfReplyWatchTest, {}, reply), kvcomm::CommsManager::successWithReply);
            EXPECT_EQ(inner.status(), 200);
        }
        // The outer watch still holds 503 from before the inner scope, not the inner scope's 200.
        EXPECT_EQ(watch.status(), 503) << "the inner watch took the record";
    }

    // No portal at all: asked, and no status.
    kvcomm::CommsManager nowhere(
        "kavro002", "http://127.0.0.1:" + std::to_string(kvportal::PortalEmulator::closedPort()) + "/portal");
    // The watch outlives the first manager and still records this one's request: asked, with
    // status 0 because no portal answered.
    EXPECT_EQ(nowhere.request(summaryPathOfReplyWatchTest, {}, reply), kvcomm::CommsManager::noConnection);
    EXPECT_TRUE(watch.asked());
    EXPECT_EQ(watch.status(), 0);
    EXPECT_FALSE(watch.refused());
}
} // namespace

#endif
