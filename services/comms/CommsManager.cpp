#include "services/comms/CommsManager.h"

#include "model/base/LargeBuffer.h"
#include "model/base/TextHelpers.h"
#include "model/base/keException.h"
#include "services/comms/QuotedText.h"
#include "services/comms/RequestFailure.h"
#include "services/comms/RequestStopBell.h"
#include "services/comms/RequestStopScope.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>

#ifndef TARNIL_PORTAL_BASE
#define TARNIL_PORTAL_BASE "http://127.0.0.1:47080/portal"
#endif

namespace kvcomm
{
namespace
{
constexpr std::size_t errorAreaSize = 512;
constexpr long totalTimeOutSeconds = 120;

/** Instance name to base address; its emptiness tells whether an instance lives. */
std::map<std::string, std::string>& registrationTable()
{
    static std::map<std::string, std::string> table;
    return table;
}

std::mutex& registrationMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct EasyHandleCleanup
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleCleanup>;

struct MultiHandleCleanup
{
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiHandleCleanup>;

/**
    Runs the transfer to its end as curl_easy_perform does, in a loop that the stop scope's bell wakes: a transfer
    waiting for the portal otherwise looks at its stop test only about once a second, and whoever stops it waits
    that long.
*/
CURLcode performWakeable(CURL* easy, char* errorArea, std::size_t errorAreaLength)
{
    MultiHandle multi(curl_multi_init());
    CURLMcode state = multi ? curl_multi_add_handle(multi.get(), easy) : CURLM_OUT_OF_MEMORY;
    if (state != CURLM_OK)
    {
        std::snprintf(errorArea, errorAreaLength, "transfer not set up (CURLM code %d)", int(state));
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    {
        const RequestStopBell::Listening listening(RequestStopScope::bell(),
                                                   [waiting = multi.get()] { curl_multi_wakeup(waiting); });
        int running = 1;
        while (state == CURLM_OK && running > 0)
        {
            state = curl_multi_perform(multi.get(), &running);
            if (state == CURLM_OK && running > 0)
                state = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        while (const CURLMsg* done = curl_multi_info_read(multi.get(), &left))
            if (done->msg == CURLMSG_DONE && done->easy_handle == easy)
                result = done->data.result;
    }
    if (state != CURLM_OK)
    {
        std::snprintf(errorArea, errorAreaLength, "transfer broken off (CURLM code %d)", int(state));
        result = CURLE_RECV_ERROR;
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

/** The reply length the server announced, when it is known and within limit; else 0. */
std::size_t announcedLength(void* transfer, std::size_t limit)
{
    curl_off_t length = -1;
    if (transfer == nullptr ||
        curl_easy_getinfo(static_cast<CURL*>(transfer), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length <= 0 || static_cast<std::uint64_t>(length) > limit)
        return 0;
    return static_cast<std::size_t>(length);
}

int resultClassOf(long code)
{
    switch (code)
    {
    case 5:
    case 6:
    case 7:
    case 9:
    case 89:
        return CommsManager::noConnection;
    case 22:
    case 81:
        return CommsManager::serviceNotAvailable;
    case 18:
    case 25:
    case 34:
    case 55:
    case 56:
    case 61:
    case 63:
    case 65:
    case 70:
    case 75:
        return CommsManager::communicationFailure;
    case 28:
        return CommsManager::timeOut;
    case 1:
    case 2:
    case 3:
    case 4:
    case 43:
    case 45:
    case 48:
    case 76:
        return CommsManager::invalidParameters;
    case 35:
    case 51:
    case 53:
    case 54:
    case 58:
    case 59:
    case 60:
    case 64:
    case 66:
    case 67:
    case 77:
    case 79:
    case 80:
    case 82:
    case 83:
        return CommsManager::securityFailure;
    default:
        return CommsManager::otherFailure;
    }
}

bool isHexDigit(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F') ||
           (character >= 'a' && character <= 'f');
}

/** Characters that keep their meaning inside a path: RFC 3986 pchar and '/'. */
bool isPathCharacter(char character)
{
    if ((character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
        (character >= '0' && character <= '9'))
        return true;
    return std::strchr("-._~!$&'()*+,;=:@/", character) != nullptr && character != '\0';
}

/** A segment that is "." or ".." once its escapes are read: libcurl would resolve it away. */
bool isDotSegment(const std::string& segment)
{
    std::string plain;
    for (std::size_t position = 0; position < segment.size(); ++position)
    {
        if (segment.compare(position, 3, "%2E") == 0 || segment.compare(position, 3, "%2e") == 0)
        {
            plain += '.';
            position += 2;
        }
        else
            plain += segment[position];
    }
    return plain == "." || plain == "..";
}

/**
    Whether a path (already starting with '/') can be sent as it stands:
    only path characters and complete %XX escapes, and no dot segments, so
    that nothing in it can turn into a query, a fragment or another route.
*/
bool isSendablePath(const std::string& path)
{
    for (std::size_t position = 0; position < path.size(); ++position)
    {
        const char character = path[position];
        if (character == '%')
        {
            if (position + 2 >= path.size() || !isHexDigit(path[position + 1]) || !isHexDigit(path[position + 2]))
                return false;
            position += 2;
        }
        else if (!isPathCharacter(character))
            return false;
    }
    std::size_t start = 1;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (isDotSegment(path.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

/** Whether the address names its scheme as https (in any case): the only one whose requests may use a proxy. */
bool isTlsAddress(const std::string& address)
{
    std::string scheme = address.substr(0, 8);
    return kvutils::toLower(scheme) == "https://";
}

int progressCallback(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return RequestStopScope::stopRequested() ? 1 : 0;
}

/** The base address of the first registered instance (in name order). */
std::string registeredBaseAddress()
{
    std::lock_guard<std::mutex> lock(registrationMutex());
    const auto& table = registrationTable();
    return table.empty() ? std::string() : table.begin()->second;
}
} // namespace

const char* CommsManager::builtInBaseAddress()
{
    return TARNIL_PORTAL_BASE;
}

CommsManager::CommsManager(const std::string& instanceName, const std::string& baseAddress, std::size_t limit)
    : replyLimit(limit)
{
    std::lock_guard<std::mutex> lock(registrationMutex());
    auto& table = registrationTable();
    if (!table.empty())
        throw kvdoc::keCommunicationError(
            501, "a comms Manager instance is already active, cannot instantiate a second one");

    curl_global_init(CURL_GLOBAL_ALL);

    std::string base = baseAddress;
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    table[instanceName] = base;
}

CommsManager::~CommsManager()
{
    std::lock_guard<std::mutex> lock(registrationMutex());
    curl_global_cleanup();
    registrationTable().clear();
}

std::string CommsManager::getLastMessage() const
{
    std::lock_guard<std::mutex> lock(lastMessageMutex);
    return lastMessage;
}

std::string CommsManager::getBaseAddress() const
{
    return registeredBaseAddress();
}

void CommsManager::setLastMessage(const std::string& message)
{
    // A portal's error page can be as large as a document: what is kept until the next request is its head.
    std::size_t kept = std::min(message.size(), keptMessageLimit);
    while (kept < message.size() && kept > 0 && (static_cast<unsigned char>(message[kept]) & 0xC0) == 0x80)
        --kept;
    std::lock_guard<std::mutex> lock(lastMessageMutex);
    lastMessage.assign(message, 0, kept);
}

int CommsManager::request(const std::string& path, const std::string& body, std::string& reply)
{
    std::string message;
    TransferRecord transfer;
    const int result = perform(path, body, reply, message, transfer);
    if (result != invalidParameters || path.size() >= 2)
        setLastMessage(message);
    return result;
}

int CommsManager::perform(const std::string& path, const std::string& body, std::string& reply, std::string& message,
                          TransferRecord& transfer)
{
    if (path.size() < 2)
        return invalidParameters;

    const std::string fullPath = path.front() == '/' ? path : "/" + path;
    if (!isSendablePath(fullPath))
    {
        message = "request path refused";
        return invalidParameters;
    }

    message.clear();
    setLastMessage(message);
    const std::string address = registeredBaseAddress() + fullPath;

    char errorArea[errorAreaSize];
    std::memset(errorArea, 0, sizeof errorArea);
    BodyFeed feed;
    feed.start = body.data();
    feed.length = body.size();
    ReplyBuffer buffer;
    buffer.limit = replyLimit;
    EasyHandle handle(curl_easy_init());
    buffer.transfer = handle.get();

    message = "curl_easy_setopt(...)";
    setLastMessage(message);
    CURLcode code = handle ? CURLE_OK : CURLE_FAILED_INIT;
    CURL* easy = handle.get();
    auto setOption = [&code](auto&& apply)
    {
        if (code == CURLE_OK)
            code = apply();
    };
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size())); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_URL, address.c_str()); });
    // A proxy named in the environment would carry plain-HTTP requests, documents and all, off the machine in
    // the clear: such a portal is reached directly. Through a proxy, TLS still checks the portal end to end.
    if (!isTlsAddress(address))
    {
        setOption([&] { return curl_easy_setopt(easy, CURLOPT_PROXY, ""); });
        setOption([&] { return curl_easy_setopt(easy, CURLOPT_NOPROXY, "*"); });
    }
    // The built-in meter stays silent; the callback below only checks for a stop.
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progressCallback); });
    if (!body.empty())
        setOption([&] { return curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 0L); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 0L); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_TIMEOUT, totalTimeOutSeconds); });
    // Both threads make requests: no signals for name resolution time-outs.
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(replyLimit)); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CommsManager::readCallback); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_READDATA, &feed); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CommsManager::writeCallback); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_WRITEDATA, &buffer); });
    setOption([&] { return curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorArea); });

    message = "curl_easy_perform(...)";
    setLastMessage(message);
    if (code == CURLE_OK)
    {
        transfer.made = true;
        code = performWakeable(easy, errorArea, sizeof errorArea);
    }
    if (!body.empty())
    {
        // What went out is counted however the transfer ended: a stop or a lost reply after the whole body may
        // still have reached the portal, a body cut short never did.
        curl_off_t uploaded = 0;
        const bool counted = easy != nullptr && curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK;
        transfer.bodyLeftWhole = counted && uploaded >= curl_off_t(body.size());
    }

    if (code != CURLE_OK)
    {
        // A status line may have come before the transfer broke: no whole reply came, whatever it said.
        transfer.httpStatus = 0;
        std::string cause = QuotedText::clean(std::string(errorArea, strnlen(errorArea, sizeof errorArea)), 400);
        int result = resultClassOf(code);
        if (buffer.overLimit)
        {
            cause = "reply larger than " + std::to_string(replyLimit) + " bytes";
            result = communicationFailure;
        }
        else if (code == CURLE_ABORTED_BY_CALLBACK && RequestStopScope::stopRequested())
            cause = "request stopped";
        message = cause + " [CURL code " + std::to_string(int(code)) + "]";
        return result;
    }

    long status = 0;
    const bool statusRead = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
    handle.reset();
    transfer.httpStatus = statusRead ? int(status) : 0;
    if (!statusRead || (status >= 200 && status <= 202))
    {
        message.clear();
        reply = std::move(buffer.bytes);
        return reply.empty() ? successWithoutReply : successWithReply;
    }

    // The body is reported whole, line breaks included; whoever shows it may shorten it. It becomes the
    // message where it lies, so that a large error page is held once.
    buffer.bytes.insert(0, "HTTP_" + std::to_string(status) + " ");
    message = std::move(buffer.bytes);
    return invalidParameters;
}

std::string CommsManager::requestOrThrow(const std::string& path, std::shared_ptr<CommsManager> commsManager,
                                         const std::string& body)
{
    std::string reply;
    std::string message;
    TransferRecord transfer;
    const int result = commsManager->perform(path, body, reply, message, transfer);
    if (result != invalidParameters || path.size() >= 2)
        commsManager->setLastMessage(message);
    if (result == successWithReply && !reply.empty())
        return reply;

    const std::string quotedPath = QuotedText::clean(path, 1000);
    // The failure's text holds at most this much: a larger error page is not copied to be cut.
    const std::string argument =
        quotedPath + " - " + message.substr(0, std::min(message.size(), kvdoc::keException::maxFormattedLength));
    const auto failed = [&transfer](const kvdoc::keCommunicationError& failure)
    { return RequestFailure(failure, transfer); };
    switch (result)
    {
    case noConnection:
        throw failed(kvdoc::keCommunicationError(502, "no connection to server: '%s'", argument.c_str()));
    case serviceNotAvailable:
        throw failed(kvdoc::keCommunicationError(503, "service not available: '%s'", argument.c_str()));
    case communicationFailure:
        throw failed(kvdoc::keCommunicationError(504, "communication failure: '%s'", argument.c_str()));
    case timeOut:
        throw failed(kvdoc::keCommunicationError(505, "server time out: '%s'", argument.c_str()));
    case invalidParameters:
        throw failed(kvdoc::keCommunicationError(506, "invalid parameters: '%s'", argument.c_str()));
    case securityFailure:
        throw failed(kvdoc::keCommunicationError(507, "security failure: '%s'", argument.c_str()));
    case successWithoutReply:
        throw failed(kvdoc::keCommunicationError(508, "no server response: '%s'", argument.c_str()));
    case successWithReply:
    {
        const std::string emptyArgument = quotedPath + " - empty response from server";
        throw failed(kvdoc::keCommunicationError(508, "bad server response: '%s'", emptyArgument.c_str()));
    }
    default:
        throw failed(kvdoc::keCommunicationError(504, "communication failure: '%s'", argument.c_str()));
    }
}

std::size_t CommsManager::writeCallback(char* data, std::size_t size, std::size_t count, void* userData)
{
    auto* buffer = static_cast<ReplyBuffer*>(userData);
    if (count != 0 && size > std::numeric_limits<std::size_t>::max() / count)
        return 0;
    const std::size_t incoming = size * count;
    const std::size_t used = buffer->bytes.size();
    if (incoming > buffer->limit || used > buffer->limit - incoming)
    {
        buffer->overLimit = true;
        return 0;
    }
    try
    {
        // A large reply gets huge pages, which fill faster than 4 KiB ones.
        if (used == 0)
            kvdoc::reserveLargeBuffer(buffer->bytes,
                                      std::max(incoming, announcedLength(buffer->transfer, buffer->limit)));
        // Beyond the announced length the string grows geometrically: linear time in all.
        buffer->bytes.append(data, incoming);
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    return incoming;
}

std::size_t CommsManager::readCallback(char* area, std::size_t size, std::size_t count, void* userData)
{
    auto* feed = static_cast<BodyFeed*>(userData);
    if (feed->sent >= feed->length)
        return 0;
    const std::size_t room =
        (count != 0 && size > std::numeric_limits<std::size_t>::max() / count) ? feed->length : size * count;
    const std::size_t chunk = std::min(feed->length - feed->sent, room);
    std::memcpy(area, feed->start + feed->sent, chunk);
    feed->sent += chunk;
    return chunk;
}

} // namespace kvcomm
