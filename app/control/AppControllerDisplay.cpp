/*
 * Turns the parsed copy of the open document into what the views show, and sets the buttons and
 * tabs that follow from it. displayDocument parses the stored text and stores the resulting copy.
 * It then fills the signature list and the envelope fields according to the document state. It
 * also records whether the document is being prepared, whether the holder is invited or the last
 * signatory, and whether it is monitored, before queuing the signature check. setupAfterLoading
 * runs after a successful display and reads the state and list it left. prepareEnvelope readies a
 * document under preparation for signing and sealing, giving it a file path first.
 */
#include "app/control/AppController.h"

#include "app/control/ControllerTimers.h"
#include "app/control/common/DispatchRules.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/DocumentFileNames.h"
#include "app/control/document/ShownSignatureCheck.h"
#include "app/control/gate/SealedBy.h"
#include "app/control/gate/SealedNotice.h"
#include "app/followup/PortalOutcome.h"
#include "app/text/StatusStamp.h"
#include "app/text/WideText.h"
#include "model/base/TextHelpers.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentCopy.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>

namespace
{
const char* const supportAddress = "https://support.kavro.example/incident";

// Picks the singular only for exactly one: 1 gives " signature", while 0 or 2 give " signatures",
// which the caller appends after the number.
juce::String signatureWord(int count)
{
    return count == 1 ? TRANS(" signature") : TRANS(" signatures");
}
} // namespace

// Leaves the incoming listing and hides it before emptying the signature rows, so a later fill
// starts from no rows.
void AppController::emptyLists()
{
    incoming.leave();
    viewcalls::showIncomingDocs(views, false);
    views.signatureList.clear();
}

// Returns false, after an alert naming the kept path, the cause and a support address, when
// parsing throws or yields no copy. The stored copy is then left untouched, so the caller can
// restore what it held. On success the copy is stored before any view is filled.
bool AppController::displayDocument()
{
    // The timer belongs to the document shown before; below it is started again only for a state 3
    // copy.
    deleteProgressTimer();
    // Taken before parsing, so the alert and the envelope info name the path the text came from.
    const auto keptPath = document.path();

    std::shared_ptr<kvinterfaces::DocumentCopy> copy;
    try
    {
        copy = services.parser->parseDocumentCopy(document.text(), cardHolder.getUserId());
        if (copy == nullptr)
            throw std::runtime_error("no document");
    }
    catch (const std::exception& failure)
    {
        const auto cause = showncause::of(failure);
        const auto text =
            kvutils::format(TRANS("Kavro Document [%s] is corrupted:\n%s\nPlease report incident (").toRawUTF8(),
                            keptPath.toRawUTF8(), cause.toRawUTF8()) +
            supportAddress + ").";
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               TRANS("Error: Document Parsing Failure"), widetext::fromUtf8(text),
                                               "OK");
        return false;
    }
    document.setCopy(copy);

    emptyLists();
    viewcalls::setActivity(views, TRANS("There are no items to display"));

    // Signature entries name the document by its registered identifier, so that their verification links hold.
    std::string documentId;
    // Only a copy in state 3 or above gets an identifier, joining partition, submission and copy
    // number with dots: "P", "S" and "2" give "P.S.2". Below state 3 it stays empty.
    if (int(copy->getDocumentState()) >= 3)
        documentId = widetext::wideToUtf8(copy->getPartitionId() + u"." + copy->getSubmissionId() + u"." +
                                          copy->getRegisteredCopyNumber());
    // Invited belongs to the document shown: a document without the holder's cell never inherits it.
    auto rows = ShownSignatureCheck::signedRows(*copy, cardHolder.getAddress(), documentId);
    for (auto& entry : rows.entries)
        views.signatureList.add(entry.release());
    // With no answer about the holder, the document is taken as not inviting them.
    document.setInvited(rows.holderInvited.value_or(false));
    viewcalls::showSignatures(views, true);
    viewcalls::clearEnvelope(views);

    const int state = int(copy->getDocumentState());
    viewcalls::setDocState(views, state, -1);
    // Reference, subject and, for a document past state 1, the participants come from this reading
    // rather than from the raw copy.
    const auto shown = document.sealedOrdersWords(copy, *services.parser, cardHolder.getUserId());
    viewcalls::setReference(views, shown->getSenderReference());
    viewcalls::setSubject(views, shown->getTitle());
    // Read after the list is filled, so it counts the rows just added. It steers read-only, the
    // blank participant row and whether the check is queued.
    const int count = views.signatureList.size();
    bool monitor = false;
    // At state 1 or below the document is marked as in preparation. Participants stay editable
    // only while nobody has signed, and an empty list gets one blank row to type into.
    if (state <= 1)
    {
        viewcalls::setCreatedDate(views, widetext::fromUtf8(copy->getDateCreated().formatIso()));
        viewcalls::showParticipants(views, *copy, false);
        viewcalls::setEnvelopeReadOnly(views, count > 0);
        if (count == 0)
            viewcalls::addEmptyParticipantRow(views);
        document.setPreparing(true);
        // An invited holder of a document in preparation is also its last signatory.
        document.setLastSignatory(document.isInvited());
    }
    else
    {
        const auto sent = copy->getDateSent();
        viewcalls::setSealedDate(views, dispatchrules::isNullDate(sent) ? juce::String()
                                                                        : widetext::fromUtf8(sent.formatShort()));
        if (state >= 3)
        {
            viewcalls::setRegisteredDate(views, widetext::fromUtf8(copy->getRegisteredDate().formatShort()));
            viewcalls::setDocUid(views, portaloutcome::registeredName(*copy));
        }
        viewcalls::showParticipants(views, *shown, true);
        viewcalls::setEnvelopeReadOnly(views, true);
        document.setPreparing(false);
        document.setLastSignatory(false);
        // Only states 2 and 3 are monitored; higher states are shown but not followed.
        monitor = state == 2 || state == 3;
    }
    viewcalls::setEnvelopeInfo(views, keptPath);
    // The content stays editable only for text content in preparation that nobody has signed yet.
    viewcalls::setDocReadOnly(views, !(viewcalls::hasTextContent(views) && count == 0 && document.isPreparing()));
    document.setUnsaved(false);
    // Nobody is shown as having signed before the check queued below has found it valid.
    viewcalls::showProgress(views, copy, false, {});
    document.setMonitoring(monitor);
    // A registered document goes on being monitored after any redisplay (signing, say), not only after a load.
    if (state == 3)
        startProgressTimer();
    // Until their check ends the rows say so, and the sender's seal counts only once checked.
    if (count > 0 || state >= 2)
        signatureCheck->queue();
    return true;
}

// Works on the copy displayDocument stored; with none it does nothing.
void AppController::setupAfterLoading()
{
    const auto copy = document.copy();
    if (copy == nullptr)
        return;
    const int count = views.signatureList.size();
    const auto caption = juce::String(count) + signatureWord(count);
    // A state 2 document is shown as sealed, with Open disabled, and the method ends here without
    // the monitoring steps below.
    if (int(copy->getDocumentState()) == 2)
    {
        // The portal registers a sealed document under the account that sends it: only the holder's own goes,
        // which the transmission itself checks; a seal that names another person is not even tried.
        if (sealedby::namesHolder(document.text(), cardHolder.getAddress()))
        {
            sending.arm();
            viewcalls::setDocState(views, 2, 7);
            viewcalls::setWarning(views, TRANS("Document transmission resumed! ongoing..."));
        }
        else
        {
            viewcalls::setDocState(views, 2, -1);
            viewcalls::setWarning(views, TRANS("This document was sealed by another person: it is not sent"));
        }
        viewcalls::setEnvelopeButtons(
            views, { { "av_Open" }, { 0 }, { TRANS("Open this envelope (disabled while re-transmitting)") } });
        viewcalls::setSignatureButtons(views, { { "av_Authenticate" }, { 0 }, { TRANS("Validate all signatures") } });
        viewcalls::setTabStates(views, 2, 0, 1, 1);
        viewcalls::setSignatureInfo(views, TRANS("Sealed, and bearing so far ") + caption);
        viewcalls::setThirdTabCaption(views, caption);
        return;
    }
    if (document.isMonitoring())
    {
        viewcalls::setJournalInfo(views, TRANS("... contacting server to monitor document progress ..."));
        startProgressTimer();
    }
    viewcalls::setEnvelopeReadOnly(views, true);
    // Open is enabled only when the holder may open and no decrypted content is held yet, so an
    // opened envelope does not offer it again.
    const bool mayOpen = copy->canCurrentUserOpen();
    if (!mayOpen)
        viewcalls::setWarning(views, TRANS("you are not allowed to open"));
    viewcalls::setEnvelopeButtons(views, { { "av_Open" },
                                           { mayOpen && document.content().empty() ? 1 : 0 },
                                           { TRANS("Open this envelope, decrypt the attached document content") } });
    viewcalls::setSignatureButtons(views, { { "av_Authenticate" }, { 0 }, { TRANS("Validate all signatures") } });
    viewcalls::setTabStates(views, 2, 0, 1, 1);
    viewcalls::setDocInfo(views, "[" + displayName + "]");
    viewcalls::setSignatureInfo(views, statusstamp::atTimeOfDay() + " - " + caption);
    viewcalls::setThirdTabCaption(views, caption);
}

// A document with no path gets one built from the title and the current time in the working
// folder, before the buttons and the info line read it.
void AppController::prepareEnvelope()
{
    if (document.path().isEmpty())
    {
        auto file =
            documentfilenames::newDocumentFile(viewcalls::getTitlePath(views), juce::File::getCurrentWorkingDirectory(),
                                               kvutils::GeoDateTime().setNow().formatIso());
        // A new document never takes the file of another one.
        if (file.exists())
            file = file.getNonexistentSibling(false);
        document.setPath(file.getFullPathName());
    }
    // Sign needs the holder invited or last signatory. Seal needs the document in preparation or
    // the holder last signatory, and a saved document. Both need a complete envelope.
    const bool complete = envelopeComplete();
    const auto path = document.path();
    viewcalls::setDocButtons(views, { { "av_Sign" },
                                      { (document.isInvited() || document.isLastSignatory()) && complete ? 1 : 0 },
                                      { TRANS("Confirm your consent with your signature on the document") } });
    viewcalls::setEnvelopeButtons(
        views,
        { { "av_Seal" },
          { (document.isPreparing() || document.isLastSignatory()) && complete && !document.isUnsaved() ? 1 : 0 },
          { document.isUnsaved() ? TRANS("Save to ") + path + TRANS(", and Seal the envelope")
                                 : TRANS("Seal the envelope and dispatch to participants") } });
    viewcalls::setEnvelopeInfo(views, path);
    viewcalls::setEnvelopeReadOnly(views, false);
    viewcalls::setDocState(views, 1, -1);
    viewcalls::setTabStates(views, 2, 1, views.signatureList.isEmpty() ? -1 : 1, -1);
}
