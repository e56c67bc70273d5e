#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarniltest
{
/** One request as it reached the scripted server. */
struct CommsRecordedRequest
{
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

/** What the scripted server does with a request. */
struct CommsScriptedReply
{
    enum class Kind
    {
        complete,          // status, headers and the whole body
        truncated,         // declares declaredLength, sends the body, closes
        resetAfterHeaders, // declares the body's length, sends no body byte, resets the connection
        closeWithoutReply, // reads the request and closes without a byte
        hold,              // sends nothing until releaseHeld() or the server stops
        streamed           // streamedBytes bytes of filler, declared or chunked
    };

    Kind kind = Kind::complete;
    int status = 200;
    std::string body;
    std::string extraHeaders; // whole header lines, each ending in CRLF
    std::size_t declaredLength = 0;
    std::size_t streamedBytes = 0;
    bool chunked = false;

    static CommsScriptedReply make(int status, std::string body)
    {
        CommsScriptedReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
};

/**
    A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port whose
    replies a test scripts, down to broken transfers that a real server
    library will not produce. It answers "Expect: 100-continue", closes every
    connection after one reply and records every request.
*/
class CommsScriptedServer
{
public:
    using Handler = std::function<CommsScriptedReply(const CommsRecordedRequest&)>;

    CommsScriptedServer();
    ~CommsScriptedServer();

    CommsScriptedServer(const CommsScriptedServer&) = delete;
    CommsScriptedServer& operator=(const CommsScriptedServer&) = delete;

    int port() const { return listeningPort; }
    /** "http://127.0.0.1:<port>" followed by prefix. */
    std::string baseAddress(const std::string& prefix = "/portal") const;

    void setHandler(Handler handler);
    std::vector<CommsRecordedRequest> requests() const;
    void clearRequests();
    /** Lets every held reply go on (as a 200 with the reply's body). */
    void releaseHeld();
    /** Blocks until at least count requests are being held, or the time runs out; true when they are. */
    bool waitForHeld(int milliseconds, int count = 1);

    /** A port on 127.0.0.1 that nothing listens on. */
    static int closedPort();

private:
    void acceptLoop();
    void serve(int connection);
    void sendReply(int connection, const CommsScriptedReply& reply);

    int listeningSocket = -1;
    int listeningPort = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;

    mutable std::mutex mutex;
    std::condition_variable heldChanged;
    Handler handler;
    std::vector<CommsRecordedRequest> recorded;
    std::vector<std::thread> connectionThreads;
    int heldCount = 0;
    bool heldReleased = false;
};
} // namespace tarniltest
