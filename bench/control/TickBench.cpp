// What a monitored document costs at each refresh tick that does not merge:
// the real controller's progress job against the portal emulator, Alice at
// her desk with her registered document of 64 MiB of content, signed by her
// and by Erin, whom the portal's directory does not hold. The figure is the processor time of the controller's worker
// thread per tick (the portal's requests included, the emulator's own threads not), beside one RIPEMD-160 pass over the
// document: the tick may cost at most 1% of it. The same ticks, run over an hour of the directory's clock (one tick
// every 4.1 s), count the directory requests the document makes in that hour.
#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"
#include "bench/CryptoSpeed.h"
#include "bench/control/PumpMessages.h"

#include "app/control/AppController.h"
#include "model/base/Enumerations.h"
#include "model/document/Tarnil.h"
#include "model/items/BinaryItem.h"
#include "model/items/CompositeItem.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/factory/ServiceFactory.h"
#include "services/signer/SignatureChecker.h"
#include "services/signer/SignatureValueCheck.h"
#include "services/signer/SignerDigests.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/RsaPrivateKeyCipher.h"
#include "tools/portal/SeedRegistrar.h"
#include "tools/portal/World.h"
#include "tools/portal/WorldSeeder.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{
using tarnilbench::AnchoredFigure;

constexpr std::size_t mebibyte = 1024 * 1024;
constexpr double tickGoal = 0.01;
constexpr auto tickPeriod = std::chrono::milliseconds(4100);

std::size_t contentSize(const benchmark::State& state)
{
    return tarnilbench::benchSize(static_cast<std::size_t>(state.range(0)) * mebibyte);
}

std::string textContent(std::size_t size)
{
    std::string content(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = (i % 64 == 63) ? '\n' : static_cast<char>('a' + i % 26);
    return content;
}

/** Processor seconds so far of this process's threads of that name (the controller's worker is "Pool"). */
double threadsCpuSeconds(const std::string& name)
{
    double total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (const dirent* task = readdir(tasks))
    {
        const long tid = std::strtol(task->d_name, nullptr, 10);
        if (tid <= 0)
            continue;
        std::ifstream comm("/proc/self/task/" + std::string(task->d_name) + "/comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name)
            continue;
        // The kernel's clock of one thread of this process, as pthread_getcpuclockid makes it from the id.
        const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned long>(tid) << 3) | 6);
        timespec spent {};
        if (clock_gettime(clock, &spent) == 0)
            total += static_cast<double>(spent.tv_sec) + 1e-9 * static_cast<double>(spent.tv_nsec);
    }
    closedir(tasks);
    return total;
}

kvportal::World aliceWorld(const std::string& content)
{
    kvportal::WorldSpec spec = kvportal::smallWorld();
    kvportal::SeedDocument lease;
    lease.subject = "Lease";
    lease.reference = "AD-2027-900";
    lease.from = "alice";
    lease.to = { { "bob", 5, "Contractor" } };
    lease.content = content;
    lease.senderSigns = true;
    spec.documents = { lease };
    return kvportal::World::generate(spec);
}

/** Erin, with a card and a key of her own, whom the portal's directory does not hold. */
const kvportal::WorldPerson& erin()
{
    static const kvportal::World world = []
    {
        kvportal::WorldSpec spec = kvportal::smallWorld();
        spec.persons.erase(std::remove_if(spec.persons.begin(), spec.persons.end(),
                                          [](const kvportal::WorldPerson& person) { return person.id != "carol"; }),
                           spec.persons.end());
        spec.persons.front().id = "erin";
        spec.persons.front().firstName = "Erin";
        spec.persons.front().userId = "8.0.0.0.77";
        spec.persons.front().robot = false;
        spec.documents.clear();
        return kvportal::World::generate(spec);
    }();
    return *world.person("erin");
}

void markPlain(kvdoc::Item& item)
{
    if (item.marker != kvdoc::ItemMarker_Encrypted)
        item.marker = kvdoc::ItemMarker_Plain;
    if (const auto* composite = item.asComposite())
        for (std::size_t index = 0; index < composite->getChildren().size(); ++index)
            markPlain(composite->getChildren().childAtIndex(index));
}

void replaceBinary(kvdoc::CompositeItem& parent, const char* tag, const std::string& bytes)
{
    parent.removeAll(tag);
    parent.addChild(std::make_unique<kvdoc::BinaryItem>(tag, bytes, 'B'));
}

/** The document's first signature made Erin's, signed with her key, as a merge writes it. */
std::string erinsSignature(const std::string& document)
{
    kvdoc::Tarnil tree;
    tree.setValueBytes(document);
    auto clone = tree.getChildAs<kvdoc::CompositeItem>("Doc%Signature").clone();
    auto& signature = dynamic_cast<kvdoc::CompositeItem&>(*clone);
    replaceBinary(signature.getChildAs<kvdoc::CompositeItem>("Signatory"), "Banner", erin().bannerBytes);
    kvdoc::RSAPub_Encryption opener(signature.getBinary("Certificate"));
    signature.decryptChild(opener, "Value");
    std::string plain = signature.getBinary("Value");
    const std::string own = kvservice::digestOfChildren(signature, kvservice::signatureOwnTags(), "Doc%Signature");
    plain.replace(0, own.size(), own);
    replaceBinary(signature, "Value", plain);
    kvportal::RsaPrivateKeyCipher signer(u"", erin().privateKeyPem());
    signature.encryptChild(signer, "Value");
    replaceBinary(signature, "Certificate", erin().certificateDer);
    markPlain(signature);
    return kvdoc::serializeItem(signature, nullptr);
}

/** Alice at her desk with her registered document and Erin's signature beside hers, shown and checked. */
class AliceDesk
{
public:
    explicit AliceDesk(std::size_t size)
    {
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        home = juce::File::createTempFile("tarnil-tick-bench");
        home.createDirectory();
        const auto world = aliceWorld(textContent(size));
        kvportal::installDocumentModel();
        kvportal::EmulatorOptions options;
        options.port = 0;
        portal = std::make_unique<kvportal::PortalEmulator>(options);
        portal->loadWorld(world);
        portal->start();
        auto& readers = kvcardkit::EmulatedReaders::instance();
        readers.clear();
        readers.insertCard(readers.addReader(kvcardkit::EmulatedReaders::imageReaderName),
                           world.person("alice")->cardImage);
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portal->baseUrl()));
        controller->quitRequest = [] {};
        controller->services.signatureChecker->useClock([this] { return clockStart + ticks * tickPeriod; });
        kvportal::WorldSeeder seeder(world, std::make_unique<kvportal::ModelSeedRegistrar>(world, portal->baseUrl()));
        seeder.seed(home.getFullPathName().toStdString());
        controller->identifyUser();
        for (const auto& file : home.getChildFile("alice").findChildFiles(juce::File::findFiles, false, "*.kvx"))
            documentFile = file;
        juce::MemoryBlock block;
        documentFile.loadFileAsData(block);
        std::string bytes(static_cast<const char*>(block.getData()), block.getSize());
        bytes += erinsSignature(bytes);
        documentFile.replaceWithData(bytes.data(), bytes.size());
        documentSize = bytes.size();
        controller->loadDocumentFile(documentFile.getFullPathName());
        // The bench makes the ticks itself.
        controller->deleteProgressTimer();
        idle();
    }

    ~AliceDesk()
    {
        controller->stopBackgroundWork();
        controller.reset();
        portal->stop();
        kvcardkit::EmulatedReaders::instance().clear();
        home.deleteRecursively();
    }

    void idle()
    {
        tarnilbench::pumpMessagesUntil([this] { return controller->background().pool().getNumJobs() == 0; });
        // What the job posted is shown before the next one.
        auto done = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([done] { *done = true; });
        tarnilbench::pumpMessagesUntil([done] { return *done; });
    }

    /** One progress tick, as the monitoring timer queues it, run to its end. */
    void tick()
    {
        ++ticks;
        controller->queueJob("progress", &AppController::updateProgress);
        while (controller->background().pool().getNumJobs() > 0)
            std::this_thread::yield();
    }

    int directoryRequestsSince(std::uint64_t sequence) const
    {
        const auto since = portal->requestsSince(sequence);
        return int(std::count_if(since.begin(), since.end(),
                                 [](const kvportal::RequestRecord& record)
                                 { return record.route == kvportal::Route::Directory; }));
    }

    std::uint64_t lastSequence() const
    {
        const auto all = portal->requests();
        return all.empty() ? 0 : all.back().sequence;
    }

    std::size_t documentSize = 0;

private:
    juce::File home;
    juce::File documentFile;
    std::unique_ptr<kvportal::PortalEmulator> portal;
    std::unique_ptr<AppController> controller;
    const std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();
    long ticks = 0;
};

void BM_MonitoredTick(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    AliceDesk desk(contentSize(state));
    const std::string source = textContent(desk.documentSize);
    AnchoredFigure figure(AnchoredFigure::Goal::cpuCostAtMost, tickGoal, "one digest pass over the document");
    long turn = 0;
    for (auto _ : state)
    {
        const auto [tick, digest] = tarnilbench::inTurn(
            turn++,
            [&]
            {
                const double cpuBefore = threadsCpuSeconds("Pool");
                const double wall = tarnilbench::secondsOf([&] { desk.tick(); });
                const double cpu = threadsCpuSeconds("Pool") - cpuBefore;
                desk.idle();
                return tarnilbench::Spent { wall, cpu };
            },
            [&] { return tarnilbench::leastPassesSpent({ tarnilbench::CryptoPass::ripemd160 }, source); });
        state.SetIterationTime(tick.wall);
        figure.add(tick, digest);
    }
    // An hour of ticks on the directory's clock, Erin missing from the directory all along.
    const auto mark = desk.lastSequence();
    const int hourOfTicks = tarnilbench::smokeRun() ? 20 : int(std::chrono::hours(1) / tickPeriod);
    for (int round = 0; round < hourOfTicks; ++round)
    {
        desk.tick();
        desk.idle();
    }
    state.counters["document_MiB"] = static_cast<double>(desk.documentSize) / mebibyte;
    state.counters["directory_requests_per_hour"] =
        desk.directoryRequestsSince(mark) * double(std::chrono::hours(1) / tickPeriod) / hourOfTicks;
    figure.report(state);
}

const bool registered = []
{
    // The goal is the largest document's: a tick's cost does not grow with the document, one pass does.
    benchmark::RegisterBenchmark("BM_MonitoredTick", BM_MonitoredTick)
        ->Arg(64)
        ->Iterations(tarnilbench::roundsInTurn(20))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
