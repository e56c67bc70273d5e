/*
 * Drives CommsManager against a scripted local HTTP server. Each test installs a handler that
 * returns one CommsScriptedReply, then calls either request, which returns a result class, fills
 * the reply string and sets a last message, or the static requestOrThrow, which returns the reply
 * or throws keCommunicationError carrying a code and a what() text. The server's recorded requests
 * show what actually went out. Only one CommsManager may live at a time, so the fixture holds
 * exactly one, and the tests that need another base address use plain TEST with no fixture manager
 * alive.
 */
#include "services/comms/CommsManager.h"
#include "model/base/keException.h"
#include "services/comms/RequestStopBell.h"
#include "services/comms/RequestStopScope.h"
#include "support/CommsScriptedServer.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

using kvcomm::CommsManager;
using tarniltest::CommsRecordedRequest;
using tarniltest::CommsScriptedReply;
using tarniltest::CommsScriptedServer;

namespace
{
using Kind = CommsScriptedReply::Kind;

// Starts from make so status and body are set as for an ordinary reply, then swaps the delivery
// kind (truncated, reset, held, streamed and so on) without touching them.
CommsScriptedReply replyOf(Kind kind, int status, std::string body = {})
{
    CommsScriptedReply reply = CommsScriptedReply::make(status, std::move(body));
    reply.kind = kind;
    return reply;
}

/** The exception requestOrThrow raises, or a default one when it returned. */
kvdoc::keException thrownBy(const std::string& path, const std::shared_ptr<CommsManager>& comms,
                            const std::string& body = {})
{
    // Only keCommunicationError is caught; any other exception escapes and fails the test. The
    // caught failure is returned as the keException that the callers read code and what() from.
    try
    {
        CommsManager::requestOrThrow(path, comms, body);
    }
    catch (const kvdoc::keCommunicationError& failure)
    {
        return failure;
    }
    // Reached only when nothing was thrown: the test is marked failed, and a default exception
    // comes back so the caller's checks still run.
    ADD_FAILURE() << "requestOrThrow returned for " << path;
    return kvdoc::keException();
}

using tarniltest::endsWith;

class CommsManagerTest : public ::testing::Test
{
protected:
    // Declared before comms, so it is constructed first and its base address exists when comms is
    // initialised from it.
    CommsScriptedServer server;
    std::shared_ptr<CommsManager> comms = std::make_shared<CommsManager>("kavro002", server.baseAddress());

    void answerWith(const CommsScriptedReply& reply)
    {
        // The reply is captured by value, so the handler stays valid after the argument is gone.
        server.setHandler([reply](const CommsRecordedRequest&) { return reply; });
    }
};

TEST_F(CommsManagerTest, SortsEveryOutcomeIntoItsResultClassAndError)
{
    CommsScriptedReply longTruncation = replyOf(Kind::truncated, 200, "0123456789");
    // The headers promise 100 bytes but only 10 are sent, so the transfer ends short and the
    // message ends with CURL code 18.
    longTruncation.declaredLength = 100;
    CommsScriptedReply redirect = replyOf(Kind::complete, 302, "moved");
    // Even with a Location header the 302 comes back as an error status, with result 9 and code
    // 506, which shows that redirects are not followed.
    redirect.extraHeaders = "Location: /portal/elsewhere\r\n";
    // "HTTP_503 " and 4086 letters fill 4095 of the 4096 bytes kept: the two bytes of the 'é' do not fit.
    const std::string longBody = std::string(4086, 'a') + "\xC3\xA9" + std::string(300, 'b');

    // result is request's return value; reply8 is the reply expected when result is 30 or more, or
    // requestOrThrow's return when code is 0; code 0 means requestOrThrow must return instead of
    // throwing; an empty what means only the "'path - " part is checked.
    struct Case
    {
        const char* name;
        CommsScriptedReply reply;
        int result;
        std::string reply8;
        std::string message; // exact, or the tail after "..." when it starts with "..."
        // (a reset is a receive failure or a partial transfer, as the kernel delivers it)
        int code;
        std::string what;
    };
    const std::string path = "/account/owner/8.0.0.0.2/store/0/list";
    // Results read from the table: 31 for a 2xx with a body, 30 for an empty 200 or 202, 9 for any
    // other status including 204, 3 for a broken transfer and 0 for a close without reply. A
    // status message is "HTTP_", the status, a space, then the body, as in "HTTP_404 not found".
    const Case cases[] = {
        { "200 with a body", replyOf(Kind::complete, 200, "hello"), 31, "hello", "", 0, "" },
        { "201 with a body", replyOf(Kind::complete, 201, "x"), 31, "x", "", 0, "" },
        { "202 empty", replyOf(Kind::complete, 202), 30, "", "", 508,
          "kvdoc::keCommunicationError[508]: no server response: '" + path + " - '\n" },
        { "200 empty", replyOf(Kind::complete, 200), 30, "", "", 508,
          "kvdoc::keCommunicationError[508]: no server response: '" + path + " - '\n" },
        { "204", replyOf(Kind::complete, 204), 9, "", "HTTP_204 ", 506,
          "kvdoc::keCommunicationError[506]: invalid parameters: '" + path + " - HTTP_204 '\n" },
        { "404 with nine bytes", replyOf(Kind::complete, 404, "not found"), 9, "", "HTTP_404 not found", 506,
          "kvdoc::keCommunicationError[506]: invalid parameters: '" + path + " - HTTP_404 not found'\n" },
        { "redirect not followed", redirect, 9, "", "HTTP_302 moved", 506,
          "kvdoc::keCommunicationError[506]: invalid parameters: '" + path + " - HTTP_302 moved'\n" },
        // The error body is kept whole, every byte as it came; whoever shows it may shorten it.
        { "500 with line breaks and control characters", replyOf(Kind::complete, 500, "boom\r\nnext\x01\x1b[31m line"),
          9, "", "HTTP_500 boom\r\nnext\x01\x1b[31m line", 506,
          "kvdoc::keCommunicationError[506]: invalid parameters: '" + path +
              " - HTTP_500 boom\r\nnext\x01\x1b[31m line'\n" },
        // A long one is kept as its head, cut before a character that does not fit; the failure names it whole.
        { "503 with a long body", replyOf(Kind::complete, 503, longBody), 9, "", "HTTP_503 " + std::string(4086, 'a'),
          506, "kvdoc::keCommunicationError[506]: invalid parameters: '" + path + " - HTTP_503 " + longBody + "'\n" },
        { "truncated body", longTruncation, 3, "", "... [CURL code 18]", 504, "" },
        { "reset after the headers", replyOf(Kind::resetAfterHeaders, 200, std::string(50, 'r')), 3, "", "...]", 504,
          "" },
        { "closed without a reply", replyOf(Kind::closeWithoutReply, 200), 0, "", "... [CURL code 52]", 504, "" },
    };

    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        answerWith(testCase.reply);
        server.clearRequests();
        // Seeded with "stale" so the cases with result 30 show that the reply is overwritten, even
        // by an empty one.
        std::string reply = "stale";
        EXPECT_EQ(testCase.result, comms->request(path, {}, reply));
        const std::string message = comms->getLastMessage();
        // rfind at position 0 is a prefix test: a leading "..." marks the message as a tail to
        // match, since curl's own wording comes first.
        if (testCase.message.rfind("...", 0) == 0)
        {
            EXPECT_TRUE(endsWith(message, testCase.message.substr(3))) << message;
        }
        else
        {
            EXPECT_EQ(testCase.message, message);
        }
        // Only results of 30 or more are checked for a reply; for the others the reply content is
        // not asserted.
        if (testCase.result >= 30)
        {
            EXPECT_EQ(testCase.reply8, reply);
        }
        // clearRequests before each case makes this count per case, so exactly one request went
        // out and there was no retry.
        EXPECT_EQ(1u, server.requests().size());

        if (testCase.code == 0)
        {
            // This second call sends a fresh request to the same handler; it comes after the count
            // check, so it does not affect it.
            EXPECT_EQ(testCase.reply8, CommsManager::requestOrThrow(path, comms, {}));
            continue;
        }
        // The code and text come from a new request, not from the one above, so each outcome must
        // be the same when repeated.
        const kvdoc::keException failure = thrownBy(path, comms);
        EXPECT_EQ(testCase.code, failure.getCode());
        if (!testCase.what.empty())
        {
            EXPECT_EQ(testCase.what, std::string(failure.what()));
        }
        else
        {
            // When the text depends on the transport's wording, only the quoted path and separator
            // are checked.
            EXPECT_NE(std::string::npos, std::string(failure.what()).find("'" + path + " - ")) << failure.what();
        }
    }
}

TEST_F(CommsManagerTest, FailureFormatsNameTheFailure)
{
    // A close without a reply maps to 504 "communication failure", and curl's message is carried
    // inside the quotes.
    answerWith(replyOf(Kind::closeWithoutReply, 200));
    EXPECT_EQ(std::string("kvdoc::keCommunicationError[504]: communication failure: '/x/y - Empty reply from "
                          "server [CURL code 52]'\n"),
              thrownBy("/x/y", comms).what());

    // 200 with a body but nothing in it is the one "bad server response".
    answerWith(replyOf(Kind::complete, 200));
    // Unlike 202, where 508 also applies, this case is named here as the 200-with-nothing failure;
    // the code must be 508, not 504.
    EXPECT_EQ(508, thrownBy("/x/y", comms).getCode());
}

TEST(CommsManagerTransportTest, ClosedPortIsNoConnection)
{
    // The base points at CommsScriptedServer::closedPort(), so the connection itself fails before
    // any HTTP exchange.
    auto comms = std::make_shared<CommsManager>("kavro002", "http://127.0.0.1:" +
                                                                std::to_string(CommsScriptedServer::closedPort()));
    std::string reply;
    EXPECT_EQ(CommsManager::noConnection, comms->request("/community/*/directory", {}, reply));
    EXPECT_TRUE(endsWith(comms->getLastMessage(), " [CURL code 7]")) << comms->getLastMessage();

    const kvdoc::keException failure = thrownBy("/community/*/directory", comms);
    EXPECT_EQ(502, failure.getCode());
    // A prefix check, since the text after the path carries the transport's own wording.
    EXPECT_EQ(0, std::string(failure.what())
                     .rfind("kvdoc::keCommunicationError[502]: no connection to server: "
                            "'/community/*/directory - ",
                            0));
}

TEST(CommsManagerTransportTest, UnsupportedSchemeIsInvalidParametersAndTlsFailureIsSecurityFailure)
{
    {
        // An unknown scheme is refused by the transport, and it falls into the same
        // invalidParameters class and code 506 as an error status.
        auto comms = std::make_shared<CommsManager>("kavro002", "gopherx://127.0.0.1:1/portal");
        std::string reply;
        EXPECT_EQ(CommsManager::invalidParameters, comms->request("/a/b", {}, reply));
        EXPECT_TRUE(endsWith(comms->getLastMessage(), " [CURL code 1]")) << comms->getLastMessage();
        EXPECT_EQ(506, thrownBy("/a/b", comms).getCode());
    }
    {
        // An https base verifies the peer: a server that cannot speak TLS never gets a request through.
        CommsScriptedServer plain;
        // The scripted server speaks plain HTTP, so the TLS handshake fails and the result is
        // securityFailure with code 507, with no request recorded.
        auto comms = std::make_shared<CommsManager>("kavro002", "https://127.0.0.1:" + std::to_string(plain.port()));
        std::string reply;
        EXPECT_EQ(CommsManager::securityFailure, comms->request("/a/b", {}, reply));
        EXPECT_EQ(507, thrownBy("/a/b", comms).getCode());
        EXPECT_TRUE(plain.requests().empty());
    }
}

TEST(CommsManagerReplyLimitTest, OversizeRepliesAreRefusedWhetherDeclaredOrStreamed)
{
    CommsScriptedServer server;
    // The limit is 1048576 bytes, so the oversize replies below carry 1048577.
    constexpr std::size_t limit = 1 << 20;
    auto comms = std::make_shared<CommsManager>("kavro002", server.baseAddress(), limit);

    // The first pass declares the length in the headers and the second streams it chunked; both
    // must be refused, with the reply left empty.
    for (bool chunked : { false, true })
    {
        SCOPED_TRACE(chunked ? "chunked" : "declared");
        CommsScriptedReply oversize = replyOf(Kind::streamed, 200);
        oversize.streamedBytes = limit + 1;
        oversize.chunked = chunked;
        server.setHandler([oversize](const CommsRecordedRequest&) { return oversize; });
        std::string reply;
        EXPECT_EQ(CommsManager::communicationFailure, comms->request("/store/1/tarnil/x/*", {}, reply));
        EXPECT_TRUE(reply.empty());
        EXPECT_EQ(504, thrownBy("/store/1/tarnil/x/*", comms).getCode());
    }

    // Exactly the limit still arrives.
    CommsScriptedReply atLimit = replyOf(Kind::streamed, 200);
    // The boundary is inclusive: 1048576 bytes, streamed chunked, are accepted whole.
    atLimit.streamedBytes = limit;
    atLimit.chunked = true;
    server.setHandler([atLimit](const CommsRecordedRequest&) { return atLimit; });
    std::string reply;
    EXPECT_EQ(CommsManager::successWithReply, comms->request("/store/1/tarnil/x/*", {}, reply));
    EXPECT_EQ(limit, reply.size());
    EXPECT_EQ(std::string(limit, 'F'), reply);
}

TEST_F(CommsManagerTest, BinaryReplyOfThreeHundredThousandBytesArrivesWhole)
{
    std::string body(300000, '\0');
    for (std::size_t index = 0; index < body.size(); ++index)
        body[index] = static_cast<char>((index * 7919) % 251);
    answerWith(CommsScriptedReply::make(200, body));

    std::string reply;
    // A non-empty body makes this a PUT, as the next test shows; the reply must still come back
    // whole.
    ASSERT_EQ(CommsManager::successWithReply, comms->request("/store/1/tarnil/A.00001/*", "placeholder", reply));
    EXPECT_EQ(body.size(), reply.size());
    // Compared with == inside EXPECT_TRUE so that a failure does not print both 300000-byte
    // strings.
    EXPECT_TRUE(body == reply);
    EXPECT_TRUE(CommsManager::requestOrThrow("/store/1/tarnil/A.00001/*", comms, "placeholder") == body);
}

TEST_F(CommsManagerTest, NonEmptyBodyIsPutAndEmptyBodyIsGet)
{
    answerWith(CommsScriptedReply::make(200, "ok"));
    // 70000 bytes cycling through 0 to 255, zeros included, exercise a binary upload larger than a
    // small buffer.
    std::string binary(70000, '\0');
    for (std::size_t index = 0; index < binary.size(); ++index)
        binary[index] = static_cast<char>(index % 256);

    struct Case
    {
        std::string body;
        const char* method;
    };
    // The method follows only from the body: an empty body sends GET, and any non-empty one sends
    // PUT.
    const Case cases[] = { { "", "GET" }, { "Z", "PUT" }, { binary, "PUT" } };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.method + std::to_string(testCase.body.size()));
        server.clearRequests();
        std::string reply;
        ASSERT_EQ(CommsManager::successWithReply, comms->request("/a/b", testCase.body, reply));
        const auto log = server.requests();
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(testCase.method, log[0].method);
        EXPECT_TRUE(testCase.body == log[0].body);
        if (!testCase.body.empty())
        {
            // The recorded header names are lower-case; the length is the decimal byte count, for
            // example "70000".
            EXPECT_EQ(std::to_string(testCase.body.size()), log[0].headers.at("content-length"));
        }
        // The request carries only what libcurl sends by default.
        EXPECT_EQ(0u, log[0].headers.count("authorization"));
        EXPECT_EQ(0u, log[0].headers.count("content-type"));
    }
}

TEST_F(CommsManagerTest, PathsGoBehindTheBaseWithOneLeadingSlash)
{
    answerWith(CommsScriptedReply::make(200, "ok"));
    // Leading slashes and no leading slash give the same target, and percent escapes, dots inside
    // segments and * pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "account/owner/x/store/0/list", "/portal/account/owner/x/store/0/list" },
        { "/community/*/directory", "/portal/community/*/directory" },
        { "/account/owner/8.0.0.0.2/store/1/tarnil/*.*", "/portal/account/owner/8.0.0.0.2/store/1/tarnil/*.*" },
        { "/account/uid/FEA0%3A0000/tarnil/psid/AB", "/portal/account/uid/FEA0%3A0000/tarnil/psid/AB" },
    };
    for (const auto& [path, target] : cases)
    {
        server.clearRequests();
        std::string reply;
        EXPECT_EQ(CommsManager::successWithReply, comms->request(path, {}, reply)) << path;
        const auto log = server.requests();
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(target, log[0].target);
    }
}

TEST(CommsManagerBaseTest, OneTrailingSlashOfTheBaseIsDropped)
{
    CommsScriptedServer server;
    server.setHandler([](const CommsRecordedRequest&) { return CommsScriptedReply::make(200, "ok"); });
    const std::pair<std::string, std::string> cases[] = {
        { "/portal/", "/portal/x/y" },
        { "/portal//", "/portal//x/y" },
        { "/portal", "/portal/x/y" },
    };
    for (const auto& [prefix, target] : cases)
    {
        auto comms = std::make_shared<CommsManager>("kavro002", server.baseAddress(prefix));
        // The expected base is the prefix with at most one trailing slash removed, so "/portal//"
        // keeps one and the target becomes "/portal//x/y".
        EXPECT_EQ(server.baseAddress(prefix.substr(0, prefix.size() - (prefix.back() == '/' ? 1 : 0))),
                  comms->getBaseAddress());
        server.clearRequests();
        std::string reply;
        EXPECT_EQ(CommsManager::successWithReply, comms->request("/x/y", {}, reply));
        ASSERT_EQ(1u, server.requests().size());
        EXPECT_EQ(target, server.requests()[0].target);
    }
}

TEST_F(CommsManagerTest, ShortAndUnsafePathsAreRefusedUnsent)
{
    answerWith(CommsScriptedReply::make(404, "earlier"));
    std::string reply;
    // A 404 first sets the last message to "HTTP_404 earlier", so the checks below can show
    // whether a refusal touches it.
    ASSERT_EQ(CommsManager::invalidParameters, comms->request("/earlier", {}, reply));
    server.clearRequests();

    // Too short: no request and the last message stays as it was.
    for (const char* path : { "", "/", "x" })
    {
        // Paths shorter than two characters are refused without a request and leave the last
        // message as it was; the thrown text shows an empty tail after " - ".
        EXPECT_EQ(CommsManager::invalidParameters, comms->request(path, {}, reply)) << path;
        EXPECT_EQ("HTTP_404 earlier", comms->getLastMessage());
        EXPECT_EQ(std::string("kvdoc::keCommunicationError[506]: invalid parameters: '") + path + " - '\n",
                  thrownBy(path, comms).what());
    }

    // Refused: spaces, queries, fragments, dot segments (also when percent-encoded), bad percent
    // escapes, control bytes, backslashes, quotes, angle brackets, non-ASCII bytes and an embedded
    // NUL. The NUL string is built with an explicit length of 4 so that it keeps the zero byte.
    const std::string refused[] = {
        "/a b",         "/store/0/list?x=1",
        "/a#fragment",  "/a/../CA/CSR/x/1",
        "/a/%2e%2E/b",  "/a/./b",
        "/a/..",        "/a/%zz",
        "/a/%4",        std::string("/a\r\nHost: evil"),
        "/a\x01",       "/a\\b",
        "/caf\xc3\xa9", "/a\"b",
        "/a<b>",        std::string("/a\0b", 4),
    };
    for (const std::string& path : refused)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(CommsManager::invalidParameters, comms->request(path, {}, reply));
        // Unlike the short paths, a refused path replaces the last message.
        EXPECT_EQ("request path refused", comms->getLastMessage());
        const kvdoc::keException failure = thrownBy(path, comms);
        EXPECT_EQ(506, failure.getCode());
        const std::string what = failure.what();
        // The thrown text must carry neither the carriage return nor the \x01 byte of the refused
        // paths, and its only newline is the final one, so a refused path never reaches the text
        // raw.
        EXPECT_EQ(std::string::npos, what.find_first_of("\r\x01", 0)) << what;
        EXPECT_EQ('\n', what.back());
        EXPECT_EQ(std::string::npos, what.substr(0, what.size() - 1).find('\n')) << what;
    }
    // Not one of the refused or short paths reached the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST(CommsManagerInstanceTest, OnlyOneInstanceLivesAtATime)
{
    CommsScriptedServer server;
    auto first = std::make_unique<CommsManager>("kavro002", server.baseAddress());
    try
    {
        // While the first instance lives, construction throws 501, whatever name and base the
        // second one is given.
        CommsManager second("other", server.baseAddress());
        FAIL() << "a second instance was made";
    }
    catch (const kvdoc::keCommunicationError& failure)
    {
        EXPECT_EQ(501, failure.getCode());
        EXPECT_STREQ("kvdoc::keCommunicationError[501]: a comms Manager instance is already active, cannot "
                     "instantiate a second one\n",
                     failure.what());
    }
    // The refused one registered nothing: the first still reaches its own base.
    server.setHandler([](const CommsRecordedRequest&) { return CommsScriptedReply::make(200, "first"); });
    std::string reply;
    EXPECT_EQ(CommsManager::successWithReply, first->request("/a/b", {}, reply));
    EXPECT_EQ("first", reply);

    // Destroying the only instance frees the slot, so a new instance can be constructed straight
    // away.
    first.reset();
    CommsManager again("kavro002", server.baseAddress());
    EXPECT_EQ(CommsManager::successWithReply, again.request("/a/b", {}, reply));
    EXPECT_STREQ("http://127.0.0.1:47080/portal", CommsManager::builtInBaseAddress());
}

TEST_F(CommsManagerTest, EachFailureReportsTheMessageOfItsOwnRequest)
{
    server.setHandler(
        [](const CommsRecordedRequest& request)
        {
            return CommsScriptedReply::make(request.target == "/portal/left/x" ? 404 : 503,
                                            request.target == "/portal/left/x" ? "left-body" : "right-body");
        });
    // Forty rounds per thread, each counting a text that does not name its own path with its own
    // status and body. Both threads share one manager, so any mixing of their messages would show
    // up as mismatches.
    auto hammer = [this](const std::string& path, const std::string& expected)
    {
        int mismatches = 0;
        for (int round = 0; round < 40; ++round)
        {
            const std::string what = thrownBy(path, comms).what();
            if (what.find(path + " - " + expected + "'") == std::string::npos)
                ++mismatches;
        }
        return mismatches;
    };
    auto left = std::async(std::launch::async, hammer, "/left/x", "HTTP_404 left-body");
    auto right = std::async(std::launch::async, hammer, "/right/x", "HTTP_503 right-body");
    EXPECT_EQ(0, left.get());
    EXPECT_EQ(0, right.get());
}

TEST_F(CommsManagerTest, StopScopeAbandonsAHeldRequestOnItsThreadOnly)
{
    answerWith(replyOf(Kind::hold, 200, "released"));
    std::atomic<bool> stop { false };

    auto stopped = std::async(std::launch::async,
                              [this, &stop]
                              {
                                  // The scope's test is read on this thread only, and stop is
                                  // atomic because the main thread sets it.
                                  kvcomm::RequestStopScope scope([&stop] { return stop.load(); });
                                  std::string reply;
                                  const int result = comms->request("/store/0/list", "placeholder", reply);
                                  return std::make_pair(result, comms->getLastMessage());
                              });
    // Waits up to 60000 ms until the server is holding the request, so the stop below hits a
    // transfer in progress.
    ASSERT_TRUE(server.waitForHeld(60000));

    // A request on another thread, outside any scope, is not affected by the stop.
    auto unaffected = std::async(std::launch::async,
                                 [this]
                                 {
                                     std::string reply;
                                     const int result = comms->request("/community/*/directory", {}, reply);
                                     return std::make_pair(result, reply);
                                 });

    // Only the scoped request watches this flag; it ends with otherFailure and the "request
    // stopped" message.
    stop = true;
    // Without the stop the held request would wait for the 120-second time-out.
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(30)));
    const auto [result, message] = stopped.get();
    EXPECT_EQ(CommsManager::otherFailure, result);
    EXPECT_EQ("request stopped [CURL code 42]", message);

    // The other request reaches the server and stays held there beside the abandoned one.
    ASSERT_TRUE(server.waitForHeld(60000, 2));
    // The unaffected request is still pending, which proves that the stop did not reach another
    // thread's request.
    EXPECT_EQ(std::future_status::timeout, unaffected.wait_for(std::chrono::seconds(0)));
    server.releaseHeld();
    const auto [otherResult, otherReply] = unaffected.get();
    EXPECT_EQ(CommsManager::successWithReply, otherResult);
    EXPECT_EQ("released", otherReply);
}

// The bell of a stopping job: rung once the stop test holds, it ends the held request; rung before any request and
// after the request ended, it touches nothing (the request's transfer is gone by then).
TEST_F(CommsManagerTest, ARungBellEndsTheHeldRequestOfItsScope)
{
    answerWith(replyOf(Kind::hold, 200, "released"));
    const auto bell = std::make_shared<kvcomm::RequestStopBell>();
    // Rung before any request exists, so it must not stop the request that follows; waitForHeld
    // below proves that it got through.
    bell->ring();
    std::atomic<bool> stop { false };
    auto stopped = std::async(std::launch::async,
                              [this, &stop, bell]
                              {
                                  kvcomm::RequestStopScope scope([&stop] { return stop.load(); }, bell);
                                  std::string reply;
                                  const int result = comms->request("/store/0/list", "placeholder", reply);
                                  return std::make_pair(result, comms->getLastMessage());
                              });
    ASSERT_TRUE(server.waitForHeld(60000));
    // The stop test is made true before the bell rings; the ring then ends the held request
    // without waiting for a poll.
    stop = true;
    bell->ring();
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(30)));
    const auto [result, message] = stopped.get();
    EXPECT_EQ(CommsManager::otherFailure, result);
    EXPECT_EQ("request stopped [CURL code 42]", message);
    // Rung after the request has ended; it must have nothing left to touch.
    bell->ring();
    // Lets the server finish the request it is still holding.
    server.releaseHeld();
}

TEST(RequestStopScopeTest, ScopesNestAndEndWithTheirLifetime)
{
    // With no scope on this thread, no stop is requested.
    EXPECT_FALSE(kvcomm::RequestStopScope::stopRequested());
    {
        kvcomm::RequestStopScope outer([] { return true; });
        EXPECT_TRUE(kvcomm::RequestStopScope::stopRequested());
        {
            kvcomm::RequestStopScope inner([] { return false; });
            // The innermost scope alone decides: false here even though the outer scope says true.
            EXPECT_FALSE(kvcomm::RequestStopScope::stopRequested());
        }
        EXPECT_TRUE(kvcomm::RequestStopScope::stopRequested());
        // A fresh thread has no scopes, so the outer scope's true does not reach it.
        std::thread([] { EXPECT_FALSE(kvcomm::RequestStopScope::stopRequested()); }).join();
    }
    EXPECT_FALSE(kvcomm::RequestStopScope::stopRequested());
}

} // namespace
