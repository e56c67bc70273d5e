// The control endpoints of the command line (--control), outside the portal's prefix.
#include "tools/portal/PortalEmulator.h"

#include "tools/portal/PortalError.h"
#include "tools/portal/RequestJson.h"
#include "tools/portal/StateStore.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kvportal
{
namespace
{
using Json = nlohmann::json;

// Wait in milliseconds before a closed port reopens by itself when the listening body gives no
// resumeAfterMs.
constexpr int defaultClosedMilliseconds = 5000;

/** A status given as a number or as a status text ("5-Expired": its first digit). */
int statusOf(const Json& body)
{
    // A missing status field is a 400. An integer is returned as it stands, with no range check
    // here.
    const auto found = body.find("status");
    if (found == body.end())
        throw PortalError(400, "the body needs a status");
    if (found->is_number_integer())
        return found->get<int>();
    // A value that is neither an integer nor a string becomes an empty text and so a 400. For a
    // text only the first character counts: "5-Expired" gives 5, and "12" gives 1.
    const std::string text = found->is_string() ? found->get<std::string>() : std::string();
    if (text.empty() || text[0] < '0' || text[0] > '9')
        throw PortalError(400, "the status must be a number or a status text");
    return text[0] - '0';
}

Json parseBody(const std::string& text)
{
    // An empty body reads as an empty object, so the listening endpoint takes a bare POST with all
    // its defaults, and statusOf answers 400 for the missing status. Text that fails to parse is a
    // 400.
    if (text.empty())
        return Json::object();
    try
    {
        return Json::parse(text);
    }
    catch (const Json::exception&)
    {
        throw PortalError(400, "the body is not JSON");
    }
}

/** The segment between two fixed parts of a path ("/_emulator/copies/" NAME "/status"); empty when it does not fit. */
std::string segmentBetween(const std::string& path, const std::string& head, const std::string& tail)
{
    // The path must be longer than head plus tail, so the segment has at least one character.
    // "/_emulator/copies/ab/status" gives "ab", while "/_emulator/copies//status" and any segment
    // holding '/' give an empty text.
    if (path.size() <= head.size() + tail.size() || path.compare(0, head.size(), head) != 0 ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return std::string();
    const std::string segment = path.substr(head.size(), path.size() - head.size() - tail.size());
    return segment.find('/') == std::string::npos ? segment : std::string();
}
} // namespace

void PortalEmulator::onControl(const httplib::Request& request, httplib::Response& response)
{
    const std::string& path = request.path;
    const std::string& method = request.method;
    // Endpoints that set no reply of their own (fault DELETE, release, status changes, listening,
    // reset) answer 200 with an empty object.
    response.status = 200;
    std::string reply = "{}";
    try
    {
        // Both segments are worked out for every request. Each stays empty unless the path fits
        // its pattern, and only a non-empty one selects its status endpoint below.
        const std::string documentId = segmentBetween(path, "/_emulator/documents/", "/status");
        const std::string copyName = segmentBetween(path, "/_emulator/copies/", "/status");
        if (path == "/_emulator/state" && method == "GET")
            reply = StateStore::describe(snapshot());
        else if (path == "/_emulator/requests" && method == "GET")
        {
            std::uint64_t since = 0;
            if (request.has_param("since"))
            {
                try
                {
                    since = std::stoull(request.get_param_value("since"));
                }
                catch (const std::exception&)
                {
                    throw PortalError(400, "since must be a number");
                }
            }
            // The JSON array is put together by hand from each record's own JSON text, one record
            // per line.
            reply = "[";
            bool first = true;
            for (const RequestRecord& record : requestsSince(since))
            {
                reply += (first ? "\n" : ",\n") + requestRecordJson(record, loggedBodyDefault);
                first = false;
            }
            reply += "\n]";
        }
        else if (path == "/_emulator/faults" && method == "POST")
        {
            const Json body = parseBody(request.body);
            Json ids = Json::array();
            try
            {
                // A single object is wrapped in a one-element array, so the body can be one rule
                // or a list of rules. Each rule is dumped back to text for FaultRule::fromJson,
                // and its id is collected in order.
                for (const Json& rule : body.is_array() ? body : Json::array({ body }))
                    ids.push_back(addFault(FaultRule::fromJson(rule.dump())));
            }
            catch (const std::invalid_argument& error)
            {
                // An invalid_argument from a rule becomes a 400. Rules added before the failing
                // one are not removed here.
                throw PortalError(400, error.what());
            }
            reply = Json { { "ids", ids } }.dump();
        }
        else if (path == "/_emulator/faults" && method == "DELETE")
        {
            // strtoull reads a non-numeric id as 0. Without an id parameter, every rule is
            // cleared.
            if (request.has_param("id"))
                removeFault(std::strtoull(request.get_param_value("id").c_str(), nullptr, 10));
            else
                clearFaults();
        }
        else if (path == "/_emulator/release" && method == "POST")
            releaseHeld();
        else if (!documentId.empty() && method == "POST")
            forceDocumentStatus(documentId, statusOf(parseBody(request.body)));
        else if (!copyName.empty() && method == "POST")
        {
            const Json body = parseBody(request.body);
            setAddresseeStatus(copyName, statusOf(body), body.value("reason", std::string()));
        }
        else if (path == "/_emulator/listening" && method == "POST")
        {
            const Json body = parseBody(request.body);
            // listening defaults to true, so an empty body reopens the port.
            if (body.value("listening", true))
                resumeListening();
            else
            {
                // Closed from one of its own requests: the port opens again by itself, or nobody could reopen it.
                const int closedFor = body.value("resumeAfterMs", defaultClosedMilliseconds);
                // Any earlier resumer is joined under resumerMutex before a new thread is
                // assigned. Assigning to a std::thread that is still joinable calls
                // std::terminate, and the join also keeps only one delayed reopen pending.
                stopListening();
                std::lock_guard<std::mutex> lock(resumerMutex);
                if (resumer.joinable())
                    resumer.join();
                resumer = std::thread(
                    [this, closedFor]
                    {
                        // stopping is read under holdMutex after the wait, so a shutdown that
                        // began during the pause is not undone by reopening the port.
                        pause(closedFor);
                        bool stopNow = false;
                        {
                            std::lock_guard<std::mutex> holdLock(holdMutex);
                            stopNow = stopping;
                        }
                        if (!stopNow)
                            resumeListening();
                    });
            }
        }
        else if (path == "/_emulator/reset" && method == "POST")
            reset();
        else
            throw PortalError(404, "no such control endpoint");
    }
    catch (const PortalError& error)
    {
        response.status = error.status();
        reply = Json { { "error", error.what() } }.dump();
    }
    catch (const std::exception& error)
    {
        response.status = 500;
        // Any other exception is a 500. Its text goes through cleanReason here because only
        // PortalError cleans its reason when it is thrown.
        reply = Json { { "error", PortalError::cleanReason(error.what()) } }.dump();
    }
    response.set_content(reply + "\n", "application/json");
}
} // namespace kvportal
