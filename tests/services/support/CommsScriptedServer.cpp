/*
 * Runs a loopback HTTP/1.1 test server. The constructor binds an ephemeral port and starts an
 * accept thread, which polls every 50 ms and gives each accepted connection its own thread. Each
 * connection thread reads one request head and body, then records the request and copies the
 * current handler under the shared mutex. It then sends the scripted reply and closes. The mutex
 * guards the handler, the recorded requests, the thread list and the held-reply counters, and
 * heldChanged wakes both waitForHeld callers and held replies. The destructor raises stopping,
 * wakes held replies and joins every thread.
 */
#include "support/CommsScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tarniltest
{
namespace
{
// Once the head passes this many bytes without its blank line, the connection drops without reply.
// The check runs before appending, so the head can grow up to one chunk past it.
constexpr std::size_t headerLimit = 65536;

// Loops because send may write only part of the buffer. MSG_NOSIGNAL makes a write to a closed
// peer return an error instead of raising SIGPIPE. Returns false on the first failed or zero-byte
// send and leaves the rest unsent.
bool sendAll(int connection, const char* data, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t sent = ::send(connection, data, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        length -= std::size_t(sent);
    }
    return true;
}

bool sendAll(int connection, const std::string& text)
{
    return sendAll(connection, text.data(), text.size());
}

std::string lowerCase(std::string text)
{
    // Casts through unsigned char because std::tolower is undefined for negative char values.
    for (char& character : text)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return text;
}

// Strips spaces and tabs at both ends, so "  5 \t" gives "5". A value of only blanks yields an
// empty string.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string statusLine(int status)
{
    // Every reply carries the reason phrase "Scripted", whatever its status.
    return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
}

int bindLoopback(int& port)
{
    const int socketHandle = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketHandle < 0)
        throw std::runtime_error("socket() failed");
    const int yes = 1;
    ::setsockopt(socketHandle, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(socketHandle);
        throw std::runtime_error("bind() failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socketHandle;
}
} // namespace

CommsScriptedServer::CommsScriptedServer()
{
    listeningSocket = bindLoopback(listeningPort);
    if (::listen(listeningSocket, 64) != 0)
    {
        ::close(listeningSocket);
        throw std::runtime_error("listen() failed");
    }
    // The default handler answers 404, so a request that arrives before setHandler still gets a
    // reply.
    handler = [](const CommsRecordedRequest&) { return CommsScriptedReply::make(404, "no such route"); };
    acceptThread = std::thread([this] { acceptLoop(); });
}

// stopping is set first, so the accept loop exits within one 50 ms poll and streamed replies stop
// sending. The accept thread is joined before the thread list is swapped out, so no connection
// thread can be appended after the list is taken.
CommsScriptedServer::~CommsScriptedServer()
{
    stopping = true;
    {
        // Notifying while holding the mutex means a held reply cannot test stopping and then miss
        // this wakeup.
        std::lock_guard<std::mutex> lock(mutex);
        heldChanged.notify_all();
    }
    acceptThread.join();
    ::close(listeningSocket);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.swap(connectionThreads);
    }
    for (auto& thread : threads)
        thread.join();
}

std::string CommsScriptedServer::baseAddress(const std::string& prefix) const
{
    return "http://127.0.0.1:" + std::to_string(listeningPort) + prefix;
}

// Applies to requests whose head and body finish reading after this call, because serve copies the
// handler only at that point.
void CommsScriptedServer::setHandler(Handler newHandler)
{
    std::lock_guard<std::mutex> lock(mutex);
    handler = std::move(newHandler);
}

std::vector<CommsRecordedRequest> CommsScriptedServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Returns a copy, so the caller's vector does not change as later requests arrive.
    return recorded;
}

void CommsScriptedServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
}

void CommsScriptedServer::releaseHeld()
{
    std::lock_guard<std::mutex> lock(mutex);
    // heldReleased is never reset, so after the first call every later hold reply is sent at once.
    heldReleased = true;
    heldChanged.notify_all();
}

bool CommsScriptedServer::waitForHeld(int milliseconds, int count)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before waiting, so this returns true at once if count replies are
    // already held, and false if the time runs out first.
    return heldChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this, count] { return heldCount >= count; });
}

int CommsScriptedServer::closedPort()
{
    int port = 0;
    // Binds and closes at once: the port was free a moment ago, and nothing listens on it
    // afterwards.
    const int socketHandle = bindLoopback(port);
    ::close(socketHandle);
    return port;
}

void CommsScriptedServer::acceptLoop()
{
    // Polls with a timeout rather than blocking in accept, so the loop notices stopping soon after
    // the destructor sets it.
    while (!stopping)
    {
        pollfd waiting { listeningSocket, POLLIN, 0 };
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept(listeningSocket, nullptr, nullptr);
        if (connection < 0)
            continue;
        // Appending under the mutex keeps this from racing with the destructor's swap of the
        // thread list.
        std::lock_guard<std::mutex> lock(mutex);
        connectionThreads.emplace_back(
            [this, connection]
            {
                serve(connection);
                ::close(connection);
            });
    }
}

// Reads up to the blank line, parses the request line and headers, reads the body by
// Content-Length, records the request and replies. A malformed head or an early close returns
// before recording, so such requests never show up in requests().
void CommsScriptedServer::serve(int connection)
{
    // Each recv waits at most 10 seconds, so a stalled client makes recv fail and the connection
    // closes without a reply.
    timeval patience { 10, 0 };
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

    std::string received;
    std::size_t headerEnd = std::string::npos;
    char chunk[16384];
    while (headerEnd == std::string::npos)
    {
        const ssize_t count = ::recv(connection, chunk, sizeof chunk, 0);
        if (count <= 0 || received.size() > headerLimit)
            return;
        received.append(chunk, std::size_t(count));
        // Not HTTP at all (a TLS greeting, say): close at once.
        if (!std::isupper(static_cast<unsigned char>(received.front())))
            return;
        headerEnd = received.find("\r\n\r\n");
    }

    CommsRecordedRequest request;
    const std::string head = received.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstBlank = requestLine.find(' ');
    const auto secondBlank = requestLine.find(' ', firstBlank + 1);
    // The line needs two spaces with "HTTP/" right after the second. For example, "GET /portal/x
    // HTTP/1.1" gives method "GET" and target "/portal/x".
    if (firstBlank == std::string::npos || secondBlank == std::string::npos ||
        requestLine.compare(secondBlank + 1, 5, "HTTP/") != 0)
        return;
    request.method = requestLine.substr(0, firstBlank);
    request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    // Each pass starts two bytes past the previous CRLF. The head excludes the blank line, so its
    // last header has no CRLF, find returns npos, and the loop ends after that line. Lines without
    // a colon are skipped, and a repeated name keeps its last value.
    while (lineEnd != std::string::npos && lineEnd < head.size())
    {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[lowerCase(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }

    std::size_t bodyLength = 0;
    if (request.headers.count("content-length"))
        bodyLength = std::stoul(request.headers["content-length"]);
    // Answers before reading the body, because a client that waits for 100 Continue sends no body
    // until it gets one.
    if (request.headers.count("expect") && lowerCase(request.headers["expect"]) == "100-continue")
        sendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    // Body bytes that arrived with the head are kept, and bytes beyond Content-Length are not cut
    // off.
    request.body = received.substr(headerEnd + 4);
    while (request.body.size() < bodyLength)
    {
        const ssize_t count = ::recv(connection, chunk, sizeof chunk, 0);
        if (count <= 0)
            return;
        request.body.append(chunk, std::size_t(count));
    }

    // The handler is copied under the lock but called outside it, so a slow handler neither blocks
    // other connections nor a concurrent setHandler.
    Handler current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.push_back(request);
        current = handler;
    }
    sendReply(connection, current(request));
}

void CommsScriptedServer::sendReply(int connection, const CommsScriptedReply& reply)
{
    using Kind = CommsScriptedReply::Kind;
    // The closing, truncated, reset and streamed kinds write their own bytes and return. Hold
    // falls through to the complete path once released.
    switch (reply.kind)
    {
    case Kind::closeWithoutReply:
        return;
    case Kind::hold:
    {
        // heldCount rises before the wait so waitForHeld sees this reply. On shutdown the reply
        // sends nothing.
        std::unique_lock<std::mutex> lock(mutex);
        ++heldCount;
        heldChanged.notify_all();
        heldChanged.wait(lock, [this] { return heldReleased || stopping; });
        --heldCount;
        if (stopping)
            return;
        break;
    }
    case Kind::truncated:
        // Declares declaredLength but sends only the body, so a larger declaredLength leaves the
        // client with a short body when the connection closes.
        sendAll(connection, statusLine(reply.status) + reply.extraHeaders + "Content-Length: " +
                                std::to_string(reply.declaredLength) + "\r\nConnection: close\r\n\r\n" + reply.body);
        return;
    case Kind::resetAfterHeaders:
    {
        sendAll(connection, statusLine(reply.status) + "Content-Length: " + std::to_string(reply.body.size()) +
                                "\r\nConnection: close\r\n\r\n");
        // Linger on with a zero timeout makes the close in the connection thread send a reset
        // instead of an orderly shutdown.
        linger abrupt { 1, 0 };
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        return;
    }
    case Kind::streamed:
    {
        // Without chunking, the header declares all of streamedBytes. With chunking, each piece of
        // up to 65536 filler bytes is framed by its hex size line and CRLF, so 70000 bytes go out
        // as chunk 10000 then 1170, then the zero chunk.
        std::string head = statusLine(reply.status) + reply.extraHeaders;
        head += reply.chunked ? std::string("Transfer-Encoding: chunked\r\n")
                              : "Content-Length: " + std::to_string(reply.streamedBytes) + "\r\n";
        if (!sendAll(connection, head + "Connection: close\r\n\r\n"))
            return;
        const std::string filler(65536, 'F');
        std::size_t left = reply.streamedBytes;
        // A stop ends the loop early. With chunking, the zero chunk is still sent after it.
        while (left > 0 && !stopping)
        {
            const std::size_t piece = std::min(left, filler.size());
            char sizeLine[32];
            std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", piece);
            if ((reply.chunked && !sendAll(connection, sizeLine)) || !sendAll(connection, filler.data(), piece) ||
                (reply.chunked && !sendAll(connection, "\r\n")))
                return;
            left -= piece;
        }
        if (reply.chunked)
            sendAll(connection, "0\r\n\r\n");
        return;
    }
    case Kind::complete:
        break;
    }
    // Content-Length always comes from the body's actual size here.
    sendAll(connection, statusLine(reply.status) + reply.extraHeaders + "Content-Length: " +
                            std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
}
} // namespace tarniltest
