#include "app/control/AppController.h"

#include "app/control/ControllerJob.h"
#include "app/control/ControllerTimers.h"
#include "app/control/DocumentProgress.h"
#include "app/control/SignatureRows.h"
#include "app/control/StatusLines.h"
#include "app/control/StatusStamp.h"
#include "app/control/ViewCalls.h"
#include "app/control/WideText.h"
#include "app/followup/SendOutcome.h"
#include "model/base/TextHelpers.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentCopy.h"
#include "services/signer/SignatureChecker.h"
#include "views/signatures/IncomingDocumentEntry.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace
{
/**
    Merges the portal's trailer into the text the holder signed from as a refresh would, through the gate: the
    trailer alone holds no content, so its rows can only be checked in the document. Null copy: no trailer.
*/
PortalFollowUp::SignatureMerge mergeStoppedSignature(AppController& controller, const kvinterfaces::KavroUser& holder,
                                                     const std::string& signedText, const juce::String& uid)
{
    PortalFollowUp::SignatureMerge result;
    std::string notice;
    if (signedText.empty() || !controller.availableStore->getDeliveryNotice(notice, widetext::toWide(uid)) ||
        notice.size() < 10)
        return result;
    const auto checked = std::make_shared<signaturerows::CheckedText>();
    const auto gate = controller.portalCopyGate(holder, checked);
    std::string merged = signedText;
    const auto admitted = gate.admit(notice, signedText);
    if (admitted.admitted())
    {
        controller.documentParser->mergeDocumentCopies(signedText, admitted.copyText, merged);
        if (gate.admitMerged(signedText, merged).admitted())
        {
            result.verdicts = checked->take(merged);
            if (!result.verdicts.has_value())
                result.verdicts = controller.signatureChecker->check(merged, holder);
        }
        else
            merged = signedText;
    }
    result.copy = controller.documentParser->parseDocumentCopy(merged, holder.getUserId());
    return result;
}

/** While something stopped is within its bound, it is asked about this often, with no click. */
const int followUpMilliseconds = 3000;
} // namespace

void AppController::askWhatBecameOf(portaloutcome::Request request, const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (uid.isEmpty())
        return;
    PortalFollowUp::StoppedSignature signature;
    if (request == portaloutcome::Request::signature)
    {
        // The text signed from, read anew: the invitation may have come with the token after the copy was made.
        signature.signedText = captureJobInput().documentText;
        try
        {
            if (const auto copy = documentParser->parseDocumentCopy(*signature.signedText, cardHolder.getUserId()))
                signature.cell = portaloutcome::cellToSign(*copy, cardHolder.getAddress());
        }
        catch (const std::exception&)
        {
            // No cell: nothing the portal holds can be told as the signature made.
        }
    }
    followUp.requestStopped(request, uid, std::move(signature));
    tellOutcome(statusstamp::now() + statuslines::askingWhatBecameOf(request, uid), uid,
                SignatureStatusLine::Weight::passing);
    queueSettling();
}

juce::String AppController::registeredNameOfShown() const
{
    const auto copy = document.copy();
    if (copy == nullptr || copy->getSubmissionId().empty())
        return {};
    const auto name = widetext::toJuce(copy->getSubmissionId() + u"." + copy->getRegisteredCopyNumber());
    // Only a registered copy has the portal's name, of 22 characters.
    return name.length() == 22 ? name : juce::String();
}

PortalFollowUp::Portal AppController::followUpPortal()
{
    return { serviceFactory->getIncomingDocumentStore(), availableStore, documentParser, explorerService,
             [this](const kvinterfaces::KavroUser& holder, const std::string& signedText, const juce::String& uid)
             { return mergeStoppedSignature(*this, holder, signedText, uid); } };
}

void AppController::queueSettling()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A refresh, a start, a Cancel: accepted documents are counted once in each.
    followUp.newRound();
    if (followUp.hasStopped())
        queueJob("settleStopped", &AppController::settleStoppedRequests);
    if (!followUp.acceptances().outstanding(cardHolder.getUserId()).empty())
        queueJob("fetchAccepted", &AppController::fetchAcceptedCopies);
    keepFollowingUp();
}

void AppController::keepFollowingUp()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!followUp.asksOnItsOwn())
    {
        work.pause(BackgroundWork::Timer::followUp);
        return;
    }
    if (!work.isRunning(BackgroundWork::Timer::followUp))
        work.start(BackgroundWork::Timer::followUp, std::make_unique<FollowUpAsker>(*this), followUpMilliseconds);
}

void FollowUpAsker::tick()
{
    controller.followUpTick();
}

void AppController::followUpTick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The same kind as after a refresh: one look at a time.
    if (followUp.hasStopped())
        queueJob("settleStopped", &AppController::followUpStopped);
    keepFollowingUp();
}

void AppController::settleStoppedRequests(const JobInput& input)
{
    jassert(ControllerJob::current() != nullptr);
    lookAtStopped(input, true);
}

void AppController::followUpStopped(const JobInput& input)
{
    jassert(ControllerJob::current() != nullptr);
    // No new listing on the timer: it would bring the Incoming tab in front of whatever the holder went on to.
    lookAtStopped(input, false);
}

void AppController::lookAtStopped(const JobInput& input, bool listFirst)
{
    using Stage = PortalFollowUp::Stage;
    using portaloutcome::Request;
    const auto stopScope = ControllerJob::stopRequestsWithJob();
    const auto mustStop = [] { return ControllerJob::currentMustStop(); };
    const auto portal = followUpPortal();
    // The listing is taken anew first, so that the outcome is told below what it shows; never over a document
    // shown, whose views would give way to the list.
    if (listFirst && followUp.asksAboutAnswers() && input.documentFile.isEmpty())
        listIncomingDocuments(input);
    for (const auto& finding : followUp.lookAtRequests(portal, input.holder, mustStop))
    {
        if (mustStop())
            return;
        // The signature the portal made reaches the file as a refresh brings it: through the portal gate.
        if (finding.stage == Stage::carriedOut && finding.request == Request::signature)
            progress->refresh(input, document.isMonitoring());
        const auto line = statusstamp::now() + finding.line;
        postFromJob(input, std::nullopt,
                    [this, finding, line]
                    { operations.run([this, finding, line] { tellFinding(finding, line); }, false); });
        if (finding.stage == Stage::carriedOut && finding.request == Request::accept)
            fetchAcceptedCopies(input);
    }
    // A refresh may re-send past the timed pauses; the timer keeps to them.
    for (const auto& finding : followUp.lookAtSends(portal, mustStop, listFirst))
    {
        // The registration goes to the sealed document's own file, whatever is shown by then.
        if (finding.stage == Stage::carriedOut)
            keepRegistration(finding.path, finding.registered);
        const auto line = statusstamp::now() + finding.line;
        const auto weight = finding.stage == Stage::carriedOut || finding.stage == Stage::notCarriedOut
                                ? SignatureStatusLine::Weight::final
                                : SignatureStatusLine::Weight::passing;
        postFromJob(input, std::nullopt,
                    [this, line, weight, path = finding.path]
                    { operations.run([this, line, weight, path] { tellOutcome(line, {}, weight, path); }, false); });
    }
}

void AppController::tellFinding(const PortalFollowUp::RequestFinding& finding, const juce::String& line)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using portaloutcome::Request;
    // Told already, when the holder answered again while the look ran: once is enough.
    const auto kept = followUp.unsettledRequests();
    if (std::none_of(kept.begin(), kept.end(),
                     [&finding](const PortalFollowUp::UnsettledRequest& stopped)
                     { return stopped.request == finding.request && stopped.uid == finding.uid; }))
        return;
    followUp.told(finding);
    const bool carriedOut = finding.stage == PortalFollowUp::Stage::carriedOut;
    const auto wideUid = widetext::toWide(finding.uid);
    const bool listed = std::any_of(incomingDocuments.begin(), incomingDocuments.end(),
                                    [&wideUid](const auto* entry) { return entry->docUid == wideUid; });
    // An answer the portal carried out takes the document off the shown list.
    if (carriedOut && finding.request != Request::signature && listed)
        resetIncomingList(finding.uid);
    const bool settled = carriedOut || finding.stage == PortalFollowUp::Stage::notCarriedOut;
    const bool another = aboutAnotherDocument(finding.uid, {});
    tellOutcome(line, finding.uid, settled ? SignatureStatusLine::Weight::final : SignatureStatusLine::Weight::passing);
    if (!carriedOut || finding.request != Request::signature)
        return;
    if (registeredNameOfShown() == finding.uid)
    {
        // As after a signature the holder waited for: nothing is left to sign, and the Signatures tab, where the
        // line is, comes to the front.
        document.setInvited(false);
        viewcalls::setDocButtons(*this,
                                 { { signingButton.isNotEmpty() ? signingButton : "av_Sign/Contract" }, { 0 }, {} });
        viewcalls::setSignatureButtons(*this, { { "av_Authenticate" }, { 0 }, { TRANS("Validate all signatures") } });
        viewcalls::setTabStates(*this, 1, 1, 2, 1);
        return;
    }
    // The alert of another document shown was given by tellOutcome.
    if (another)
        return;
    // The holder went on to the incoming list: told where it cannot be missed.
    const auto name = signatureStatus.nameOf(finding.uid);
    const auto words = line.fromFirstOccurrenceOf(" - ", false, false);
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, TRANS("Status"),
                                           name.isEmpty() ? words : words.replace(finding.uid, name), "OK");
}

void AppController::tellStoppedSend(const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String words;
    auto weight = SignatureStatusLine::Weight::final;
    // Named as every line names it, by what the holder sealed: the text sent, else the file itself.
    const auto entry = followUp.sends().entryOf(path);
    // The text the follow-up keeps is shared, never copied: a sealed document may be hundreds of megabytes.
    std::shared_ptr<const std::string> sealed;
    if (entry.has_value() && entry->sealed != nullptr)
        sealed = entry->sealed;
    else if (juce::MemoryBlock bytes; juce::File(path).loadFileAsData(bytes))
        sealed = std::make_shared<const std::string>(static_cast<const char*>(bytes.getData()), bytes.getSize());
    const auto name = sendoutcome::nameOf(*documentParser, sealed != nullptr ? *sealed : std::string(), path);
    switch (followUp.sendStopped(path))
    {
    case PortalFollowUp::StoppedSend::asked:
        words = sendoutcome::askedLine(name);
        weight = SignatureStatusLine::Weight::passing;
        // Asked at the follow-up's next tick, after the listing that the stop started.
        keepFollowingUp();
        break;
    case PortalFollowUp::StoppedSend::notSent:
    case PortalFollowUp::StoppedSend::none:
        words = sendoutcome::notSentLine(name);
        break;
    }
    tellOutcome(statusstamp::now() + words, {}, weight, path);
}

void AppController::fetchAcceptedCopies(const JobInput& input)
{
    jassert(ControllerJob::current() != nullptr);
    const auto stopScope = ControllerJob::stopRequestsWithJob();
    const auto toFetch = followUp.acceptedToFetch(followUpPortal(), input.holder.getUserId(),
                                                  [] { return ControllerJob::currentMustStop(); });
    for (const auto& uid : toFetch)
    {
        if (ControllerJob::currentMustStop())
            return;
        // Refused on trust before, and nothing it rested on changed: told once, not fetched again.
        if (keptOutOnTrust(input.holder.getUserId(), uid))
            continue;
        juce::String refusal;
        std::optional<trustrefusal::Found> trust;
        try
        {
            auto fetched = std::make_shared<FetchedCopy>(fetchAdmittedCopy(input.holder, uid, &refusal, &trust));
            if (ControllerJob::currentMustStop())
                return;
            postFromJob(input, std::nullopt,
                        [this, uid, fetched, generation = input.documentGeneration] {
                            operations.run([this, uid, fetched, generation]
                                           { keepAcceptedCopy(uid, *fetched, generation); },
                                           false);
                        });
        }
        catch (const std::exception&)
        {
            if (ControllerJob::currentMustStop())
                return;
            // Refused on trust, it is held back and told now, whatever is shown; else the next refresh fetches it.
            if (trust.has_value())
            {
                followUp.acceptances().holdBack(input.holder.getUserId(), uid, trust->holdKey);
                postFromJob(input, std::nullopt,
                            [this, uid, found = *trust]
                            { operations.run([this, uid, found] { tellTrustRefusal(uid, found); }, false); });
            }
            // The document stays in the ledger, and Retry offers it now.
            postFromJob(input, input.documentGeneration,
                        [this, uid, refusal]
                        {
                            operations.run(
                                [this, uid, refusal]
                                {
                                    if (!document.isUnsaved())
                                        offerFetchRetry(uid, refusal);
                                },
                                false);
                        });
        }
    }
}

void AppController::keepAcceptedCopy(const juce::String& uid, const FetchedCopy& fetched, unsigned generation)
{
    // A fetch that ran meanwhile (Retry) may have written it already.
    if (!followUp.acceptances().holds(cardHolder.getUserId(), uid))
        return;
    const auto file = writeFetchedCopy(uid, fetched);
    if (file == juce::File())
        return;
    // It is shown as an accept shows it, unless the holder went on to another document meanwhile.
    const bool shown = work.documentGeneration() == generation && !document.isUnsaved();
    if (shown)
    {
        // The copy takes the window as after an Accept: the start's listing no longer comes over it.
        work.pause(BackgroundWork::Timer::incoming);
        showFetchedFile(fetched, file);
        loadFetchedDocument();
    }
    // Named as the list named it, by the reference and subject of the copy the gate let in.
    if (fetched.copy != nullptr)
        signatureStatus.nameDocument(uid, widetext::toJuce(fetched.copy->getSenderReference()),
                                     widetext::toJuce(fetched.copy->getTitle()));
    const auto name = signatureStatus.nameOf(uid).isNotEmpty() ? signatureStatus.nameOf(uid) : uid;
    // The Envelope's line names the file by its path, as after any fetch, when it is this document's Envelope.
    if (shown)
        viewcalls::setEnvelopeInfo(*this,
                                   statusstamp::now() + portaloutcome::fetchedLine(name, file.getFullPathName()));
    tellOutcome(statusstamp::now() + portaloutcome::fetchedLine(name, file.getFileName()), uid,
                SignatureStatusLine::Weight::final);
}

bool AppController::aboutAnotherDocument(const juce::String& uid, const juce::String& path)
{
    // The incoming list shows no document: its line is every document's.
    const auto shownFile = document.path();
    if (shownFile.isEmpty() || (uid.isEmpty() && path.isEmpty()))
        return false;
    if (uid.isNotEmpty())
        return uid != registeredNameOfShown();
    return juce::File(path) != juce::File(shownFile);
}

void AppController::tellOutcome(const juce::String& line, const juce::String& uid, SignatureStatusLine::Weight weight,
                                const juce::String& path)
{
    if (aboutAnotherDocument(uid, path))
    {
        // The lines of the document shown stay its own; what became of another is told where it cannot be missed.
        if (weight != SignatureStatusLine::Weight::final)
            return;
        const auto name = signatureStatus.nameOf(uid);
        const auto words = line.fromFirstOccurrenceOf(" - ", false, false);
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, TRANS("Status"),
                                               name.isEmpty() ? words : words.replace(uid, name), "OK");
        return;
    }
    viewcalls::keepSignatureOutcome(*this, line, uid, weight);
    // The holder on the Document tab reads it there too.
    if (document.path().isNotEmpty() && viewcalls::getCurrentTab(*this) == 1)
    {
        viewcalls::setDocInfo(*this, signatureStatus.keptOutcome());
        documentLineTellsOutcome = true;
    }
}
