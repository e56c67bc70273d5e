#include "app/control/AppController.h"
#include "app/control/GatedOperations.h"

#include "app/control/ControllerTimers.h"
#include "app/control/common/DispatchRules.h"
#include "app/control/common/FailureAdvice.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/StartButtons.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/ShownSignatureCheck.h"
#include "app/text/StatusStamp.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"
#include "views/look/ProgramDialogs.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <utility>

namespace
{
juce::String signatureCaption(int count)
{
    return juce::String(count) + (count == 1 ? TRANS(" signature") : TRANS(" signatures"));
}

int signedCount(const std::shared_ptr<kvinterfaces::DocumentCopy>& copy)
{
    if (copy == nullptr)
        return 0;
    int count = 0;
    for (const auto& signatory : copy->getSignatories())
        if (signatory != nullptr && kvservice::isSigned(*signatory))
            ++count;
    return count;
}

const char* const sealEnabledTip = "Seal the envelope and dispatch to participants";
const char* const sealDisabledTip = "Requires reference, subject and minimum 1 recipient before Sealing";
const char* const openTip = "Open this envelope, decrypt the attached document content";
} // namespace

void AppController::dispatch(const juce::String& message)
{
    const auto parsed = dispatchrules::parseMessage(message);
    switch (parsed.key)
    {
    case dispatchrules::MessageKey::init:
    {
        identifyUser();
        // What came while the holder was asked for runs now, in order; without a holder it is dropped.
        const auto waiting = std::exchange(waitingMessages, {});
        if (isHolderKnown())
            for (const auto& waitingMessage : waiting)
                dispatch(waitingMessage);
        return;
    }
    case dispatchrules::MessageKey::query:
        if (!isHolderKnown())
        {
            waitingMessages.add(message);
            return;
        }
        if (!mayReplaceDocument())
            return;
        stopBackgroundWork();
        incoming.show();
        return;
    case dispatchrules::MessageKey::command:
    {
        if (!isHolderKnown())
        {
            waitingMessages.add(message);
            return;
        }
        const juce::File file(dispatchrules::commandPath(parsed.value));
        if (dispatchrules::commandPath(parsed.value).isEmpty() || !file.existsAsFile())
            return;
        const auto fullPath = file.getFullPathName();
        const bool document = fullPath.toUpperCase().endsWith(".KVX");
        if (!document && !dispatchrules::acceptsDrop(fullPath))
            return;
        if (!mayReplaceDocument())
            return;
        stopBackgroundWork();
        if (document)
            loadDocumentFile(fullPath);
        else
            contentFiles.importFile(fullPath);
        return;
    }
    case dispatchrules::MessageKey::click:
        dispatchClick(parsed.value);
        return;
    case dispatchrules::MessageKey::none:
        return;
    }
}

void AppController::dispatchClick(const juce::String& id)
{
    // An outcome on the status line stays until the holder does something.
    viewcalls::holderActedOnSignatureStatus(views);
    if (views.documentLineTellsOutcome)
    {
        views.documentLineTellsOutcome = false;
        viewcalls::setDocInfo(views, "[" + getDisplayName() + "]");
    }
    if (id == "av_Exit" || id == "av_Restart" || id == "av_Abort" || id == "av_Refresh")
        leaveDocument(id);
    else if (id == "av_Accept")
        acceptOrRefuse(true);
    else if (id == "av_Retry")
        incoming.fetchAndLoad(viewcalls::getDocUid(views), true);
    else if (id == "av_Refuse")
        acceptOrRefuse(false);
    else if (id == "av_Ignore")
        ignoreIncoming();
    else if (id == "av_Create")
    {
        viewcalls::setTabStates(views, -1, 2, 1, -1);
        viewcalls::setSignatureButtons(views, startbuttons::createAndLoad(0));
    }
    else if (id == "av_Load")
        contentFiles.browse(TRANS("Select a Kavro Document (file *.kvx)"), "*.kvx");
    else if (id == "av_Import")
        contentFiles.browse(TRANS("Select a document content to import (*.pdf, *.txt)"), "*.pdf;*.txt");
    else if (id == "av_Export")
        contentFiles.exportContent();
    else if (id == "av_Edit")
    {
        if (mayReplaceDocument())
            contentFiles.editNewText();
    }
    else if (id == "av_Envelope")
        prepareEnvelope();
    else if (id == "av_Open")
        openDocument();
    else if (id == "av_Sign")
        signFromDocumentView();
    else if (id == "av_Sign/Consent" || id == "av_Sign/Contract")
        signOpenedDocument(id);
    else if (id == "av_Refresh(on)")
    {
        document.setMonitoring(true);
        startProgressTimer();
        // What could not be checked is asked about at once: the holder asked for it.
        signatureCheck->queueAgain(ShownSignatureCheck::Asked::holder);
    }
    else if (id == "av_Refresh(off)")
    {
        document.setMonitoring(false);
        deleteProgressTimer();
    }
    else if (id == "av_Seal")
        sealAndSend();
    else if (id == "av_re-Send")
        sending.resend();
    else if (const auto asked = dispatchrules::askedAgainUid(id); asked.isNotEmpty())
        incoming.askAgain(asked);
}

void AppController::showFailure(const juce::String& title, const juce::String& status)
{
    // A request the holder stopped is no failure.
    if (status.isEmpty() || status.startsWith("OK:") || failureadvice::kindOf(status) == failureadvice::Kind::cancelled)
        return;
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, TRANS(title),
                                      failureadvice::alertMessage({}, status), "OK");
}

bool AppController::envelopeComplete()
{
    return dispatchrules::isFieldSet(viewcalls::getReference(views)) &&
           dispatchrules::isFieldSet(viewcalls::getSubject(views)) && !viewcalls::getParticipants(views, true).empty();
}

bool AppController::isHolderKnown() const
{
    return displayName.isNotEmpty() && !displayName.startsWith("ERROR");
}

bool AppController::askBeforeDropping(const juce::String& goOnButton, bool leavingProgram)
{
    // One question per change: what the holder let go at a hand-over is not asked about again at the next Load.
    if (!document.isUnsaved() || document.areChangesLetGo())
        return true;
    if (envelopeComplete())
        saveDocumentReporting();
    if (!document.isUnsaved())
        return true;
    // Loading, importing or a new text replaces the document; only leaving exits or restarts.
    const bool goOn =
        programdialogs::ask(
            TRANS("Unsaved changes"),
            leavingProgram ? TRANS("(A document requires a reference, subject, and minimum 1 recipient to be "
                                   "saved)\nIf you exit or restart the application now, unsaved changes will be lost")
                           : TRANS("(A document requires a reference, subject, and minimum 1 recipient to be "
                                   "saved)\nIf you go on, the unsaved changes of the open document will be lost"),
            juce::MessageBoxIconType::InfoIcon,
            { { goOnButton, 1, juce::KeyPress(juce::KeyPress::returnKey) },
              { TRANS("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey) } }) != 0;
    if (goOn)
        document.letChangesGo();
    return goOn;
}

bool AppController::mayReplaceDocument()
{
    return askBeforeDropping(TRANS("av_Continue"), false);
}

void AppController::leaveDocument(const juce::String& id)
{
    if (id != "av_Abort" && !askBeforeDropping(id == "av_Exit" ? TRANS("Exit") : TRANS("Restart"), true))
        return;
    if (id == "av_Exit")
    {
        // Nothing is shown again on the way out: the window goes at once and no new listing starts.
        requestQuit();
        return;
    }
    // A sealed document on its way, or left after a failed sending: what became of it is told once it stopped.
    const auto stoppedSend = followUp.leaveSending();
    stopBackgroundWork();
    document.setUnsaved(false);
    viewcalls::newTextDocument(views);
    viewcalls::clearEnvelope(views);
    document.setPath({});
    incoming.show();
    viewcalls::layOutDocView(views);
    if (stoppedSend.path.isNotEmpty())
        followUp.tellStoppedSend(stoppedSend);
}

void AppController::acceptOrRefuse(bool accept)
{
    const auto uid = viewcalls::getSelectedDocUid(views, incoming.selectedUid);
    if (uid.isEmpty())
    {
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, TRANS("No document is selected"),
                                          accept
                                              ? TRANS("Please, click first on the document you are willing to accept ")
                                              : TRANS("Please, click first on the document you are willing to refuse "),
                                          "OK");
        return;
    }
    if (!followUp.mayAnswerAgain(uid))
        return;
    incoming.holdChoice();
    stopBackgroundWork();
    juce::String status;
    incoming.selectedUid = uid;
    runCardGatedOperation(accept ? &gatedoperations::accept : &gatedoperations::refuse, *this, status);
    if (failureadvice::kindOf(status) == failureadvice::Kind::cancelled)
    {
        // Cancel only stops the waiting: what the portal made of the answer is asked in the background and told
        // below a new listing, and no further window opens from this Cancel.
        if (!incoming.entries()->isEmpty())
            incoming.offerChoice();
        followUp.askWhatBecameOf(accept ? portaloutcome::Request::accept : portaloutcome::Request::refuse, uid);
        return;
    }
    // A reply lost after the portal took the acceptance: the document is fetched all the same.
    const bool accepted =
        status.startsWith("OK:") ||
        (accept && status.isNotEmpty() && followUp.acceptances().mayHaveLeft(cardHolder.getUserId(), uid) &&
         incoming.portalHoldsAcceptance(uid));
    if (accepted || (!accept && status.startsWith("OK:")))
    {
        incoming.takeOff(uid);
        if (accept)
            incoming.fetchAndLoad(uid);
        return;
    }
    showFailure(accept ? "ACCEPT Document Failure" : "REFUSE Document Failure", status);
    incoming.resumeChoice();
}

void AppController::ignoreIncoming()
{
    // Ignored until Refresh: no listing due (a postponed one) puts the list back.
    work.pause(BackgroundWork::Timer::incoming);
    viewcalls::setSignatureButtons(views, startbuttons::createAndLoad(1));
    viewcalls::showIncomingDocs(views, false);
    const int count = incoming.entries()->size();
    const auto suffix = count == 1 ? TRANS(" item") : TRANS(" items");
    viewcalls::setActivity(views, TRANS("Ignoring %d%s (click Refresh to restore display)")
                                      .replace("%d", juce::String(count))
                                      .replace("%s", suffix));
}

void AppController::openDocument()
{
    juce::String status;
    const auto keptPath = document.path();
    runCardGatedOperation(&gatedoperations::open, *this, status);
    if (!status.startsWith("OK:"))
    {
        // A stopped wait is no failure, but the holder is told that the document stays closed.
        if (failureadvice::kindOf(status) == failureadvice::Kind::cancelled)
            viewcalls::setEnvelopeInfo(
                views, statusstamp::now() +
                           TRANS(" - The document was not opened: you stopped the wait. Open asks the portal again."));
        showFailure("OPEN Document Failure", status);
        return;
    }
    if (document.isUnsaved())
        document.write();
    viewcalls::showContent(views, document.content());
    if (viewcalls::hasTextContent(views))
        viewcalls::setTitlePath(views, keptPath.replace(".kvx", ".txt", true));
    else if (viewcalls::hasPdfContent(views))
        viewcalls::setTitlePath(views, keptPath.replace(".kvx", ".A.pdf", true));
    viewcalls::setImportButtonState(views, false);

    const auto copy = document.copy();
    const int count = signedCount(copy);
    if (copy != nullptr && int(copy->getDocumentState()) <= 1)
    {
        prepareEnvelope();
        return;
    }
    viewcalls::setDocButtons(views,
                             { { count > 0 ? "av_Sign/Contract" : "av_Sign/Consent" },
                               { document.isInvited() ? 1 : 0 },
                               { count > 0 ? TRANS("Contract with the other signatories, adding your signature "
                                                   "on the document")
                                           : TRANS("Confirm your consent with your signature on the document") } });
    viewcalls::setEnvelopeButtons(views, { { "av_Open" }, { 0 }, { TRANS(openTip) } });
    const auto uid = viewcalls::getDocUid(views);
    if (count > 0)
        viewcalls::setOverlay(views, signatureCaption(count), uid);
    else if (uid.isNotEmpty())
        viewcalls::setOverlay(views, uid, {});
    viewcalls::setTabStates(views, 1, 2, 1, 1);
}

bool AppController::signWithTheCard()
{
    // An earlier signature the portal may still make is asked about, as a second answer is.
    if (!followUp.mayAnswerAgain(registeredNameOfShown(), true))
        return false;
    juce::String status;
    runCardGatedOperation(&gatedoperations::sign, *this, status);
    if (!status.startsWith("OK:"))
    {
        // A signature the portal was asked to make may be made all the same: asked in the background and told.
        if (failureadvice::kindOf(status) == failureadvice::Kind::cancelled)
            followUp.askWhatBecameOf(portaloutcome::Request::signature, registeredNameOfShown());
        showFailure("SIGN Document Failure", status);
        return false;
    }
    if (document.isUnsaved())
        document.write();
    document.setInvited(false);
    return true;
}

void AppController::signFromDocumentView()
{
    if (document.isUnsaved() && !saveDocumentReporting())
        return;
    if (!signWithTheCard())
        return;
    document.setLastSignatory(false);
    viewcalls::setDocButtons(views, { { "av_Sign" }, { 0 }, {} });
    viewcalls::setOverlay(views, "1" + TRANS(" signature"), {});
    viewcalls::setEnvelopeButtons(views,
                                  { { "av_Seal" }, { document.isPreparing() ? 1 : 0 }, { TRANS(sealEnabledTip) } });
    viewcalls::setSignatureButtons(views, { { "av_Authenticate" }, { 0 }, { TRANS("Validate all signatures") } });
    viewcalls::setThirdTabCaption(views, signatureCaption(1));
    viewcalls::setTabStates(views, 2, 1, 1, -1);
    displayDocument();
    viewcalls::setThirdTabCaption(views, signatureCaption(views.signatureList.size()));
}

void AppController::signOpenedDocument(const juce::String& id)
{
    followUp.signingPressed(id);
    if (!signWithTheCard())
        return;
    displayDocument();
    viewcalls::setDocButtons(views, { { id }, { 0 }, {} });
    viewcalls::setEnvelopeButtons(views, { { "av_Open" }, { 0 }, { TRANS(openTip) } });
    viewcalls::setSignatureButtons(views, { { "av_Authenticate" }, { 0 }, { TRANS("Validate all signatures") } });
    viewcalls::setTabStates(views, 1, 1, 2, 1);
    const auto caption = signatureCaption(views.signatureList.size());
    viewcalls::setThirdTabCaption(views, caption);
    // The status line counts what the tab now shows, as a refresh would.
    viewcalls::setSignatureInfo(views, statusstamp::atTimeOfDay() + " - " + caption);
}

void AppController::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    try
    {
        if (source == nullptr)
            return;
        if (viewcalls::isEnvelopeSource(views, source))
        {
            if (viewcalls::isEnvelopeReadOnly(views))
                return;
        }
        else if (viewcalls::isTextRenderingSource(source))
        {
            if (viewcalls::isDocReadOnly(views) || viewcalls::isEnvelopeReadOnly(views))
                return;
        }
        document.setUnsaved(true);
        setSealButton();
    }
    catch (const std::exception& failure)
    {
        DBG("change callback failed: " << failure.what());
    }
}

void AppController::setSealButton()
{
    const bool complete = envelopeComplete();
    viewcalls::setEnvelopeButtons(
        views, { { "av_Seal" }, { complete ? 1 : 0 }, { complete ? TRANS(sealEnabledTip) : TRANS(sealDisabledTip) } });
}
