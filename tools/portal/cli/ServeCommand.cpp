// kavro-portal serve: the emulator for a world, until SIGINT or SIGTERM.

#include "model/base/BinaryFile.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/RequestJson.h"
#include "tools/portal/RobotRunner.h"
#include "tools/portal/StateStore.h"
#include "tools/portal/WorldDirectory.h"
#include "tools/portal/WorldSeeder.h"
#include "tools/portal/cli/CommandLine.h"

#include <nlohmann/json.hpp>

#ifdef KAVRO_PORTAL_WITH_SERVICES
#include "services/comms/CommsManager.h"
#include "tools/portal/services/ServiceRobotActions.h"
#include "tools/portal/services/ServiceSeedRegistrar.h"
#endif

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>

namespace kvportal::cli
{
namespace
{
struct ServeSettings
{
    std::string world;
    std::string state;
    std::string portFile;
    std::string logFile;
    bool logBodies = false;
    std::string faultsFile;
    bool robots = false;
    EmulatorOptions emulator;
};

ServeSettings parse(Arguments& arguments)
{
    ServeSettings settings;
    settings.emulator.port = EmulatorOptions::defaultPort;
    while (!arguments.done())
    {
        const std::string option = arguments.next();
        if (option == "--world")
            settings.world = arguments.value(option);
        else if (option == "--state")
            settings.state = arguments.value(option);
        else if (option == "--host")
            settings.emulator.host = arguments.value(option);
        else if (option == "--port")
            settings.emulator.port = arguments.number(option, 0, 65535);
        else if (option == "--port-file")
            settings.portFile = arguments.value(option);
        else if (option == "--prefix")
        {
            settings.emulator.prefix = arguments.value(option);
            if (settings.emulator.prefix.empty() || settings.emulator.prefix[0] != '/' ||
                settings.emulator.prefix.back() == '/')
                throw UsageError("--prefix must begin with '/' and not end with one");
        }
        else if (option == "--log")
            settings.logFile = arguments.value(option);
        else if (option == "--log-bodies")
            settings.logBodies = true;
        else if (option == "--faults")
            settings.faultsFile = arguments.value(option);
        else if (option == "--control")
            settings.emulator.control = true;
        else if (option == "--robots")
            settings.robots = true;
        else if (option == "--no-verify")
            settings.emulator.verifySignatures = false;
        else if (option == "--strict")
            settings.emulator.strict = true;
        else if (option == "--tls")
        {
            settings.emulator.tlsCertificateFile = arguments.value(option);
            settings.emulator.tlsKeyFile = arguments.value(option);
        }
        else
            throw UsageError("unknown option '" + option + "' for serve");
    }
    if (settings.world.empty())
        throw UsageError("serve needs --world");
    return settings;
}

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw UsageError("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void addFaults(PortalEmulator& emulator, const std::string& path)
{
    try
    {
        const nlohmann::json rules = nlohmann::json::parse(readText(path));
        for (const nlohmann::json& rule : rules.is_array() ? rules : nlohmann::json::array({ rules }))
            emulator.addFault(FaultRule::fromJson(rule.dump()));
    }
    catch (const nlohmann::json::exception& error)
    {
        throw UsageError("the faults file " + path + " is not JSON: " + error.what());
    }
    catch (const std::invalid_argument& error)
    {
        throw UsageError("the faults file " + path + ": " + error.what());
    }
}

/**
    Who acts for the senders and the robots: the program's own services when
    they are built (over plain HTTP: the comms manager verifies TLS against
    the system's trust, which a test certificate is not in), else the
    document model's steps.
*/
class Actors
{
public:
    Actors(const World& servedWorld, const std::string& portalBase, const std::string& tlsChain)
        : world(servedWorld), baseUrl(portalBase), caFile(tlsChain)
    {
#ifdef KAVRO_PORTAL_WITH_SERVICES
        if (caFile.empty())
            commsManager = std::make_shared<kvcomm::CommsManager>(kvcomm::CommsManager::builtInInstanceName, baseUrl);
#endif
    }

    std::unique_ptr<SeedRegistrar> registrar() const
    {
#ifdef KAVRO_PORTAL_WITH_SERVICES
        if (commsManager)
            return std::make_unique<ServiceSeedRegistrar>(world, commsManager);
#endif
        return std::make_unique<ModelSeedRegistrar>(world, baseUrl, caFile);
    }

    std::unique_ptr<RobotActions> robotActions() const
    {
#ifdef KAVRO_PORTAL_WITH_SERVICES
        if (commsManager)
            return std::make_unique<ServiceRobotActions>(world, commsManager);
#endif
        return std::make_unique<ModelRobotActions>(world, baseUrl, caFile);
    }

private:
    const World& world;
    std::string baseUrl;
    std::string caFile;
#ifdef KAVRO_PORTAL_WITH_SERVICES
    std::shared_ptr<kvcomm::CommsManager> commsManager;
#endif
};

/** Restores the state and the seeded state the last run saved; false when there is none. */
bool restoreState(PortalEmulator& emulator, const std::string& state)
{
    if (state.empty() || !StateStore::exists(state))
        return false;
    try
    {
        const std::string seeded = state + "/seeded";
        if (StateStore::exists(seeded))
        {
            emulator.loadState(seeded);
            emulator.markSeeded();
        }
        emulator.loadState(state);
    }
    catch (const std::exception& error)
    {
        throw UnreadableError(error.what());
    }
    return true;
}
} // namespace

int runServe(Arguments arguments)
{
    const ServeSettings settings = parse(arguments);

    // Signals are taken by sigwait below; every thread made from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    installDocumentModel();
    World world;
    try
    {
        world = WorldDirectory::read(settings.world);
    }
    catch (const std::exception& error)
    {
        throw UnreadableError(error.what());
    }
    PortalEmulator emulator(settings.emulator);
    emulator.loadWorld(world);
    const bool restored = restoreState(emulator, settings.state);
    if (!settings.faultsFile.empty())
        addFaults(emulator, settings.faultsFile);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> logFile(nullptr, std::fclose);
    std::mutex logMutex;
    if (!settings.logFile.empty())
    {
        logFile.reset(std::fopen(settings.logFile.c_str(), "a"));
        if (!logFile)
            throw std::runtime_error("cannot open the log file " + settings.logFile);
        const std::size_t bodyLimit = settings.logBodies ? std::numeric_limits<std::size_t>::max() : loggedBodyDefault;
        std::FILE* out = logFile.get();
        emulator.setRequestSink(
            [out, bodyLimit, &logMutex](const RequestRecord& record)
            {
                std::lock_guard<std::mutex> lock(logMutex);
                std::fprintf(out, "%s\n", requestRecordJson(record, bodyLimit).c_str());
                std::fflush(out);
            });
    }

    try
    {
        emulator.start();
    }
    catch (const PortInUseError& error)
    {
        std::fprintf(stderr, "kavro-portal: %s: the port is in use\n", error.what());
        return exitPortInUse;
    }

    const Actors actors(world, emulator.baseUrl(), settings.emulator.tlsCertificateFile);
    if (!restored && !world.documents.empty())
    {
        WorldSeeder seeder(world, actors.registrar());
        seeder.seed(settings.world + "/home");
    }
    if (!restored)
        emulator.markSeeded();
    if (!settings.state.empty())
    {
        if (!restored)
            emulator.saveState(settings.state + "/seeded");
        emulator.saveState(settings.state);
        emulator.setStateDirectory(settings.state);
    }
    if (!settings.portFile.empty())
    {
        if (!kvutils::replaceFileWhole(settings.portFile, std::to_string(emulator.port()) + "\n").succeeded())
            throw std::runtime_error("cannot write the port file " + settings.portFile);
    }
    std::printf("kavro-portal listening on %s (world %s, %zu persons, %zu documents)\n", emulator.baseUrl().c_str(),
                world.name.c_str(), world.persons.size(), emulator.snapshot().documents.size());
    std::fflush(stdout);

    std::unique_ptr<RobotRunner> robots;
    if (settings.robots)
    {
        robots = std::make_unique<RobotRunner>(world, actors.robotActions());
        robots->start();
    }

    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (robots)
        robots->stop();
    emulator.stop();
    if (!settings.state.empty())
        emulator.saveState(settings.state);
    std::printf("kavro-portal stopped\n");
    return exitOk;
}
} // namespace kvportal::cli
