// The request log: what tests read back about each request and its reply.

#include "PortalTestSupport.h"

#include <gtest/gtest.h>

using namespace portaltest;
using kvportal::RequestRecord;
using kvportal::Route;

namespace
{
// Raises the body limit to 32 MiB (32 << 20 = 33554432 bytes), which the last test sends one byte
// past.
class RequestLogTest : public PortalTest
{
protected:
    kvportal::EmulatorOptions emulatorOptions() const override
    {
        kvportal::EmulatorOptions options;
        options.maxBodyBytes = std::size_t(32) << 20;
        return options;
    }
};

TEST_F(RequestLogTest, RecordsMethodTargetPathRouteHeadersBodyAndReply)
{
    const HttpReply listing = put(ownerPath("bob") + "/store/0/list", placeholderBody);
    const HttpReply summary = get(ownerPath("bob") + "/store/1/tarnil/%2A.%2A");
    // The log must hold exactly these two requests, in the order sent, with consecutive sequence
    // numbers.
    const std::vector<RequestRecord> log = emulator->requests();
    ASSERT_EQ(log.size(), 2u);

    const RequestRecord& put = log[0];
    EXPECT_EQ(put.sequence + 1, log[1].sequence);
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.route, Route::StoreList);
    EXPECT_EQ(put.store, 0);
    // Bob's owner id as the route parsed it from ownerPath.
    EXPECT_EQ(put.account, "8.0.0.0.2");
    // The headers recorded for the PUT carrying the 65-byte placeholder body.
    EXPECT_EQ(put.header("expect"), "100-continue");
    EXPECT_EQ(put.header("Content-Length"), "65");
    EXPECT_EQ(put.body, placeholderBody);
    EXPECT_EQ(put.bodySize, 65u);
    EXPECT_TRUE(put.completed);
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(put.replySize, listing.body.size());
    EXPECT_TRUE(put.fault.empty());

    const RequestRecord& get = log[1];
    EXPECT_EQ(get.method, "GET");
    // target keeps the raw percent-encoded form, while path is decoded, so %2A.%2A becomes *.*.
    // name is the decoded last segment.
    EXPECT_EQ(get.target, "/portal/account/owner/8.0.0.0.2/store/1/tarnil/%2A.%2A");
    EXPECT_EQ(get.path, "/portal/account/owner/8.0.0.0.2/store/1/tarnil/*.*");
    EXPECT_EQ(get.route, Route::StoreSummary);
    EXPECT_EQ(get.name, "*.*");
    EXPECT_EQ(get.bodySize, 0u);
    EXPECT_TRUE(get.header("Expect").empty());
    EXPECT_EQ(get.replySize, summary.body.size());

    emulator->clearRequests();
    EXPECT_TRUE(emulator->requests().empty());
}

TEST_F(RequestLogTest, WaitingForARequestEndsWhenItComesOrAtTheTimeout)
{
    // With nothing sent, waitForRequest must come back empty once the 50 ms run out.
    const auto none =
        emulator->waitForRequest([](const RequestRecord&) { return true; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(none);
    get("/community/*/directory");
    // Records enter when the request arrives; the reply completes them once it went out.
    const auto found = emulator->waitForRequest([](const RequestRecord& record)
                                                { return record.route == Route::Directory && record.completed; },
                                                std::chrono::seconds(5));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200);
}

TEST_F(RequestLogTest, LongBodiesAreCutAndBodiesOverTheLimitRefused)
{
    // A body 10 bytes over the record limit: bodySize keeps the size as sent, but body keeps only
    // bodyLimit bytes.
    const std::string big(RequestRecord::bodyLimit + 10, 'x');
    const HttpReply refused = put(uidPath("alice") + "/tarnil/psid/X", big);
    EXPECT_EQ(refused.status, 400);
    const std::vector<RequestRecord> log = emulator->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].bodySize, big.size());
    EXPECT_TRUE(log[0].bodyTruncated);
    EXPECT_EQ(log[0].body.size(), RequestRecord::bodyLimit);

    // 33554433 bytes, one over the fixture's limit, so the portal answers 413.
    const HttpReply tooLarge = put(uidPath("alice") + "/tarnil/psid/X", std::string((std::size_t(32) << 20) + 1, 'y'));
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.body, "body larger than the limit");
    // The test waits for a record with status 413 and then checks it was logged under the transmit
    // route.
    const auto logged = emulator->waitForRequest([](const RequestRecord& record) { return record.status == 413; },
                                                 std::chrono::seconds(5));
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->route, Route::Transmit);
}

} // namespace
