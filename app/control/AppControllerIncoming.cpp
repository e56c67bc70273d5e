/*
 * Handles the portal's list of incoming documents and the fetch of one accepted document.
 * showIncomingDocuments switches the third tab to the listing and starts the incoming timer.
 * offerIncomingChoice and resetIncomingList set the Accept, Refuse and Ignore buttons as rows are
 * offered or removed. In fetchAndLoadDocument, fetchAdmittedCopy downloads, admits and parses the
 * copy inside a portal call window, and writeFetchedCopy saves it and marks the acceptance
 * settled. The document is then loaded, or a Retry is offered. A copy refused on trust is held
 * back per holder and uid until keptOutOnTrust sees its published key change. The row kept by
 * rememberAcceptedRow is compared with the sealed document once it is loaded.
 */
#include "app/control/AppController.h"

#include "app/control/DocumentFileNames.h"
#include "app/control/FailureAdvice.h"
#include "app/control/PortalCallWindow.h"
#include "app/control/SealedBy.h"
#include "app/control/SealedNotice.h"
#include "app/control/ShownCause.h"
#include "app/control/StartButtons.h"
#include "app/control/StatusLines.h"
#include "app/control/StatusStamp.h"
#include "app/control/ViewCalls.h"
#include "app/control/WideText.h"
#include "model/base/TextHelpers.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentCopy.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <stdexcept>
#include <utility>

void AppController::showIncomingDocuments()
{
    const auto line = "[" + displayName + "]";
    viewcalls::setSignatureInfo(*this, line);
    viewcalls::setDocInfo(*this, line);
    // Refresh over the list keeps it in sight, rows and choice, until the new listing replaces it.
    const bool keepList = incomingViewShown && !incomingDocuments.isEmpty();
    if (!keepList)
    {
        signatureList.clear();
        viewcalls::showSignatures(*this, false);
        incomingDocuments.clear();
    }
    viewcalls::setThirdTabCaption(*this, TRANS("tab_Incoming"));
    incomingViewShown = true;
    viewcalls::setDocButtons(*this,
                             { { "av_Import", "av_Edit" },
                               { 1, 1 },
                               { TRANS("Create a new Kavro Document from an existing PDF or Text file (.pdf, .txt)"),
                                 TRANS("Edit a small plain text document/note from scratch") } });
    viewcalls::setTabStates(*this, -1, -1, 2, -1);
    if (keepList)
    {
        // Kept rows get the choice buttons back, since the holder's selection stays in sight.
        viewcalls::showIncomingDocs(*this, true);
        offerIncomingChoice();
    }
    else
    {
        viewcalls::setSignatureButtons(*this, startbuttons::createAndLoad(1));
        viewcalls::showIncomingDocs(*this, false);
    }
    startIncomingTimer();
    // A refresh, a restart and the start are the next chance for what a Cancel or a quit left unsettled.
    queueSettling();
    showStillAsking();
    // A wait still going on (Refresh pressed again) has just been stopped: the words say it is asked anew.
    const auto now = statusstamp::timeOfDay();
    viewcalls::setActivityBlinking(*this, viewcalls::isActivityBusy(*this) ? statuslines::askingForIncomingAgain(now)
                                                                           : statuslines::askingForIncoming(now));
}

void AppController::offerIncomingChoice()
{
    viewcalls::setSignatureButtons(*this,
                                   { { "av_Accept", "av_Refuse", "av_Ignore" },
                                     { 1, 1, 1 },
                                     { TRANS("Select one of the documents listed below and accept it"),
                                       TRANS("Select one of the documents listed below and definitely refuse it"),
                                       TRANS("Ignore documents listed below and load or create a Kavro Document") } });
}

void AppController::resetIncomingList(const juce::String& uid)
{
    // The buttons go off first, so they stay off when the list is already empty.
    viewcalls::setSignatureButtons(*this,
                                   { { "av_Accept", "av_Refuse", "av_Ignore" },
                                     { 0, 0, 0 },
                                     { TRANS("Select one of the documents listed below and accept it"),
                                       TRANS("Select one of the documents listed below and definitely refuse it"),
                                       TRANS("Ignore documents listed below and load or create a Kavro Document") } });
    if (incomingDocuments.isEmpty())
        return;
    const auto wideUid = widetext::toWide(uid);
    // Removal runs from the last index down, so removing a row never shifts a row not yet
    // compared; every row with that exact uid goes.
    for (int index = incomingDocuments.size(); --index >= 0;)
        if (incomingDocuments[index]->docUid == wideUid)
            incomingDocuments.remove(index);
    viewcalls::showIncomingDocs(*this, true);
    // The status line counts what the list now shows.
    viewcalls::setSignatureInfo(*this, statusstamp::now() +
                                           (incomingDocuments.isEmpty()
                                                ? TRANS(" - connection OK. There are no new/incoming Documents")
                                                : statuslines::incomingCount(incomingDocuments.size())));
    if (!incomingDocuments.isEmpty())
    {
        offerIncomingChoice();
        return;
    }
    // With the last row gone, the create and load buttons return.
    viewcalls::setSignatureButtons(*this, startbuttons::createAndLoad(1));
    viewcalls::setActivity(*this, TRANS("There are no items to display"));
}

// Every failure throws: a short download, a refused admission, or a copy that names another
// document. refusal and trust are filled only on a refusal, and only when non-null.
AppController::FetchedCopy AppController::fetchAdmittedCopy(const kvinterfaces::KavroUser& holder,
                                                            const juce::String& uid, juce::String* refusal,
                                                            std::optional<trustrefusal::Found>* trust) const
{
    auto bytes = availableStore->getDocument(widetext::toWide(uid));
    // Fewer than 10 bytes is taken as a broken transfer.
    if (bytes.size() < 10)
        throw std::runtime_error(TRANS("ERROR: data transmission failure - incomplete document fetched").toStdString());
    // The copy's signatures are checked with it: the check may ask the portal's directory.
    auto admitted = portalCopyGate(holder).admit(bytes, {});
    if (!admitted.admitted())
    {
        const auto why = portalCopyRefusal(admitted);
        if (refusal != nullptr)
            *refusal = why;
        // trust is filled only when the refusal is a trust refusal and a place for it was given;
        // other refusals leave it empty.
        if (auto found = trustrefusal::of(admitted); found.has_value() && trust != nullptr)
        {
            found->line = why;
            // Only words to name the document by in the alert: nothing of the refused copy is taken as checked.
            try
            {
                if (const auto named = documentParser->parseDocumentCopy(bytes, holder.getUserId()))
                {
                    found->reference = widetext::toJuce(named->getSenderReference());
                    found->subject = widetext::toJuce(named->getTitle());
                }
            }
            catch (const std::exception&)
            {
                // Named by its uid alone.
            }
            // Read on this thread, where the check ran: the directory the refusal rested on.
            found->holdKey = trustrefusal::holdKey(
                *found, signatureChecker == nullptr ? std::nullopt
                                                    : signatureChecker->publishedKeyOf(found->failed.bannerText));
            *trust = std::move(found);
        }
        // Thrown after the out parameters are filled, so the caller has the words both in the
        // exception and in refusal.
        throw std::runtime_error(why.toStdString());
    }
    FetchedCopy fetched;
    fetched.bytes = std::move(admitted.copyText);
    // Parsed from the admitted text rather than from the downloaded bytes.
    fetched.copy = documentParser->parseDocumentCopy(fetched.bytes, holder.getUserId());
    // Another copy is never saved under the requested name.
    const auto fetchedName =
        widetext::toJuce(fetched.copy->getSubmissionId() + u"." + fetched.copy->getRegisteredCopyNumber());
    // The comparison ignores case: a request for "ab.3" accepts a copy named "AB.3".
    if (!fetchedName.equalsIgnoreCase(uid))
        throw std::runtime_error("the portal sent document " + fetchedName.toStdString() + " instead");
    return fetched;
}

// Returns an empty File when the write fails. The acceptance is marked settled only after the
// bytes are on disk.
juce::File AppController::writeFetchedCopy(const juce::String& uid, const FetchedCopy& fetched)
{
    const auto name = documentfilenames::fetchedDocumentName(fetched.copy->getSenderReference(),
                                                             fetched.copy->getTitle(), widetext::toWide(uid));
    const auto target =
        documentfilenames::insideFolder(juce::File::getCurrentWorkingDirectory(), widetext::toJuce(name));
    juce::File file;
    if (!document.writeFileReporting(target.getFullPathName(),
                                     [&] { file = documentfilenames::writeFetchedCopy(target, fetched.bytes); }))
        return {};
    followUp.acceptances().settled(cardHolder.getUserId(), uid);
    return file;
}

bool AppController::fetchRemoteDocument(const juce::String& uid, juce::String* refusal)
{
    std::optional<trustrefusal::Found> trust;
    try
    {
        // The open document, in memory and on disk, stays as it was until the fetched one is safely written.
        FetchedCopy fetched;
        PortalCallWindow::run(PortalCallWindow::fetchingTitle(),
                              [&] { fetched = fetchAdmittedCopy(cardHolder, uid, refusal, &trust); });
        const auto file = writeFetchedCopy(uid, fetched);
        if (file == juce::File())
            return false;
        showFetchedFile(fetched, file);
        return true;
    }
    catch (const std::exception& failure)
    {
        // A trust refusal gets its own alert and a hold on the uid instead of the communication
        // alert; a cancel shows no alert at all.
        if (trust.has_value())
        {
            // Fetched again at every start, it would be refused again: held back until what it rests on changes.
            followUp.acceptances().holdBack(cardHolder.getUserId(), uid, trust->holdKey);
            tellTrustRefusal(uid, *trust);
            return false;
        }
        const auto cause = showncause::of(failure);
        if (failureadvice::kindOf(cause) != failureadvice::Kind::cancelled)
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                                   TRANS("UNABLE to fetch remote Document, Communication ERROR"),
                                                   failureadvice::alertMessage("[" + uid + "]", cause), "OK");
        return false;
    }
}

// Returns true while a hold recorded for the holder and uid stands; with no recorded key it
// returns false at once. The current key is the one now published for the hold's banner, or none
// when there is no banner or no checker. When trustrefusal::lifts accepts that key, the hold is
// released and false is returned.
bool AppController::keptOutOnTrust(const std::u16string& holder, const juce::String& uid)
{
    const auto key = followUp.acceptances().heldBackOn(holder, uid);
    if (key.empty())
        return false;
    const auto banner = trustrefusal::bannerOf(key);
    const auto now =
        banner.empty() || signatureChecker == nullptr ? std::nullopt : signatureChecker->publishedKeyOf(banner);
    if (!trustrefusal::lifts(key, now))
        return true;
    followUp.acceptances().release(holder, uid);
    return false;
}

void AppController::tellTrustRefusal(const juce::String& uid, const trustrefusal::Found& found)
{
    // The document as the holder saw it listed, when it was; else as the copy names it.
    auto name = signatureStatus.nameOf(uid);
    // Falls back to the remembered row only when the listed name is empty. Reference and subject
    // are joined with ", " when both are present; otherwise whichever is present is used alone.
    if (const auto row = acceptedRows.find(uid.toUpperCase()); name.isEmpty() && row != acceptedRows.end())
    {
        const auto reference = widetext::toJuce(row->second.reference).trim();
        const auto subject = widetext::toJuce(row->second.subject).trim();
        name = reference.isEmpty() || subject.isEmpty() ? reference + subject : reference + ", " + subject;
    }
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, trustrefusal::alertTitle(),
                                           trustrefusal::alertMessage(found, uid, name), "OK");
}

// An empty uid does nothing. On success the fetched file is loaded and compared with the
// remembered row; on failure the refusal text goes to the Retry offer.
void AppController::fetchAndLoadDocument(const juce::String& uid)
{
    if (uid.isEmpty())
        return;
    juce::String refusal;
    if (fetchRemoteDocument(uid, &refusal))
    {
        loadFetchedDocument();
        warnOfAcceptedRow(uid);
        return;
    }
    offerFetchRetry(uid, refusal);
}

// Stores the first row whose uid matches regardless of case, under the upper-case uid that
// warnOfAcceptedRow and tellTrustRefusal look up. Without a match nothing is stored.
void AppController::rememberAcceptedRow(const juce::String& uid)
{
    const auto wideUid = widetext::toWide(uid.toUpperCase());
    for (const auto* entry : incomingDocuments)
    {
        if (entry == nullptr || widetext::toWide(widetext::toJuce(entry->docUid).toUpperCase()) != wideUid)
            continue;
        acceptedRows[uid.toUpperCase()] = { entry->title, entry->senderReference, entry->senderName };
        return;
    }
}

void AppController::warnOfAcceptedRow(const juce::String& uid)
{
    const auto row = acceptedRows.find(uid.toUpperCase());
    if (row == acceptedRows.end())
        return;
    const auto accepted = row->second;
    // The row is used once: it is erased even when the document turns out not to be sealed and no
    // warning is given.
    acceptedRows.erase(row);
    // The list shows the portal's word; the sealed document is what the sender sealed.
    const auto text = document.text();
    const auto order = sealednotice::orderWords(text);
    if (!order.sealed)
        return;
    const auto warning =
        noticewords::acceptedWarning(accepted, { order.subject, order.reference, sealedby::senderOf(text).sealName });
    if (warning.isNotEmpty())
        viewcalls::setWarning(*this, warning);
}

// Only the text and the path change here; parsing and display wait for loadFetchedDocument.
void AppController::showFetchedFile(const FetchedCopy& fetched, const juce::File& file)
{
    document.setText(fetched.bytes);
    document.setPath(file.getFullPathName());
    viewcalls::setEnvelopeInfo(*this, statusstamp::now() + file.getFullPathName() + "(FETCHED)");
}

void AppController::loadFetchedDocument()
{
    // Loads from the path just written, so the document shown is the one read back from disk.
    loadDocumentFile(document.path());
    viewcalls::setEnvelopeReadOnly(*this, true);
}

void AppController::offerFetchRetry(const juce::String& uid, const juce::String& refusal)
{
    // The Envelope's Retry is in front: a listing that ends later leaves it there (Refresh lists again).
    work.pause(BackgroundWork::Timer::incoming);
    incomingViewShown = false;
    viewcalls::clearEnvelope(*this);
    // The path is emptied, so the failed fetch leaves no file behind the envelope, which names
    // only the uid.
    document.setPath({});
    viewcalls::setEnvelopeInfo(*this, statusstamp::now() + statuslines::fetchFailed(uid, refusal));
    viewcalls::setDocUid(*this, uid);
    viewcalls::setEnvelopeReadOnly(*this, true);
    viewcalls::setEnvelopeButtons(
        *this, { { "av_Retry", "av_Abort" }, { 1, 1 }, { TRANS("Retry fetching the remote Kavro Document") } });
    viewcalls::setTabStates(*this, 2, -1, 1, -1);
}
