#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace kvcomm
{
struct TransferRecord;

/**
    The program's only HTTP client. Every exchange with the portal is one
    request to a path under the base address given at construction: a
    non-empty body goes up as a PUT, an empty body makes a GET, and the
    reply is collected in memory and sorted into a result class. A plain
    HTTP base is always reached directly, whatever proxy the environment
    names; only an https base may go through one.

    Exactly one instance may live in the process at a time; the service
    factory makes it and hands out shares. Requests may run on several
    threads at once: each has its own transfer handle and buffers, and only
    the last message is shared (guarded). A failure requestOrThrow throws
    says how the request went: the reply's status and whether a body left
    whole (RequestFailure).

    Result classes of request():
      31 success with reply bytes      30 success without a reply
       1 no connection                  2 service not available
       3 communication failure          4 time-out
       9 invalid parameters             20 security failure
       0 any other failure
*/
class CommsManager
{
public:
    enum Result
    {
        otherFailure = 0,
        noConnection = 1,
        serviceNotAvailable = 2,
        communicationFailure = 3,
        timeOut = 4,
        invalidParameters = 9,
        securityFailure = 20,
        successWithoutReply = 30,
        successWithReply = 31
    };

    /** The instance name the program registers itself with. */
    static constexpr const char* builtInInstanceName = "kavro002";
    /** The portal base built into the program (a build setting). */
    static const char* builtInBaseAddress();

    /** Replies larger than this are refused as a communication failure. */
    static constexpr std::size_t defaultReplyLimit = std::size_t(256) << 20;

    /**
        Initialises libcurl for the process and registers the instance.
        Throws kvdoc::keCommunicationError 501 while another instance lives.
        One trailing '/' of the base address is dropped.
    */
    CommsManager(const std::string& instanceName, const std::string& baseAddress,
                 std::size_t replyLimit = defaultReplyLimit);
    /** Ends libcurl for the process and frees the registration. */
    ~CommsManager();

    CommsManager(const CommsManager&) = delete;
    CommsManager& operator=(const CommsManager&) = delete;

    /**
        Sends one request and fills reply with the reply bytes on success
        (31, or 30 with an empty reply); returns the result class and sets
        the last message. Never throws for transfer failures. A path that
        would change what the address means (control characters, blanks,
        '?', '#', bad escapes, dot segments) is refused with 9 unsent.
    */
    int request(const std::string& path, const std::string& body, std::string& reply);

    /**
        request() on the shared instance, held for the call; returns the reply
        bytes, never empty. Every other outcome throws
        kvdoc::keCommunicationError 502-508 naming the path and the message
        of this very request, as a RequestFailure that says how it went.
    */
    static std::string requestOrThrow(const std::string& path, std::shared_ptr<CommsManager> commsManager,
                                      const std::string& body);

    /**
        The message of the latest request: empty after success, the failure
        otherwise; kept to its first keptMessageLimit bytes (whole UTF-8
        sequences), while the failure that request throws names it whole.
    */
    std::string getLastMessage() const;

    /** The most of a message kept until the next request. */
    static constexpr std::size_t keptMessageLimit = 4096;

    /** The base address requests go to. */
    std::string getBaseAddress() const;

    /** The body feed of one upload. */
    struct BodyFeed
    {
        const char* start = nullptr;
        std::size_t sent = 0;
        std::size_t length = 0;
    };

    /** The reply collected by one request. */
    struct ReplyBuffer
    {
        std::string bytes;
        std::size_t limit = 0;
        bool overLimit = false;
        /** The transfer, asked for the announced reply length before the first bytes are kept; may be null. */
        void* transfer = nullptr;
    };

    /** libcurl write callback: appends to the ReplyBuffer in userData; refuses bytes beyond its limit. */
    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* userData);
    /** libcurl read callback: feeds the BodyFeed in userData. */
    static std::size_t readCallback(char* area, std::size_t size, std::size_t count, void* userData);

private:
    int perform(const std::string& path, const std::string& body, std::string& reply, std::string& message,
                TransferRecord& transfer);
    void setLastMessage(const std::string& message);

    mutable std::mutex lastMessageMutex;
    std::string lastMessage;
    std::size_t replyLimit;
};
} // namespace kvcomm
