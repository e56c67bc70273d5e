#include "app/control/AppController.h"

#include "app/control/ControllerJob.h"
#include "app/control/ControllerTimers.h"
#include "app/control/DocumentProgress.h"
#include "app/control/FailureAdvice.h"
#include "app/control/SentRegistration.h"
#include "app/control/ShownCause.h"
#include "app/control/ShownSignatureCheck.h"
#include "app/control/StartButtons.h"
#include "app/control/StatusLines.h"
#include "app/control/ViewCalls.h"
#include "app/control/gate/SealedBy.h"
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
const int transmissionMilliseconds = 1000;
const int incomingMilliseconds = 1000;
// A listing that did not reach the portal is tried again at this pace while the list is in sight.
const int postponedListingMilliseconds = 10000;
const int progressMilliseconds = 4100;

} // namespace

void CheckCard::tick()
{
    controller.checkCardPresence();
}

void DocSender::tick()
{
    // The job runs once per arming.
    stopTimer();
    controller.queueJob("transmit", &AppController::transmitDocument);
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

void SignatureRechecker::tick()
{
    controller.queueJob("recheck", &AppController::recheckSignatures);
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

void AppController::startTransmissionTimer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Named now, from the copy already read: an Abort names it without reading the sealed text again.
    followUp.sendingArmed(document.path(), sendoutcome::nameOf(document.copy().get(), document.path()));
    work.start(BackgroundWork::Timer::transmission, std::make_unique<DocSender>(*this), transmissionMilliseconds);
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

void AppController::transmitDocument(const JobInput& input)
{
    jassert(ControllerJob::current() != nullptr);
    auto stopScope = ControllerJob::stopRequestsWithJob();
    const auto path = input.documentFile;
    // Only the holder's own seal goes: one that checks valid with the certificate on the card, whatever the
    // seal's banner says (Load, Send and re-Send all come here).
    bool ownSeal = false;
    bool unconfirmed = false;
    try
    {
        if (services.signatureChecker != nullptr)
        {
            const auto verdicts = services.signatureChecker->check(*input.documentText, input.holder);
            ownSeal = sealedby::holder(verdicts);
            unconfirmed =
                !ownSeal && sealedby::unconfirmedByCard(verdicts, *input.documentText, input.holder.getAddress());
        }
    }
    catch (const std::exception&)
    {
        ownSeal = false; // not a document the check can read: nothing is sent
    }
    if (ControllerJob::currentMustStop())
        return;
    if (unconfirmed)
    {
        // The holder's seal, as far as anyone can tell without the card: not another person's, and sent once the
        // card answers.
        postFromJob(input, input.documentGeneration,
                    [this, path]
                    {
                        viewcalls::alertLater(views, TRANS("Status"),
                                              TRANS("Your card did not confirm this document's seal: it is not sent. "
                                                    "Check that your card is in its reader, then resend it."),
                                              juce::MessageBoxIconType::WarningIcon);
                        offerResend(path);
                    });
        return;
    }
    if (!ownSeal)
    {
        postFromJob(input, input.documentGeneration,
                    [this]
                    {
                        viewcalls::setDocState(views, 2, -1);
                        viewcalls::setWarning(views,
                                              TRANS("This document was sealed by another person: it is not sent"));
                    });
        return;
    }
    // Until its file holds the registration, the sealed document is one to name at quit: a stop may cut the
    // request after the portal registered it (sending the file again gives the same registration back).
    followUp.sends().sent(path, input.documentText,
                          sendoutcome::nameOf(document.copyOf(input.documentGeneration).get(), path));
    // While the portal is waited for, the Envelope's line says what is going on.
    postFromJob(input, input.documentGeneration,
                [this, path] { viewcalls::setEnvelopeInfo(views, path + "(SEALED)" + sendoutcome::beingSentMark()); });
    try
    {
        const auto reply = services.explorer->transmitDocument(*input.documentText);
        const auto registered = sentregistration::textToKeep(
            *input.documentText, reply, { services.copyGate(input.holder), *services.parser, *services.availableStore },
            [] { return ControllerJob::currentMustStop(); });
        followUp.keepRegistration(path, registered);
        if (ControllerJob::currentMustStop() || work.documentGeneration() != input.documentGeneration)
            return; // stopped, or another document is shown; the sealed one's file has its registration
        const auto copy = services.parser->parseDocumentCopy(registered, input.holder.getUserId());
        auto generation = input.documentGeneration;
        if (!document.replaceIfCurrent(generation, std::make_shared<const std::string>(registered), copy))
            return;
        document.setMonitoring(true);
        const auto registeredDate = widetext::fromUtf8(copy->getRegisteredDate().formatShort());
        const auto uid = portaloutcome::registeredName(*copy);
        postFromJob(input, generation,
                    [this, path, registeredDate, uid]
                    {
                        viewcalls::alertLater(views, TRANS("Status"), TRANS("Document Transmitted OK and Registered"),
                                              juce::MessageBoxIconType::InfoIcon);
                        viewcalls::setDocState(views, 3, -1);
                        viewcalls::setWarning(views, {});
                        viewcalls::setRegisteredDate(views, registeredDate);
                        viewcalls::setDocUid(views, uid);
                        viewcalls::setEnvelopeInfo(views, path + "(REGISTERED)");
                        followUp.sendingRegistered(path);
                        viewcalls::setEnvelopeButtons(views, { { "av_re-Send" }, { 0 }, {} });
                        viewcalls::setDocButtons(views, { { "av_Sign/Contract" }, { 0 }, {} });
                        // The journal describes the registered document, not the sealed one that awaited sending;
                        // its signers once the check of the registered text ends.
                        viewcalls::showProgress(views, document.copy(), true, {});
                        signatureCheck->queue();
                        startProgressTimer();
                        viewcalls::setJournalInfo(views,
                                                  TRANS("... contacting server to monitor document progress ..."));
                        viewcalls::setRefreshToggle(views, true);
                        viewcalls::setTabStates(views, 1, 1, 1, 2);
                    });
        // What the portal's copy brought beside the registration (the rows of those who signed since, a later
        // state) is shown as a refresh shows it.
        if (registered != reply)
            progress->show(input, generation, copy, registered, false, true);
    }
    catch (const std::exception& failure)
    {
        // A document that never left whole was not sent: the quit and the Abort say so.
        if (!kvcomm::bodyLeftWhole(failure))
            followUp.sends().notSent(path);
        // Stopped: whoever stopped it tells what became of it.
        if (ControllerJob::currentMustStop())
            return;
        const auto cause = showncause::of(failure);
        postFromJob(input, input.documentGeneration,
                    [this, path, cause]
                    {
                        viewcalls::alertLater(
                            views, TRANS("Communication Error"),
                            failureadvice::alertMessage(
                                TRANS("Document [%s]\nTransmission FAILURE").replace("%s", path), cause),
                            juce::MessageBoxIconType::WarningIcon);
                        offerResend(path);
                    });
    }
}

void AppController::offerResend(const juce::String& path)
{
    viewcalls::setEnvelopeInfo(views, path + "(TRANSMIT FAILURE)");
    // Nothing is on its way any more; the signatures the sealed document bears stay listed.
    viewcalls::setWarning(views, {});
    viewcalls::setTabStates(views, 2, 1, 1, -1);
    viewcalls::setDocState(views, 4, -1);
    viewcalls::setEnvelopeButtons(
        views, { { "av_re-Send", "av_Abort" },
                 { 1, 1 },
                 { TRANS("Try resending this document"),
                   TRANS("Abort and do something else (retry later on by reloading this .kvx file)") } });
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

void AppController::checkShownSignatures(const JobInput& input)
{
    signatureCheck->run(input, ShownSignatureCheck::Asked::display);
}

void AppController::recheckSignatures(const JobInput& input)
{
    signatureCheck->run(input, ShownSignatureCheck::Asked::timer);
}

void AppController::recheckAskedByHolder(const JobInput& input)
{
    signatureCheck->run(input, ShownSignatureCheck::Asked::holder);
}
