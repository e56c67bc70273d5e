/*
 * Runs the emulator's HTTP side. listen() builds an httplib server, using TLS when both a
 * certificate and a key are set, and in strict plain mode puts a framing relay in front of it.
 * configure() sends every method and path to onRequest and hooks 100-continue, errors and logging.
 * Each request's progress lives in a thread_local RequestContext: beginRequest() fills it with the
 * log record, matched route and the first applicable fault rule, and the hooks pass it along on
 * one worker thread until onLogged() clears it. stateMutex guards the service and its state,
 * faultMutex the rules, holdMutex and holdChanged the held and paused requests, and listenerMutex
 * the listeners.
 */
#include "tools/portal/PortalEmulator.h"

#include "tools/portal/UpperCase.h"

#include "model/base/Banner.h"
#include "tools/portal/FaultResponder.h"
#include "tools/portal/PortalError.h"
#include "tools/portal/PortalService.h"
#include "tools/portal/ReplyFramingRelay.h"
#include "tools/portal/ReplyTransform.h"
#include "tools/portal/StateStore.h"
#include "tools/portal/StrictLayout.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>

namespace kvportal
{
/** What the server's hooks know of the request they run for; one per worker thread. */
struct RequestContext
{
    // Together with request, lets a hook tell whether this thread's context was begun for the
    // request it is now handling, so a context left by another request or emulator is never
    // reused.
    const PortalEmulator* owner = nullptr;
    const httplib::Request* request = nullptr;
    // Set for paths under controlPrefix when options.control is on; such requests get no log
    // record and no fault.
    bool control = false;
    // The log's number for this request's record, from log.begin(); setBody and complete find the
    // record by it.
    std::uint64_t sequence = 0;
    RouteMatch match;
    /** The rule itself, shared rather than copied: its body may be hundreds of MiB. */
    std::shared_ptr<const FaultRule> fault;
    std::string faultText;
    /** A reply of ours is in the response: httplib's error handler must leave it. */
    bool handled = false;
    // Bytes of the reply, written into the log record by completeRecord().
    std::size_t replySize = 0;
    /** The log record is complete (done before the reply goes out, so a client that has it finds it logged). */
    bool logged = false;
    std::chrono::steady_clock::time_point started;
};

// One listening endpoint: the server, the thread running its accept loop, and in strict plain mode
// the relay in front of it.
struct PortalEmulator::Listener
{
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    /** Strict mode: the front that clients reach, framing the server's replies. */
    std::unique_ptr<ReplyFramingRelay> relay;

    // Stops the relay first, then the server. Joining the listen thread is left to the caller:
    // stop(), or the failure path in listen().
    void stop()
    {
        if (relay)
            relay->stop();
        server->stop();
    }
};

namespace
{
// Paths starting with this go to onControl() instead of the portal routes, but only when
// options.control is set.
const char* const controlPrefix = "/_emulator/";
// The pool never has fewer workers than this, whatever options.threads says, since each held
// request occupies one.
constexpr int minimumThreads = 8;
constexpr time_t portalEmulatorPeerPatienceSeconds = 120;

// httplib runs a request's hooks (100-continue, handler, error, logger) one after the
// other on one worker thread, so the request's context can live there.
thread_local RequestContext currentContext;

// True when text begins with prefix; an empty prefix matches any text, and a text shorter than the
// prefix never matches.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Gives 0 when parseUserId throws, and 0 matches no account-bound fault rule.
std::uint64_t userIdOf(const std::string& text)
{
    try
    {
        return kvutils::parseUserId(text);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

// The one-line body for a refusal httplib made before any handler of ours ran; an unlisted status
// reads as an internal failure.
std::string refusalText(int status)
{
    switch (status)
    {
    case 400:
        return "malformed request";
    case 404:
        return "no such route";
    case 413:
        return "body larger than the limit";
    case 414:
        return "request target too long";
    case 416:
        return "range not satisfiable";
    default:
        return "internal failure";
    }
}
} // namespace

PortalEmulator::PortalEmulator(EmulatorOptions emulatorOptions) : options(std::move(emulatorOptions)) {}

PortalEmulator::~PortalEmulator()
{
    stop();
}

// A non-empty options.partition overrides the world's own. The seeded copy is taken from the new
// service, so reset() returns to this world's starting state.
void PortalEmulator::loadWorld(World world)
{
    if (!options.partition.empty())
        world.partition = options.partition;
    std::lock_guard<std::mutex> lock(stateMutex);
    service = std::make_unique<PortalService>(std::move(world), options.verifySignatures);
    seeded = std::make_unique<PortalState>(service->state());
}

const World& PortalEmulator::world() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!service)
        throw std::logic_error("the portal emulator has no world");
    return service->world();
}

std::unique_ptr<PortalEmulator::Listener> PortalEmulator::listen(int port)
{
    auto listener = std::make_unique<Listener>();
    // TLS is used only when both files are named; either one alone still serves plain HTTP.
    const bool tls = !options.tlsCertificateFile.empty() && !options.tlsKeyFile.empty();
    if (tls)
    {
        listener->server =
            std::make_unique<httplib::SSLServer>(options.tlsCertificateFile.c_str(), options.tlsKeyFile.c_str());
        if (!listener->server->is_valid())
            throw std::runtime_error("the TLS certificate or key cannot be used");
    }
    else
        listener->server = std::make_unique<httplib::Server>();
    configure(*listener->server);
    // In strict plain mode the server takes an ephemeral port and the relay takes the requested
    // one. For example, with port 8080 the server may bind 41233, the relay listens on 8080 in
    // front of it, and 8080 becomes boundPort.
    const bool relayed = options.strict && !tls;
    const int serverPort = relayed ? 0 : port;
    // bind_to_any_port returns the chosen port, while bind_to_port returns a bool; that bool is
    // mapped to the requested port or to -1, so both cases share the check below.
    int bound = serverPort == 0 ? listener->server->bind_to_any_port(options.host)
                                : (listener->server->bind_to_port(options.host, serverPort) ? serverPort : -1);
    if (bound <= 0)
        throw PortInUseError("cannot listen on " + options.host + ":" + std::to_string(port));
    httplib::Server* server = listener->server.get();
    listener->thread = std::thread([server] { server->listen_after_bind(); });
    // stop() only acts on a server that runs: wait until it does.
    for (int attempt = 0; attempt < 5000 && !server->is_running(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait loop above gives up silently after about five seconds of one-millisecond waits.
    if (relayed)
    {
        listener->relay = std::make_unique<ReplyFramingRelay>(bound, options.framing);
        bound = listener->relay->start(port);
        // If the relay cannot bind, the already running server is stopped and its thread joined
        // before the error is thrown, so no listener is left behind.
        if (bound <= 0)
        {
            listener->stop();
            listener->thread.join();
            throw PortInUseError("cannot listen on " + options.host + ":" + std::to_string(port));
        }
    }
    // Holds the port clients reach. listen() takes no lock itself; start() and resumeListening()
    // call it with listenerMutex held.
    boundPort = bound;
    return listener;
}

void PortalEmulator::configure(httplib::Server& server)
{
    // httplib's default sets SO_REUSEPORT, which lets a second emulator share the port and split the
    // requests with this one; SO_REUSEADDR alone still allows a restart over connections in TIME_WAIT.
    server.set_socket_options(
        [](socket_t socket)
        {
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
    // Example: an options.threads of 4 still yields a pool of 8.
    const int threads = std::max(minimumThreads, options.threads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // httplib refuses larger bodies with 413 before onRequest runs; onError() words that refusal
    // and onLogged() logs it.
    server.set_payload_max_length(options.maxBodyBytes);
    // A peer that stalls mid-request or mid-reply (a loaded machine's) is waited on as long as the program waits
    // on the portal for a whole exchange (CommsManager: two minutes): the client, not the emulator, decides when
    // an exchange took too long. httplib's own 5 s cut replies short under load.
    server.set_read_timeout(portalEmulatorPeerPatienceSeconds);
    server.set_write_timeout(portalEmulatorPeerPatienceSeconds);
    // The 100 Continue answer stays: without it every upload of the program stalls for a second.
    server.set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response)
                                           { return onExpectContinue(request, response); });
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response)
                      { onLogged(request, response); });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& request, httplib::Response& response)
        {
            return onError(request, response) ? httplib::Server::HandlerResponse::Handled
                                              : httplib::Server::HandlerResponse::Unhandled;
        }));
    // One handler serves every method and path. Routing happens in matchRoute() inside
    // beginRequest(), so an unknown path still reaches onRequest with the default RouteMatch.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response)
    { onRequest(request, response); };
    server.Get(".*", handler);
    server.Put(".*", handler);
    server.Post(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
}

// When already started, returns the port in use without binding again.
int PortalEmulator::start()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (!service)
            throw std::logic_error("load a world before starting the portal emulator");
    }
    std::lock_guard<std::mutex> lock(listenerMutex);
    if (active)
        return boundPort;
    {
        std::lock_guard<std::mutex> holdLock(holdMutex);
        // Cleared so that after a stop() a new start can hold and pause requests again.
        stopping = false;
    }
    active = listen(options.port);
    return boundPort;
}

// stopping is set first to wake every hold() and pause(), so workers caught in them return and
// their server threads can be joined below.
void PortalEmulator::stop()
{
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        stopping = true;
    }
    holdChanged.notify_all();
    {
        // First, so that it cannot open the port again behind this stop.
        std::lock_guard<std::mutex> lock(resumerMutex);
        if (resumer.joinable())
            resumer.join();
    }
    // Listeners are taken out under listenerMutex but stopped and joined outside it, so running(),
    // port() and the other listener methods do not wait while workers finish. Retired listeners
    // from stopListening() are joined only here.
    std::unique_ptr<Listener> current;
    std::vector<std::unique_ptr<Listener>> old;
    {
        std::lock_guard<std::mutex> lock(listenerMutex);
        current = std::move(active);
        old = std::move(retired);
    }
    if (current)
        old.push_back(std::move(current));
    for (auto& listener : old)
    {
        listener->stop();
        if (listener->thread.joinable())
            listener->thread.join();
    }
}

bool PortalEmulator::running() const
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    return active != nullptr;
}

int PortalEmulator::port() const
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    return boundPort;
}

// Before start(), port() is 0, so the URL then carries port 0.
std::string PortalEmulator::baseUrl() const
{
    const bool tls = !options.tlsCertificateFile.empty() && !options.tlsKeyFile.empty();
    return std::string(tls ? "https" : "http") + "://" + options.host + ":" + std::to_string(port()) + options.prefix;
}

RequestContext& PortalEmulator::beginRequest(const httplib::Request& request)
{
    // Reset first, so that no field of an earlier request on this worker carries over.
    RequestContext& context = currentContext;
    context = RequestContext();
    context.owner = this;
    context.request = &request;
    context.started = std::chrono::steady_clock::now();
    if (options.control && startsWith(request.path, controlPrefix))
    {
        context.control = true;
        return context;
    }
    // Every non-control request gets a record, even one outside the prefix; that record keeps the
    // default RouteMatch.
    RequestRecord record;
    record.method = request.method;
    record.target = request.target;
    record.path = request.path;
    for (const auto& header : request.headers)
    {
        // httplib files the peer's address among the headers; it is not part of the request.
        if (header.first != "REMOTE_ADDR" && header.first != "REMOTE_PORT" && header.first != "LOCAL_ADDR" &&
            header.first != "LOCAL_PORT")
            record.headers.emplace_back(header.first, header.second);
    }
    const std::string& prefix = options.prefix;
    // Strict: the path as sent, byte for byte; else as decoded.
    const std::string path = options.strict ? rawPathOf(request.target) : request.path;
    // With prefix "/portal", "/portal/x" routes as "/x" and "/portal" as an empty path, while
    // "/portalx" matches nothing.
    if (path == prefix || startsWith(path, prefix + "/"))
        context.match = matchRoute(request.method, path.substr(prefix.size()));
    record.route = context.match.route;
    record.store = context.match.store;
    record.account = context.match.account;
    record.name = context.match.name;
    context.sequence = log.begin(record);
    // The fault is picked once per request, here, so a rule's matched count moves once even when
    // several hooks run for the request.
    context.fault = chooseFault(context);
    if (context.fault)
        context.faultText =
            context.fault->action.describe() + (context.fault->phase == FaultPhase::after ? " after" : "") +
            (context.fault->delayMilliseconds > 0 ? " delay " + std::to_string(context.fault->delayMilliseconds) + " ms"
                                                  : "");
    return context;
}

std::shared_ptr<const FaultRule> PortalEmulator::chooseFault(const RequestContext& context)
{
    // Parsed once, outside faultMutex.
    const std::uint64_t requestUser = userIdOf(context.match.account);
    std::lock_guard<std::mutex> lock(faultMutex);
    // Rules are tried in insertion order, and the first one that passes every filter and its skip
    // count wins; rules after the winner are not counted for this request.
    for (const std::shared_ptr<FaultRule>& shared : rules)
    {
        FaultRule& rule = *shared;
        if (!rule.active())
            continue;
        if (rule.route != Route::Any && rule.route != context.match.route)
            continue;
        if (rule.store >= 0 && rule.store != context.match.store)
            continue;
        // Accounts are compared as parsed ids, so two spellings that parse to one id match.
        if (!rule.account.empty() && (requestUser == 0 || userIdOf(rule.account) != requestUser))
            continue;
        if (!rule.name.empty() && upperCase(rule.name) != upperCase(context.match.name))
            continue;
        // matched counts every request that passed the filters, skipped ones included. With skip
        // 2, the first two requests pass untouched and the third gets the fault.
        ++rule.matched;
        if (rule.matched <= rule.skip)
            continue;
        return shared;
    }
    return nullptr;
}

// Runs before the body is read when the client sent Expect: 100-continue. Returning 100 lets
// httplib read the body and go on to onRequest; any other status is sent as the final answer.
int PortalEmulator::onExpectContinue(const httplib::Request& request, httplib::Response& response)
{
    RequestContext& context = beginRequest(request);
    if (context.control || !context.fault || context.fault->action.kind != FaultAction::Kind::rejectBeforeBody)
        return 100;
    const FaultAction& action = context.fault->action;
    // 100 and 417 would let httplib read the body and route the request after all.
    if (action.statusCode == 100 || action.statusCode == 417)
        return 100;
    pause(context.fault->delayMilliseconds);
    // The aliasing shared_ptr points at the action but keeps the whole rule alive, so a
    // removeFault() during the reply cannot free it. The callback, standing where onRequest passes
    // hold(), returns false without waiting.
    context.replySize = writeResponse(PortalReply(), std::shared_ptr<const FaultAction>(context.fault, &action),
                                      response, [] { return false; });
    // httplib frames this early answer only with our help; the unread body ends the connection.
    response.set_header("Content-Length", std::to_string(response.body.size()));
    response.set_header("Connection", "close");
    // Marked handled so onError() leaves this reply. The record is completed here because
    // onRequest never runs for this request.
    context.handled = true;
    completeRecord(context, action.statusCode);
    return action.statusCode;
}

void PortalEmulator::onRequest(const httplib::Request& request, httplib::Response& response)
{
    // Reuses the context onExpectContinue() began for this same request, so the record and fault
    // are not created twice; a request without that hook begins its context here.
    RequestContext& context =
        currentContext.owner == this && currentContext.request == &request ? currentContext : beginRequest(request);
    // Set before any work, so onError() keeps whatever this handler leaves, the 500 below
    // included.
    context.handled = true;
    try
    {
        if (context.control)
        {
            onControl(request, response);
            context.replySize = response.body.size();
            return;
        }
        // The record was begun before the body was read; the body is added now.
        log.setBody(context.sequence, request.body);
        const FaultRule* rule = context.fault ? &*context.fault : nullptr;
        const FaultAction* action = rule != nullptr ? &rule->action : nullptr;
        // A rule acts either before the service sees the request or after it has answered; the
        // rule's delay and hold run at that point.
        const bool before = rule != nullptr && rule->phase == FaultPhase::before;
        const auto stopped = [&response, &context]
        {
            response.status = 503;
            response.set_content("the portal emulator is stopping", "text/plain");
            context.replySize = response.body.size();
        };
        if (before)
        {
            pause(rule->delayMilliseconds);
            // A hold that ends because stop() set stopping, rather than because releaseHeld() let
            // it go, answers 503.
            if (action->kind == FaultAction::Kind::hold && !hold())
                return stopped();
        }
        PortalReply reply;
        // The service runs unless a before-phase rule's action does not need a real reply.
        if (rule == nullptr || !before || action->needsRealReply())
        {
            // stateMutex is held across handling, transform, strict layout and saving, so
            // concurrent requests change and save the state one at a time; changed() relies on the
            // lock being held.
            std::lock_guard<std::mutex> lock(stateMutex);
            reply = service->handle(context.match, request.body);
            if (action != nullptr && action->kind == FaultAction::Kind::transform)
                transformReply(action->transform, context.match, service->state(), reply);
            if (options.strict)
                layOutStrictly(context.match.route, reply);
            if (reply.changed)
                changed();
        }
        // In the after phase the service has already applied the request, so a hold ended by
        // stop() answers 503 over a state that has changed.
        if (rule != nullptr && !before)
        {
            pause(rule->delayMilliseconds);
            if (action->kind == FaultAction::Kind::hold && !hold())
                return stopped();
        }
        const std::shared_ptr<const FaultAction> sharedAction =
            action != nullptr ? std::shared_ptr<const FaultAction>(context.fault, action) : nullptr;
        // hold() is passed to writeResponse(), which may call it while writing the reply.
        context.replySize = writeResponse(std::move(reply), sharedAction, response, [this] { return hold(); });
    }
    catch (const std::exception& error)
    {
        // Any exception from the service, the transform or the writer becomes a 500 with the
        // cleaned message, and the record is still completed below.
        response.status = 500;
        response.set_content(PortalError::cleanReason(std::string("internal failure: ") + error.what()), "text/plain");
        context.replySize = response.body.size();
    }
    if (!context.control)
        completeRecord(context, response.status);
}

// Durations count from beginRequest(), so a 100-continue request includes the time spent reading
// its body.
void PortalEmulator::completeRecord(RequestContext& context, int status)
{
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - context.started).count();
    log.complete(context.sequence, status, context.replySize, context.faultText, milliseconds);
    // Keeps onLogged() from completing the record a second time.
    context.logged = true;
}

void PortalEmulator::onLogged(const httplib::Request& request, const httplib::Response& response)
{
    // A context that does not belong to this request means httplib refused it before any hook of
    // ours ran; a fresh context, and with it a log record, is begun here.
    RequestContext& context =
        currentContext.owner == this && currentContext.request == &request ? currentContext : beginRequest(request);
    // httplib's own refusals (413, a malformed request) reach no handler: they are completed here.
    if (!context.control && !context.logged)
    {
        // An unhandled reply is httplib's own, so its size is read from the response.
        if (!context.handled)
            context.replySize = response.body.size();
        completeRecord(context, response.status);
    }
    // Cleared after each request, so a later request at the same address on this worker cannot be
    // taken for this one.
    context = RequestContext();
}

bool PortalEmulator::onError(const httplib::Request& request, httplib::Response& response)
{
    const RequestContext& context = currentContext;
    // A status written by onRequest or onExpectContinue keeps its body; returning false leaves the
    // response as it is.
    if (context.owner == this && context.request == &request && context.handled)
        return false;
    // httplib refused the request itself (413, a bad request line, ...): one line says why.
    response.set_content(refusalText(response.status), "text/plain");
    return true;
}

// Waits on a generation: releaseHeld() raises releases and frees every request held at that
// moment, while a request that arrives later waits for the next release. For example, two requests
// held at 3 both wake when releases becomes 4; a third then waits for 5.
bool PortalEmulator::hold()
{
    std::unique_lock<std::mutex> lock(holdMutex);
    if (stopping)
        return false;
    const std::uint64_t generation = releases;
    // held is raised and lowered under holdMutex, each time with a notify, so heldCount() counts
    // only requests actually waiting.
    ++held;
    holdChanged.notify_all();
    holdChanged.wait(lock, [this, generation] { return stopping || releases != generation; });
    --held;
    holdChanged.notify_all();
    return !stopping;
}

void PortalEmulator::pause(int milliseconds)
{
    // A delay of zero or less returns at once. releaseHeld() does not end a pause: only the time
    // running out or stop() does.
    if (milliseconds <= 0)
        return;
    std::unique_lock<std::mutex> lock(holdMutex);
    holdChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping; });
}

void PortalEmulator::releaseHeld()
{
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        ++releases;
    }
    holdChanged.notify_all();
}

int PortalEmulator::heldCount() const
{
    std::lock_guard<std::mutex> lock(holdMutex);
    return held;
}

void PortalEmulator::changed()
{
    // The caller must hold stateMutex, because service->state() is read without taking it. A
    // failed save is reported on stderr and the change stands.
    if (stateDirectory.empty())
        return;
    try
    {
        StateStore::save(service->state(), stateDirectory);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "kavro-portal: the state could not be saved: %s\n", error.what());
    }
}

std::vector<RequestRecord> PortalEmulator::requests() const
{
    return log.records();
}

std::vector<RequestRecord> PortalEmulator::requestsSince(std::uint64_t sequence) const
{
    return log.since(sequence);
}

int PortalEmulator::countRequestsSince(std::uint64_t sequence, Route route) const
{
    const auto since = log.since(sequence);
    // Counts over a copy of the records logged after the sequence.
    return int(std::count_if(since.begin(), since.end(),
                             [route](const RequestRecord& record) { return record.route == route; }));
}

std::uint64_t PortalEmulator::lastRequestSequence() const
{
    // Copies the whole log just to read its last sequence; gives 0 when the log is empty,
    // including after clearRequests().
    const auto all = requests();
    return all.empty() ? 0 : all.back().sequence;
}

std::optional<RequestRecord> PortalEmulator::waitForRequest(const RequestLog::Predicate& predicate,
                                                            std::chrono::milliseconds timeout) const
{
    return log.waitFor(predicate, timeout);
}

void PortalEmulator::clearRequests()
{
    log.clear();
}

void PortalEmulator::setRequestSink(RequestLog::Sink sink)
{
    log.setSink(std::move(sink));
}

std::uint64_t PortalEmulator::addFault(FaultRule rule)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    // Ids start at 1 and are never reused, even after removeFault() or clearFaults(). matched
    // starts at 0 whatever the caller passed.
    rule.id = ++lastRuleId;
    rule.matched = 0;
    const std::uint64_t id = rule.id;
    rules.push_back(std::make_shared<FaultRule>(std::move(rule)));
    return id;
}

bool PortalEmulator::removeFault(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    const auto found = std::find_if(rules.begin(), rules.end(),
                                    [id](const std::shared_ptr<FaultRule>& rule) { return rule->id == id; });
    if (found == rules.end())
        return false;
    // A request that already holds this rule keeps it alive through its shared_ptr and still acts
    // on it.
    rules.erase(found);
    return true;
}

void PortalEmulator::clearFaults()
{
    std::lock_guard<std::mutex> lock(faultMutex);
    rules.clear();
}

std::vector<FaultRule> PortalEmulator::faults() const
{
    std::lock_guard<std::mutex> lock(faultMutex);
    // The copies carry each rule's matched count as of this call.
    std::vector<FaultRule> copies;
    for (const std::shared_ptr<FaultRule>& rule : rules)
        copies.push_back(*rule);
    return copies;
}

void PortalEmulator::stopListening()
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    if (!active)
        return;
    // The stopped listener's thread is not joined here; it is kept in retired for stop() to join,
    // and boundPort stays for resumeListening().
    active->stop();
    retired.push_back(std::move(active));
}

void PortalEmulator::resumeListening()
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    // Does nothing while a listener is active, or before any start() has bound a port.
    if (active || boundPort == 0)
        return;
    // The old socket may linger for a moment after it was closed.
    for (int attempt = 0;; ++attempt)
    {
        try
        {
            active = listen(boundPort);
            return;
        }
        catch (const PortInUseError&)
        {
            // Makes up to 201 tries 10 ms apart, about two seconds, all with listenerMutex held;
            // the last PortInUseError is rethrown.
            if (attempt == 200)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

int PortalEmulator::closedPort()
{
    // Binds an ephemeral loopback port and closes it without listening, so nothing answers on the
    // port returned; returns 0 when no socket can be made or bound.
    const int socketHandle = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketHandle < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socketHandle);
    return port;
}

PortalState PortalEmulator::snapshot() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Returns an empty state before loadWorld().
    return service ? service->state() : PortalState();
}

std::string PortalEmulator::journalOf(const std::string& submissionUid) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return service ? service->journalOf(submissionUid) : std::string();
}

void PortalEmulator::forceDocumentStatus(const std::string& submissionUid, int status)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    service->forceDocumentStatus(submissionUid, status);
    changed();
}

void PortalEmulator::renewCertificate(const std::string& personId, const std::string& certificateDer)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    service->renewCertificate(personId, certificateDer);
}

void PortalEmulator::setAddresseeStatus(const std::string& registeredName, int status, const std::string& reason)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    service->setAddresseeStatus(registeredName, status, reason);
    changed();
}

void PortalEmulator::markSeeded()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // From now on reset() returns to a copy of the current state.
    seeded = std::make_unique<PortalState>(service->state());
}

void PortalEmulator::reset()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Restores a copy of the seeded state and saves it when a state directory is set.
    service->replaceState(*seeded);
    changed();
}

void PortalEmulator::loadState(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Starts from a copy of the current state, which StateStore::load fills from the directory;
    // the service's state is replaced only once loading returns.
    PortalState loaded = service->state();
    StateStore::load(loaded, directory);
    service->replaceState(std::move(loaded));
}

void PortalEmulator::saveState(const std::string& directory) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    StateStore::save(service->state(), directory);
}

void PortalEmulator::setStateDirectory(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Read by changed() under this same lock.
    stateDirectory = directory;
}
} // namespace kvportal
