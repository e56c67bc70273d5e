#include "tools/portal/ReplyFramingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kvportal
{
namespace
{
// Larger replies (an oversize fault streams hundreds of megabytes) pass as they come.
constexpr std::size_t largestReframed = std::size_t(4) << 20;

bool sendAll(int socketHandle, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t written = ::send(socketHandle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

std::string lowerCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
    return text;
}

/** A reply head: its status line's code and reason, and its header lines. */
struct ReplyHead
{
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;

    std::string header(const std::string& name) const
    {
        for (const auto& field : headers)
        {
            if (lowerCased(field.first) == name)
                return field.second;
        }
        return std::string();
    }
};

bool parseHead(const std::string& head, ReplyHead& parsed)
{
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    if (statusLine.compare(0, 5, "HTTP/") != 0 || statusLine.size() < 12)
        return false;
    parsed.status = std::atoi(statusLine.c_str() + 9);
    parsed.reason = statusLine.size() > 13 ? statusLine.substr(13) : std::string();
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size())
    {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        parsed.headers.emplace_back(line.substr(0, colon), value);
    }
    return true;
}

/** Chunks of uneven sizes: one byte, then seven, then up to 4 KiB each. */
std::string chunked(const std::string& body)
{
    std::string framed;
    std::size_t position = 0;
    std::size_t size = 1;
    while (position < body.size())
    {
        const std::size_t length = std::min(size, body.size() - position);
        char sizeText[32];
        std::snprintf(sizeText, sizeof sizeText, "%zx\r\n", length);
        framed += sizeText;
        framed.append(body, position, length);
        framed += "\r\n";
        position += length;
        size = size == 1 ? 7 : 4096;
    }
    return framed + "0\r\n\r\n";
}

std::string framed(const ReplyHead& head, const std::string& body, ReplyFraming framing)
{
    // Replies that carry no body by their status are sent with their length alone.
    if (head.status < 200 || head.status == 204 || head.status == 304)
        framing = ReplyFraming::contentLength;
    std::string reply = std::string(framing == ReplyFraming::http10 ? "HTTP/1.0 " : "HTTP/1.1 ") +
                        std::to_string(head.status) + " " + head.reason + "\r\n";
    const std::string contentType = head.header("content-type");
    if (!contentType.empty())
        reply += "Content-Type: " + contentType + "\r\n";
    switch (framing)
    {
    case ReplyFraming::chunked:
        return reply + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + chunked(body);
    case ReplyFraming::closeDelimited:
        return reply + "Connection: close\r\n\r\n" + body;
    case ReplyFraming::http10:
        return reply + "\r\n" + body;
    case ReplyFraming::contentLength:
    case ReplyFraming::rotate:
        break;
    }
    return reply + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

ReplyFramingRelay::ReplyFramingRelay(int port, ReplyFraming replyFraming) : serverPort(port), framing(replyFraming) {}

ReplyFramingRelay::~ReplyFramingRelay()
{
    stop();
}

int ReplyFramingRelay::start(int port)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    listening = ::socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    if (listening < 0 || ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listening, 64) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        stop();
        return -1;
    }
    acceptor = std::thread([this] { acceptLoop(); });
    return ntohs(address.sin_port);
}

void ReplyFramingRelay::stop()
{
    if (wakeWrite >= 0)
    {
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &wake, 1);
    }
    if (acceptor.joinable())
        acceptor.join();
    std::vector<Worker> running;
    {
        std::lock_guard<std::mutex> lock(workerMutex);
        running.swap(workers);
    }
    for (Worker& worker : running)
        worker.thread.join();
    for (int* handle : { &listening, &wakeRead, &wakeWrite })
    {
        if (*handle >= 0)
            ::close(*handle);
        *handle = -1;
    }
}

ReplyFraming ReplyFramingRelay::nextFraming()
{
    if (framing != ReplyFraming::rotate)
        return framing;
    static constexpr ReplyFraming ways[] = { ReplyFraming::contentLength, ReplyFraming::chunked,
                                             ReplyFraming::closeDelimited, ReplyFraming::http10 };
    return ways[replies++ % 4];
}

void ReplyFramingRelay::acceptLoop()
{
    while (true)
    {
        pollfd watched[] = { { listening, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
        if (::poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents != 0)
            return;
        const int client = ::accept(listening, nullptr, nullptr);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> lock(workerMutex);
        for (auto worker = workers.begin(); worker != workers.end();)
        {
            if (!worker->finished->load())
            {
                ++worker;
                continue;
            }
            worker->thread.join();
            worker = workers.erase(worker);
        }
        auto finished = std::make_shared<std::atomic<bool>>(false);
        workers.push_back({ std::thread(
                                [this, client, finished]
                                {
                                    relay(client);
                                    finished->store(true);
                                }),
                            finished });
    }
}

void ReplyFramingRelay::relay(int client)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(serverPort));
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        // No server behind: the client finds its connection closed.
        if (server >= 0)
            ::close(server);
        ::close(client);
        return;
    }

    std::string reply;
    bool passThrough = false;
    char buffer[64 * 1024];
    while (true)
    {
        pollfd watched[] = { { client, POLLIN, 0 }, { server, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
        if (::poll(watched, 3, -1) < 0)
            continue;
        if (watched[2].revents != 0)
            break;
        if (watched[0].revents != 0)
        {
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0 || !sendAll(server, std::string(buffer, static_cast<std::size_t>(count))))
                break;
        }
        if (watched[1].revents == 0)
            continue;
        const ssize_t count = ::recv(server, buffer, sizeof buffer, 0);
        if (count <= 0)
        {
            // The server ended the reply early: what came goes as it came.
            sendAll(client, reply);
            break;
        }
        if (passThrough)
        {
            if (!sendAll(client, std::string(buffer, static_cast<std::size_t>(count))))
                break;
            continue;
        }
        reply.append(buffer, static_cast<std::size_t>(count));
        bool done = false;
        while (!done)
        {
            const std::size_t headEnd = reply.find("\r\n\r\n");
            ReplyHead head;
            if (headEnd == std::string::npos || !parseHead(reply.substr(0, headEnd + 2), head))
                break;
            if (head.status >= 100 && head.status < 200)
            {
                // 100 Continue lets the client send its body now.
                sendAll(client, reply.substr(0, headEnd + 4));
                reply.erase(0, headEnd + 4);
                continue;
            }
            const std::string lengthText = head.header("content-length");
            const unsigned long long length = lengthText.empty() ? 0 : std::strtoull(lengthText.c_str(), nullptr, 10);
            if (lengthText.empty() || !head.header("transfer-encoding").empty() || length > largestReframed)
            {
                passThrough = true;
                done = !sendAll(client, reply);
                reply.clear();
                break;
            }
            if (reply.size() - (headEnd + 4) < length)
                break;
            sendAll(client, framed(head, reply.substr(headEnd + 4, length), nextFraming()));
            done = true;
        }
        if (done)
            break;
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    ::close(server);
}
} // namespace kvportal
