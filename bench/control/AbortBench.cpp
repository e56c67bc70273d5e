// What an Abort of a send costs the message thread: Alice loads her sealed
// document of 1 GiB of content, the portal emulator holds its transmission,
// and she clicks Abort on the real controller. The figure is the wall time of
// the click's handling on the message thread (the stop of the running send
// included), beside one frame of 16 ms: a holder must never see the window
// stop for longer than a frame, whatever the document's size.
#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"
#include "bench/control/PumpMessages.h"

#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "services/factory/ServiceFactory.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/FaultRule.h"
#include "tools/portal/HolderDocuments.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/SoftwareHolder.h"
#include "tools/portal/World.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <time.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace
{
using tarnilbench::AnchoredFigure;

constexpr std::size_t mebibyte = 1024 * 1024;
constexpr double frameSeconds = 0.016;

double messageThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

const kvportal::World& deskWorld()
{
    static const kvportal::World world = []
    {
        auto spec = kvportal::smallWorld();
        spec.documents.clear();
        return kvportal::World::generate(spec);
    }();
    return world;
}

/** Alice's document of that much content, sealed for Bob and not yet sent. */
std::string sealedDocument(std::size_t contentSize)
{
    kvportal::installDocumentModel();
    kvportal::SoftwareHolder alice(deskWorld(), "alice");
    kvportal::HolderDocuments documents(alice);
    std::string content(contentSize, ' ');
    for (std::size_t i = 0; i < contentSize; ++i)
        content[i] = (i % 64 == 63) ? '\n' : static_cast<char>('a' + i % 26);
    auto document = documents.create(content, "Offer", "OF-2027-9", "C01-contract", false, "");
    content = {};
    document = documents.addAddressees(document, deskWorld(), { { "bob", 4, "" } });
    return documents.seal(document, "OF-2027-9");
}

/** Alice at her desk, the portal holding every transmission once its body arrived. */
class SendingDesk
{
public:
    explicit SendingDesk(std::size_t contentSize) : sealed(sealedDocument(contentSize))
    {
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        folder = juce::File::createTempFile("tarnil-abort-bench");
        folder.createDirectory();
        kvportal::EmulatorOptions options;
        options.port = 0;
        options.maxBodyBytes = sealed.size() + mebibyte;
        portal = std::make_unique<kvportal::PortalEmulator>(options);
        portal->loadWorld(deskWorld());
        portal->start();
        kvportal::FaultRule hold;
        hold.route = kvportal::Route::Transmit;
        hold.times = -1;
        hold.action = kvportal::FaultAction::hold();
        portal->addFault(hold);
        auto& readers = kvcardkit::EmulatedReaders::instance();
        readers.clear();
        readers.insertCard(readers.addReader(kvcardkit::EmulatedReaders::imageReaderName),
                           deskWorld().person("alice")->cardImage);
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portal->baseUrl()));
        controller->quitRequest = [] {};
        controller->identifyUser();
    }

    ~SendingDesk()
    {
        controller->stopBackgroundWork();
        controller.reset();
        portal->clearFaults();
        portal->stop();
        kvcardkit::EmulatedReaders::instance().clear();
        folder.deleteRecursively();
    }

    /** Loads a fresh file of the sealed document and waits until the portal holds its whole transmission. */
    bool sendUntilHeld(int round)
    {
        const auto file = folder.getChildFile("offer-" + juce::String(round) + ".kvx");
        file.replaceWithData(sealed.data(), sealed.size());
        const int heldBefore = portal->heldCount();
        controller->actionListenerCallback(actionmessage::make("COMMAND", file.getFullPathName()));
        return tarnilbench::pumpMessagesUntil([&] { return portal->heldCount() > heldBefore; });
    }

    /** The click on Abort, as the window hands it to the controller. */
    tarnilbench::Spent abort()
    {
        const double cpuBefore = messageThreadCpuSeconds();
        const double wall = tarnilbench::secondsOf(
            [&] { controller->actionListenerCallback(actionmessage::make("CLICK", "av_Abort")); });
        return { wall, messageThreadCpuSeconds() - cpuBefore };
    }

    /** Lets what the Abort started (the follow-up's listing) end before the next round. */
    void settle()
    {
        tarnilbench::pumpMessagesUntil([this] { return controller->background().pool().getNumJobs() == 0; });
    }

    std::size_t sealedSize() const { return sealed.size(); }

private:
    const std::string sealed;
    juce::File folder;
    std::unique_ptr<kvportal::PortalEmulator> portal;
    std::unique_ptr<AppController> controller;
};

void BM_AbortOfASend(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    SendingDesk desk(tarnilbench::benchSize(static_cast<std::size_t>(state.range(0)) * mebibyte));
    AnchoredFigure figure(AnchoredFigure::Goal::costAtMost, 1.0, "one frame of 16 ms");
    int round = 0;
    for (auto _ : state)
    {
        if (!desk.sendUntilHeld(round++))
        {
            state.SkipWithError("the portal never held the transmission");
            return;
        }
        const auto spent = desk.abort();
        state.SetIterationTime(spent.wall);
        figure.add(spent, { frameSeconds, frameSeconds });
        desk.settle();
    }
    state.counters["sealed_MiB"] = static_cast<double>(desk.sealedSize()) / mebibyte;
    figure.report(state);
}

const bool registered = []
{
    benchmark::RegisterBenchmark("BM_AbortOfASend", BM_AbortOfASend)
        ->Arg(1024)
        ->Iterations(tarnilbench::smokeRun() ? 1 : 4)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
