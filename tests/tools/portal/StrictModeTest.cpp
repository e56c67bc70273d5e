// The emulator's strict mode: paths matched byte for byte as the program must send them, replies laid out
// with line breaks and '|' between items, and framed on the wire in each way the program must read.
#include "PortalTestSupport.h"

#include "tools/portal/ItemBytes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace portaltest
{
namespace
{
kvportal::EmulatorOptions strictOptions(kvportal::ReplyFraming framing = kvportal::ReplyFraming::rotate)
{
    kvportal::EmulatorOptions options;
    options.strict = true;
    options.framing = framing;
    return options;
}

/** One GET on a plain socket: everything the server sent until it closed the connection. */
std::string rawGet(int port, const std::string& target)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (handle < 0 || ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::string();
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(handle, request.data(), request.size(), MSG_NOSIGNAL);
    std::string received;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::recv(handle, buffer, sizeof buffer, 0)) > 0)
        received.append(buffer, static_cast<std::size_t>(count));
    ::close(handle);
    return received;
}

class StrictPortalTest : public PortalTest
{
protected:
    kvportal::EmulatorOptions emulatorOptions() const override { return strictOptions(); }
};

TEST_F(StrictPortalTest, PathsAreMatchedByteForByteAsWritten)
{
    const std::string bob = ownerPath("bob");
    const struct
    {
        const char* label;
        std::string path;
        bool put;
        long status;
    } cases[] = {
        { "count with *.*", bob + "/store/1/tarnil/*.*", false, 200 },
        { "count with %2A.%2A", bob + "/store/1/tarnil/%2A.%2A", false, 404 },
        { "prefixed user id", "/account/owner/FEA0:0000~8.0.0.0.2/store/1/list", true, 200 },
        { "prefixed user id with %3A", "/account/owner/FEA0%3A0000~8.0.0.0.2/store/1/list", true, 404 },
        { "directory of *", "/community/*/directory", false, 200 },
        { "directory of %2A", "/community/%2A/directory", false, 404 },
        // The route is found with the banner's colons as they stand: the body is what is refused.
        { "banner with colons", uidPath("alice") + "/tarnil/psid/0123456789ABCDEF", true, 400 },
        { "banner with %3A", "/account/uid/FEA0%3A0000%3A0000%3A00FA%3A0200%3A0000%3A0100%3A0000/tarnil/psid/0123",
          true, 404 },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        const HttpReply reply = testCase.put ? put(testCase.path, "not a document") : get(testCase.path);
        EXPECT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, testCase.status) << reply.body;
    }
}

TEST_F(StrictPortalTest, ItemsComeWithLineBreaksAndBarsBetweenThemAndTextWithCrLf)
{
    const Registration registration = registerDocument("alice", { { "bob", 4, "" } });
    const std::string& body = registration.reply.body;
    ASSERT_GE(body.size(), 4u);
    EXPECT_NE(body.find("}\r\n|{"), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - 3), "}\r\n");
    EXPECT_EQ(kvportal::readItemSequence(body).size(), 2u) << "still the notice and the journal";

    const HttpReply listing = put(ownerPath("bob") + "/store/0/list", placeholderBody);
    ASSERT_EQ(listing.status, 200);
    EXPECT_EQ(listing.body.substr(listing.body.size() - 2), "\r\n");
    EXPECT_EQ(listing.body.find("\n"), listing.body.find("\r\n") + 1) << "every line ends with CR LF";

    // Answers that must come back byte for byte stay as they are.
    const HttpReply accepted = accept("bob", registration.name(1));
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, emulator->requests().back().body);
}

TEST(StrictPortalFraming, EachFramingCarriesTheSameReply)
{
    const struct
    {
        const char* label;
        kvportal::ReplyFraming framing;
        const char* statusLine;
        const char* header;
    } cases[] = {
        { "length", kvportal::ReplyFraming::contentLength, "HTTP/1.1 200 ", "Content-Length: " },
        { "chunked", kvportal::ReplyFraming::chunked, "HTTP/1.1 200 ", "Transfer-Encoding: chunked" },
        { "closed connection", kvportal::ReplyFraming::closeDelimited, "HTTP/1.1 200 ", "Connection: close" },
        { "HTTP/1.0", kvportal::ReplyFraming::http10, "HTTP/1.0 200 ", nullptr },
    };
    const std::string target = "/portal/community/*/directory";
    std::string expectedBody;
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.label);
        kvportal::PortalEmulator emulator(strictOptions(testCase.framing));
        emulator.loadWorld(smallWorld());
        const int port = emulator.start();
        const std::string wire = rawGet(port, target);
        EXPECT_EQ(wire.rfind(testCase.statusLine, 0), 0u) << wire.substr(0, 80);
        const std::string head = wire.substr(0, wire.find("\r\n\r\n"));
        if (testCase.header != nullptr)
        {
            EXPECT_NE(head.find(testCase.header), std::string::npos) << head;
        }
        if (testCase.framing != kvportal::ReplyFraming::contentLength)
        {
            EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
        }

        // The program's way of reading (libcurl) gets the same text whatever the framing.
        const HttpReply reply = httpRequest(emulator.baseUrl() + "/community/*/directory", std::string());
        EXPECT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.rfind("# Kavro directory", 0), 0u);
        if (expectedBody.empty())
            expectedBody = reply.body;
        EXPECT_EQ(reply.body, expectedBody);
        emulator.stop();
    }
}
} // namespace
} // namespace portaltest
