#include "app/control/AppController.h"

#include "app/control/ControllerTimers.h"
#include "app/control/common/ControllerJob.h"
#include "app/control/common/FailureAdvice.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/StartButtons.h"
#include "app/control/common/StatusLines.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/DocumentProgress.h"
#include "app/control/document/ShownSignatureCheck.h"
#include "app/control/gate/SealedBy.h"
#include "app/control/sending/SentRegistration.h"
#include "app/followup/PortalOutcome.h"
#include "app/followup/SendOutcome.h"
#include "app/text/StatusStamp.h"
#include "app/text/WideText.h"
#include "model/base/BinaryFile.h"
#include "model/base/TextHelpers.h"
#include "model/base/keException.h"
#include "services/comms/RequestFailure.h"
#include "services/comms/RequestStopScope.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentCopy.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
const int incomingMilliseconds = 1000;
// A listing that did not reach the portal is tried again at this pace while the list is in sight.
const int postponedListingMilliseconds = 10000;
const int progressMilliseconds = 4100;

} // namespace

void CheckCard::tick()
{
    controller.checkCardPresence();
}

void IncomingChecker::tick()
{
    stopTimer();
    controller.queueJob("listIncoming", [](AppController& owner, const AppController::JobInput& input)
                        { owner.getIncoming().list(input.holder, input.workGeneration); });
}

void UpdateChecker::tick()
{
    controller.queueJob("progress", &AppController::updateProgress);
}

AppController::JobInput AppController::captureJobInput()
{
    JUCE_ASSERT_MESSAGE_THREAD
    JobInput input;
    input.documentFile = document.path();
    input.holder = cardHolder;
    input.documentText = document.sharedText();
    input.documentGeneration = work.documentGeneration();
    input.workGeneration = work.workGeneration();
    return input;
}

void AppController::queueJob(const juce::String& kind, Job job)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (work.isStoppedAtQuit())
        return;
    auto input = captureJobInput();
    // A failure of a job whose work was stopped since is as dropped as its results.
    auto tellFailure = [this, input](const juce::String& cause)
    {
        postFromJob(input, std::nullopt,
                    [this, cause]
                    {
                        viewcalls::alertLater(views, TRANS("Error"),
                                              TRANS("A task in the background ended on an error and did not "
                                                    "finish:\n%s")
                                                  .replace("%s", cause),
                                              juce::MessageBoxIconType::WarningIcon);
                    });
    };
    work.queue(
        kind, [this, job, input] { job(*this, input); }, std::move(tellFailure));
}

void AppController::startProgressTimer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    work.start(BackgroundWork::Timer::progress, std::make_unique<UpdateChecker>(*this), progressMilliseconds);
}

void AppController::deleteProgressTimer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    work.remove(BackgroundWork::Timer::progress);
}

void AppController::startIncomingTimer(bool postponed)
{
    JUCE_ASSERT_MESSAGE_THREAD
    work.start(BackgroundWork::Timer::incoming, std::make_unique<IncomingChecker>(*this),
               postponed ? postponedListingMilliseconds : incomingMilliseconds);
}

void AppController::postFromJob(const JobInput& input, std::optional<unsigned> generation, std::function<void()> step)
{
    std::weak_ptr<bool> alive = aliveToken;
    juce::MessageManager::callAsync(
        [this, alive, begun = input.workGeneration, generation, step = std::move(step)]
        {
            const auto token = alive.lock();
            if (token == nullptr || !*token || !work.isCurrent(begun))
                return;
            if (generation.has_value() && work.documentGeneration() != *generation)
                return;
            step();
        });
}

void AppController::updateProgress(const JobInput& input)
{
    jassert(ControllerJob::current() != nullptr);
    auto stopScope = ControllerJob::stopRequestsWithJob();
    const auto copy = document.copy();
    const auto stopMonitoring = [this](const juce::String& journalLine, const juce::String& signatureLine)
    {
        // The timer belongs to the message thread, which may replace it meanwhile; a tick that slips in finds
        // the same stop conditions.
        work.pause(BackgroundWork::Timer::progress);
        document.setMonitoring(false);
        viewcalls::setRefreshToggle(views, false);
        if (journalLine.isNotEmpty())
            viewcalls::setJournalInfo(views, journalLine);
        if (signatureLine.isNotEmpty())
            viewcalls::setSignatureInfo(views, signatureLine);
    };
    if (copy != nullptr && int(copy->getDocumentState()) != 3)
    {
        juce::String line;
        // Rejected (4) is as final as completed or executed.
        if (int(copy->getDocumentState()) >= 4)
            line = statusstamp::shortTime() + TRANS(" - Document progress complete - Final state");
        postFromJob(input, input.documentGeneration, [stopMonitoring, line] { stopMonitoring(line, {}); });
        return;
    }
    const bool reachable = services.availableStore->documentExists(u"*.*");
    if (ControllerJob::currentMustStop())
        return;
    if (reachable)
    {
        progress->refresh(input, document.isMonitoring());
        return;
    }
    const juce::String said = showncause::portalAnswer([this] { services.availableStore->listDocuments(); });
    if (said.isNotEmpty())
    {
        const auto line = statusstamp::now() + " - " + said;
        postFromJob(input, input.documentGeneration, [stopMonitoring, line] { stopMonitoring(line, {}); });
        return;
    }
    const auto journalLine =
        statusstamp::now() + TRANS(" - NO server connection - document progress and journal not updated");
    const auto signatureLine = statusstamp::now() + TRANS(" - NO server connection - signatures' listing not updated");
    postFromJob(input, input.documentGeneration,
                [stopMonitoring, journalLine, signatureLine] { stopMonitoring(journalLine, signatureLine); });
}

void AppController::showRegistered(const JobInput& input, unsigned generation,
                                   std::shared_ptr<kvinterfaces::DocumentCopy> copy, const std::string& text)
{
    progress->show(input, generation, copy, text, false, true);
}

void AppController::followRegistered()
{
    JUCE_ASSERT_MESSAGE_THREAD
    signatureCheck->queue();
    startProgressTimer();
}

void AppController::queueRoomJob(const juce::String& kind, std::function<void(const JobInput& input)> job)
{
    queueJob(kind, [job = std::move(job)](AppController&, const JobInput& input) { job(input); });
}
