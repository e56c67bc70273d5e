#pragma once

#include "tools/portal/EmulatorOptions.h"
#include "tools/portal/FaultRule.h"
#include "tools/portal/PortalState.h"
#include "tools/portal/RequestLog.h"
#include "tools/portal/World.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kvportal
{
class PortalService;
struct RequestContext;

/** start() or resumeListening() found the port taken. */
class PortInUseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
    The portal emulator: an HTTP server on 127.0.0.1 that answers every
    portal route the way the program reads the answers, with scriptable
    faults and a request log.

    Install the document model before start() (installDocumentModel() or
    the service factory), load a world, then start. One mutex guards the
    state; the server runs a pool of options.threads workers, and a held
    request occupies one until releaseHeld() or stop(). Every method is
    thread-safe.
*/
class PortalEmulator
{
public:
    explicit PortalEmulator(EmulatorOptions options = EmulatorOptions());
    /** Stops the server (releasing held requests) when it runs. */
    ~PortalEmulator();

    PortalEmulator(const PortalEmulator&) = delete;
    PortalEmulator& operator=(const PortalEmulator&) = delete;

    /** Serves this world with an empty state (the seeded state is then the empty one). */
    void loadWorld(World world);
    const World& world() const;

    /** Binds (options.port, or an ephemeral port for 0), listens on a thread, and returns the port. */
    int start();
    /** Releases held replies, stops listening and joins every server thread. */
    void stop();
    bool running() const;
    int port() const;
    /** "http://127.0.0.1:PORT/portal" (https with TLS). */
    std::string baseUrl() const;

    // Request log.
    std::vector<RequestRecord> requests() const;
    std::vector<RequestRecord> requestsSince(std::uint64_t sequence) const;
    /** The requests of the route logged after the sequence number. */
    int countRequestsSince(std::uint64_t sequence, Route route) const;
    /** The sequence number of the last request logged; 0 before any: later ones come after it. */
    std::uint64_t lastRequestSequence() const;
    std::optional<RequestRecord> waitForRequest(const RequestLog::Predicate& predicate,
                                                std::chrono::milliseconds timeout) const;
    void clearRequests();
    /** Receives every completed record (the command line's --log). */
    void setRequestSink(RequestLog::Sink sink);

    // Faults.
    /** Adds a rule after the others and returns its id; the first active matching rule acts. */
    std::uint64_t addFault(FaultRule rule);
    bool removeFault(std::uint64_t id);
    void clearFaults();
    std::vector<FaultRule> faults() const;
    /** Lets every held request go on. */
    void releaseHeld();
    /** How many requests are held now. */
    int heldCount() const;

    // Transport.
    /** Closes the listening socket (connections are refused) and keeps the port for resumeListening. */
    void stopListening();
    void resumeListening();
    /** A port on 127.0.0.1 with nothing listening behind it. */
    static int closedPort();

    // State.
    PortalState snapshot() const;
    std::string journalOf(const std::string& submissionUid) const;
    void forceDocumentStatus(const std::string& submissionUid, int status);
    void setAddresseeStatus(const std::string& registeredName, int status, const std::string& reason = "");
    /**
        The person's key renewed: the directory publishes this certificate for them from now on (the
        person's card is not changed). std::invalid_argument for an unknown person.
    */
    void renewCertificate(const std::string& personId, const std::string& certificateDer);
    /** Keeps the present state as the one reset() returns to (the command line calls it after seeding). */
    void markSeeded();
    void reset();
    /** Replaces the state by the one saved in the directory (PortalState::load rules). */
    void loadState(const std::string& directory);
    void saveState(const std::string& directory) const;
    /** Saves the state there after every change; empty to stop. */
    void setStateDirectory(const std::string& directory);

private:
    struct Listener;

    std::unique_ptr<Listener> listen(int port);
    void configure(httplib::Server& server);
    RequestContext& beginRequest(const httplib::Request& request);
    int onExpectContinue(const httplib::Request& request, httplib::Response& response);
    void onRequest(const httplib::Request& request, httplib::Response& response);
    void onLogged(const httplib::Request& request, const httplib::Response& response);
    bool onError(const httplib::Request& request, httplib::Response& response);
    void onControl(const httplib::Request& request, httplib::Response& response);
    void completeRecord(RequestContext& context, int status);
    std::shared_ptr<const FaultRule> chooseFault(const RequestContext& context);
    /** Waits until released or stopped; false when the emulator stops. */
    bool hold();
    /** Waits the delay, cut short when the emulator stops. */
    void pause(int milliseconds);
    void changed();

    const EmulatorOptions options;
    RequestLog log;

    mutable std::mutex stateMutex;
    std::unique_ptr<PortalService> service;
    std::unique_ptr<PortalState> seeded;
    std::string stateDirectory;

    mutable std::mutex faultMutex;
    std::vector<std::shared_ptr<FaultRule>> rules;
    std::uint64_t lastRuleId = 0;

    mutable std::mutex holdMutex;
    std::condition_variable holdChanged;
    std::uint64_t releases = 0;
    int held = 0;
    bool stopping = false;

    mutable std::mutex listenerMutex;
    std::unique_ptr<Listener> active;
    std::vector<std::unique_ptr<Listener>> retired;
    int boundPort = 0;
    /** Reopens the port after a control request closed it for a while. */
    std::mutex resumerMutex;
    std::thread resumer;
};
} // namespace kvportal
