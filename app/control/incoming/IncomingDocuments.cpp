#include "app/control/incoming/IncomingDocuments.h"

#include "app/control/common/BackgroundWork.h"
#include "app/control/common/ControllerJob.h"
#include "app/control/common/ControllerServices.h"
#include "app/control/common/FailureAdvice.h"
#include "app/control/common/PortalCallWindow.h"
#include "app/control/common/PortalCopyWords.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ShownViews.h"
#include "app/control/common/StartButtons.h"
#include "app/control/common/StatusLines.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/DocumentFileNames.h"
#include "app/control/document/OpenDocument.h"
#include "app/control/gate/SealedBy.h"
#include "app/control/gate/SealedNotice.h"
#include "app/followup/OutcomeWords.h"
#include "app/followup/PortalOutcome.h"
#include "app/text/StatusStamp.h"
#include "app/text/WideText.h"
#include "model/base/TextHelpers.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentCopy.h"
#include "services/signer/SignatureChecker.h"
#include "views/signatures/AcceptedCopyEntry.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

IncomingDocuments::IncomingDocuments(ControllerServices& controllerServices, OpenDocument& shownDocument,
                                     BackgroundWork& backgroundWork, ShownViews& shownViews, FollowUpTeller& teller,
                                     FollowUpTeller::Window& followUpAsker, Controller& owner)
    : services(controllerServices), document(shownDocument), work(backgroundWork), views(shownViews), followUp(teller),
      followUpWindow(followUpAsker), controller(owner)
{
    views.incomingRows = &rows;
}

IncomingDocuments::~IncomingDocuments()
{
    views.incomingRows = nullptr;
}

void IncomingDocuments::post(unsigned workGeneration, std::optional<unsigned> documentGeneration,
                             std::function<void()> step)
{
    JobInput input;
    input.workGeneration = workGeneration;
    controller.postFromJob(input, documentGeneration, std::move(step));
}

void IncomingDocuments::postInTurn(unsigned workGeneration, std::optional<unsigned> documentGeneration,
                                   std::function<void()> step)
{
    post(workGeneration, documentGeneration, [this, step = std::move(step)] { controller.runInTurn(step); });
}

void IncomingDocuments::leave()
{
    JUCE_ASSERT_MESSAGE_THREAD
    viewShown = false;
    rows.clear();
    showUnfetched();
}

void IncomingDocuments::show()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto line = "[" + controller.getDisplayName() + "]";
    viewcalls::setSignatureInfo(views, line);
    viewcalls::setDocInfo(views, line);
    // Refresh over the list keeps it in sight, rows and choice, until the new listing replaces it.
    const bool keepList = viewShown && !rows.isEmpty();
    if (!keepList)
    {
        views.signatureList.clear();
        viewcalls::showSignatures(views, false);
        rows.clear();
    }
    viewcalls::setThirdTabCaption(views, TRANS("tab_Incoming"));
    viewShown = true;
    viewcalls::setDocButtons(views,
                             { { "av_Import", "av_Edit" },
                               { 1, 1 },
                               { TRANS("Create a new Kavro Document from an existing PDF or Text file (.pdf, .txt)"),
                                 TRANS("Edit a small plain text document/note from scratch") } });
    viewcalls::setTabStates(views, -1, -1, 2, -1);
    if (keepList)
    {
        viewcalls::showIncomingDocs(views, true);
        offerChoice();
    }
    else
    {
        viewcalls::setSignatureButtons(views, startbuttons::createAndLoad(1));
        viewcalls::showIncomingDocs(views, false);
    }
    showUnfetched();
    controller.startIncomingTimer();
    // A refresh, a restart and the start are the next chance for what a Cancel or a quit left unsettled.
    followUp.queueSettling();
    followUp.showStillAsking();
    // A wait still going on (Refresh pressed again) has just been stopped: the words say it is asked anew.
    const auto now = statusstamp::timeOfDay();
    viewcalls::setActivityBlinking(views, viewcalls::isActivityBusy(views) ? statuslines::askingForIncomingAgain(now)
                                                                           : statuslines::askingForIncoming(now));
}

void IncomingDocuments::setChoice(bool offered)
{
    const int on = offered ? 1 : 0;
    viewcalls::setSignatureButtons(views,
                                   { { "av_Accept", "av_Refuse", "av_Ignore" },
                                     { on, on, on },
                                     { TRANS("Select one of the documents listed below and accept it"),
                                       TRANS("Select one of the documents listed below and definitely refuse it"),
                                       TRANS("Ignore documents listed below and load or create a Kavro Document") } });
}

void IncomingDocuments::offerChoice()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setChoice(true);
}

void IncomingDocuments::holdChoice()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setChoice(false);
}

void IncomingDocuments::takeOff(const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    holdChoice();
    if (rows.isEmpty())
        return;
    const auto wideUid = widetext::toWide(uid);
    for (int index = rows.size(); --index >= 0;)
        if (rows[index]->docUid == wideUid)
            rows.remove(index);
    viewcalls::showIncomingDocs(views, true);
    // The status line counts what the list now shows.
    viewcalls::setSignatureInfo(
        views, statusstamp::now() + (rows.isEmpty() ? TRANS(" - connection OK. There are no new/incoming Documents")
                                                    : statuslines::incomingCount(rows.size())));
    if (!rows.isEmpty())
    {
        offerChoice();
        return;
    }
    viewcalls::setSignatureButtons(views, startbuttons::createAndLoad(1));
    viewcalls::setActivity(views, TRANS("There are no items to display"));
}

IncomingDocuments::FetchedCopy IncomingDocuments::fetchAdmittedCopy(const kvinterfaces::KavroUser& holder,
                                                                    const juce::String& uid, juce::String* refusal,
                                                                    std::optional<trustrefusal::Found>* trust,
                                                                    bool holderAsked) const
{
    auto bytes = services.availableStore->getDocument(widetext::toWide(uid));
    if (bytes.size() < 10)
        throw std::runtime_error(TRANS("ERROR: data transmission failure - incomplete document fetched").toStdString());
    // The copy's signatures are checked with it: the check may ask the portal's directory.
    auto admitted = services.copyGate(holder, {}, holderAsked).admit(bytes, {});
    if (!admitted.admitted())
    {
        const auto why = portalcopywords::refusal(admitted);
        if (refusal != nullptr)
            *refusal = why;
        if (auto found = trustrefusal::of(admitted); found.has_value() && trust != nullptr)
        {
            found->line = why;
            // Only words to name the document by in the alert: nothing of the refused copy is taken as checked.
            try
            {
                if (const auto named = services.parser->parseDocumentCopy(bytes, holder.getUserId()))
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
                *found, services.signatureChecker == nullptr
                            ? std::nullopt
                            : services.signatureChecker->publishedKeyOf(found->failed.bannerText));
            *trust = std::move(found);
        }
        throw std::runtime_error(why.toStdString());
    }
    FetchedCopy fetched;
    fetched.bytes = std::move(admitted.copyText);
    fetched.copy = services.parser->parseDocumentCopy(fetched.bytes, holder.getUserId());
    // Another copy is never saved under the requested name.
    const auto fetchedName = portaloutcome::registeredName(*fetched.copy);
    if (!fetchedName.equalsIgnoreCase(uid))
        throw std::runtime_error("the portal sent document " + fetchedName.toStdString() + " instead");
    return fetched;
}

juce::File IncomingDocuments::writeFetchedCopy(const juce::String& uid, const FetchedCopy& fetched)
{
    const auto name = documentfilenames::fetchedDocumentName(fetched.copy->getSenderReference(),
                                                             fetched.copy->getTitle(), widetext::toWide(uid));
    const auto target =
        documentfilenames::insideFolder(juce::File::getCurrentWorkingDirectory(), widetext::toJuce(name));
    juce::File file;
    if (!document.writeFileReporting(target.getFullPathName(),
                                     [&] { file = documentfilenames::writeFetchedCopy(target, fetched.bytes); }))
        return {};
    followUp.acceptances().settled(controller.getCardHolder().getUserId(), uid);
    followUp.unfetched().fetched(uid);
    return file;
}

bool IncomingDocuments::fetch(const juce::String& uid, juce::String* refusal, bool holderAsked)
{
    std::optional<trustrefusal::Found> trust;
    juce::String refused;
    try
    {
        // The open document, in memory and on disk, stays as it was until the fetched one is safely written.
        FetchedCopy fetched;
        PortalCallWindow::run(
            PortalCallWindow::fetchingTitle(),
            [&] { fetched = fetchAdmittedCopy(controller.getCardHolder(), uid, &refused, &trust, holderAsked); });
        const auto file = writeFetchedCopy(uid, fetched);
        if (file == juce::File())
            return false;
        showFetchedFile(fetched, file);
        return true;
    }
    catch (const std::exception& failure)
    {
        if (refusal != nullptr)
            *refusal = refused;
        if (refused.isNotEmpty())
        {
            tellRefusal(keepRefusal(controller.getCardHolder().getUserId(), uid, refused, std::move(trust)));
            return false;
        }
        const auto cause = showncause::of(failure);
        if (failureadvice::kindOf(cause) == failureadvice::Kind::cancelled)
            return false;
        followUp.unfetched().notGiven(uid, cause);
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               TRANS("UNABLE to fetch remote Document, Communication ERROR"),
                                               failureadvice::alertMessage("[" + uid + "]", cause), "OK");
        return false;
    }
}

bool IncomingDocuments::keptOutOnTrust(const std::u16string& holder, const juce::String& uid)
{
    const auto key = followUp.acceptances().heldBackOn(holder, uid);
    if (key.empty())
        return false;
    const auto banner = trustrefusal::bannerOf(key);
    // An earlier program held a copy without a banner for good: asking again may bring it whole.
    if (banner.empty())
    {
        followUp.acceptances().release(holder, uid);
        return false;
    }
    const auto now =
        services.signatureChecker == nullptr ? std::nullopt : services.signatureChecker->publishedKeyOf(banner);
    if (!trustrefusal::lifts(key, now))
        return true;
    followUp.acceptances().release(holder, uid);
    return false;
}

IncomingDocuments::Refused IncomingDocuments::keepRefusal(const std::u16string& holder, const juce::String& uid,
                                                          const juce::String& line,
                                                          std::optional<trustrefusal::Found> trust)
{
    Refused refused { uid, line, std::move(trust) };
    AcceptanceLedger::Words named;
    if (refused.trust.has_value())
        named = { refused.trust->reference, refused.trust->subject, {} };
    if (refused.trust.has_value() && trustrefusal::restsOnDirectory(*refused.trust))
    {
        // Fetched again, it would be refused again while the directory says the same: held until that changes.
        followUp.acceptances().holdBack(holder, uid, refused.trust->holdKey);
        followUp.unfetched().heldOnKey(holder, uid, line, named);
        refused.held = true;
        return refused;
    }
    // A damaged copy may come whole another time: it is asked for again at later starts, a few at most.
    refused.starts = followUp.unfetched().refused(holder, uid, line, named);
    return refused;
}

juce::String IncomingDocuments::knownName(const juce::String& uid)
{
    if (const auto name = views.signatureStatus.nameOf(uid); name.isNotEmpty())
        return name;
    if (const auto row = acceptedRows.find(uid.toUpperCase()); row != acceptedRows.end())
        return outcomewords::documentName(widetext::toJuce(row->second.reference),
                                          widetext::toJuce(row->second.subject));
    for (const auto& row : followUp.unfetched().rows(controller.getCardHolder().getUserId()))
        if (row.uid.equalsIgnoreCase(uid))
            return outcomewords::documentName(row.words.reference, row.words.subject);
    return {};
}

void IncomingDocuments::tellRefusal(const Refused& refused)
{
    // The document as the holder saw it listed, when it was; else as the copy names it.
    const auto name = knownName(refused.uid);
    const auto next = UnfetchedCopies::nextAfterRefusal(refused.starts);
    if (refused.trust.has_value())
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, trustrefusal::alertTitle(),
                                               trustrefusal::alertMessage(*refused.trust, refused.uid, name, next),
                                               "OK");
        return;
    }
    const auto alert = UnfetchedCopies::refusedCopyAlert(name.isEmpty() ? "(" + refused.uid + ")"
                                                                        : "\"" + name + "\" (" + refused.uid + ")",
                                                         refused.line, refused.starts);
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, alert.title, alert.text, "OK");
}

void IncomingDocuments::fetchAndLoad(const juce::String& uid, bool holderAsked)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (uid.isEmpty())
        return;
    juce::String refusal;
    if (fetch(uid, &refusal, holderAsked))
    {
        loadFetchedDocument();
        warnOfAcceptedRow(uid);
        return;
    }
    // The copy came and was refused: Retry would not help more than the Incoming list's row, which names it.
    if (refusal.isNotEmpty())
    {
        backToIncoming();
        return;
    }
    offerFetchRetry(uid);
}

void IncomingDocuments::askAgain(const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A click names a document of the holder's record, or none: nothing else is asked for.
    if (!AcceptanceLedger::isDocumentName(uid) ||
        !followUp.acceptances().holds(controller.getCardHolder().getUserId(), uid))
    {
        showUnfetched();
        return;
    }
    controller.stopBackgroundWork();
    fetchAndLoad(uid, true);
}

void IncomingDocuments::backToIncoming()
{
    // The holder's document stays in front: the list names the refused one when they come back to it.
    if (document.isUnsaved() || document.path().isNotEmpty())
        return;
    if (viewShown)
    {
        show();
        return;
    }
    controller.leaveDocument("av_Abort");
}

void IncomingDocuments::showUnfetched()
{
    std::vector<AcceptedCopyEntry> shown;
    if (viewShown)
        for (const auto& row : followUp.unfetched().rows(controller.getCardHolder().getUserId()))
            shown.push_back({ row.uid, row.words.reference, row.words.subject, row.words.sender,
                              UnfetchedCopies::whyOf(row), row.detail });
    viewcalls::showAcceptedCopies(views, shown);
}

void IncomingDocuments::rememberAcceptedRow(const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wideUid = widetext::toWide(uid.toUpperCase());
    for (const auto* entry : rows)
    {
        if (entry == nullptr || widetext::toWide(widetext::toJuce(entry->docUid).toUpperCase()) != wideUid)
            continue;
        acceptedRows[uid.toUpperCase()] = { entry->title, entry->senderReference, entry->senderName };
        return;
    }
}

std::optional<AcceptanceLedger::Words> IncomingDocuments::acceptedWords(const juce::String& uid) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto row = acceptedRows.find(uid.toUpperCase());
    if (row == acceptedRows.end())
        return std::nullopt;
    return AcceptanceLedger::Words { widetext::toJuce(row->second.reference), widetext::toJuce(row->second.subject),
                                     widetext::toJuce(row->second.senderName) };
}

void IncomingDocuments::warnOfAcceptedRow(const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto row = acceptedRows.find(uid.toUpperCase());
    if (row == acceptedRows.end())
        return;
    const auto accepted = row->second;
    acceptedRows.erase(row);
    // The list shows the portal's word; the sealed document is what the sender sealed.
    const auto text = document.text();
    const auto order = sealednotice::orderWords(text);
    if (!order.sealed)
        return;
    const auto warning =
        noticewords::acceptedWarning(accepted, { order.subject, order.reference, sealedby::senderOf(text).sealName });
    if (warning.isNotEmpty())
        viewcalls::setWarning(views, warning);
}

void IncomingDocuments::showFetchedFile(const FetchedCopy& fetched, const juce::File& file)
{
    document.setText(fetched.bytes);
    document.setPath(file.getFullPathName());
    viewcalls::setEnvelopeInfo(views, statusstamp::now() + file.getFullPathName() + "(FETCHED)");
}

void IncomingDocuments::loadFetchedDocument()
{
    controller.loadDocumentFile(document.path());
    viewcalls::setEnvelopeReadOnly(views, true);
}

void IncomingDocuments::offerFetchRetry(const juce::String& uid)
{
    // The Envelope's Retry is in front: a listing that ends later leaves it there (Refresh lists again).
    work.pause(BackgroundWork::Timer::incoming);
    viewShown = false;
    showUnfetched();
    viewcalls::clearEnvelope(views);
    document.setPath({});
    viewcalls::setEnvelopeInfo(views, statusstamp::now() + statuslines::fetchFailed(uid));
    viewcalls::setDocUid(views, uid);
    viewcalls::setEnvelopeReadOnly(views, true);
    viewcalls::setEnvelopeButtons(
        views, { { "av_Retry", "av_Abort" }, { 1, 1 }, { TRANS("Retry fetching the remote Kavro Document") } });
    viewcalls::setTabStates(views, 2, -1, 1, -1);
}

void IncomingDocuments::fetchAccepted(const kvinterfaces::KavroUser& holder, unsigned documentGeneration,
                                      unsigned workGeneration)
{
    jassert(ControllerJob::current() != nullptr);
    const auto stopScope = ControllerJob::stopRequestsWithJob();
    const auto toFetch = followUp.followUp().acceptedToFetch(followUpWindow.portal(), holder.getUserId(),
                                                             [] { return ControllerJob::currentMustStop(); });
    const auto holderId = holder.getUserId();
    for (const auto& uid : toFetch)
    {
        if (ControllerJob::currentMustStop())
            return;
        // Refused on a key question before, and nothing it rested on changed: not fetched again.
        if (keptOutOnTrust(holderId, uid))
            continue;
        // Refused as damaged or forged at this start already, or at too many: left to the holder's asking.
        if (!followUp.unfetched().askedForOnItsOwn(holderId, uid))
            continue;
        juce::String refusal;
        std::optional<trustrefusal::Found> trust;
        try
        {
            auto fetched = std::make_shared<FetchedCopy>(fetchAdmittedCopy(holder, uid, &refusal, &trust));
            if (ControllerJob::currentMustStop())
                return;
            postInTurn(workGeneration, std::nullopt,
                       [this, uid, fetched, generation = documentGeneration]
                       { keepAcceptedCopy(uid, *fetched, generation); });
        }
        catch (const std::exception& failure)
        {
            if (ControllerJob::currentMustStop())
                return;
            // A refused copy is told now, whatever is shown; the Incoming list names it with what comes next.
            if (refusal.isNotEmpty())
            {
                const auto refused = keepRefusal(holderId, uid, refusal, std::move(trust));
                postInTurn(workGeneration, std::nullopt, [this, refused] { tellRefusal(refused); });
                continue;
            }
            followUp.unfetched().notGiven(uid, showncause::of(failure));
            // The document stays in the ledger, and Retry offers it now.
            postInTurn(workGeneration, documentGeneration,
                       [this, uid]
                       {
                           if (!document.isUnsaved())
                               offerFetchRetry(uid);
                       });
        }
    }
    // What is still not in the folder, after the copies this look wrote.
    postInTurn(workGeneration, std::nullopt, [this] { showUnfetched(); });
}

void IncomingDocuments::keepAcceptedCopy(const juce::String& uid, const FetchedCopy& fetched, unsigned generation)
{
    // A fetch that ran meanwhile (Retry) may have written it already.
    if (!followUp.acceptances().holds(controller.getCardHolder().getUserId(), uid))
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
        views.signatureStatus.nameDocument(uid, widetext::toJuce(fetched.copy->getSenderReference()),
                                           widetext::toJuce(fetched.copy->getTitle()));
    const auto name = views.signatureStatus.nameOf(uid).isNotEmpty() ? views.signatureStatus.nameOf(uid) : uid;
    // The file by its name, first on the Envelope's line, where a long folder would push it out of sight; the
    // folder is in the tooltip.
    const auto stamp = statusstamp::now();
    if (shown)
        viewcalls::setEnvelopeInfo(views, stamp + portaloutcome::fetchedFileLine(file.getFileName()),
                                   stamp + portaloutcome::fetchedFileLine(file.getFullPathName()));
    followUp.tellOutcome(stamp + portaloutcome::fetchedLine(name, file.getFileName()), uid,
                         FollowUpTeller::Weight::final);
}

bool IncomingDocuments::portalHoldsAcceptance(const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    bool held = false;
    try
    {
        PortalCallWindow::run(PortalCallWindow::fetchingTitle(),
                              [&] { held = services.availableStore->documentExists(widetext::toWide(uid)); });
    }
    catch (const std::exception&)
    {
        // Unknown: the listing that resumes shows what store 0 still offers.
        return false;
    }
    return held;
}

void IncomingDocuments::resumeChoice()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!rows.isEmpty())
        offerChoice();
    // The listing was stopped for the answer; it now shows what the portal holds.
    controller.startIncomingTimer();
}

void IncomingDocuments::listAgainLater()
{
    // Postponed, not given up: once the portal answers again, the list and its line say so with no click. Only
    // while the list is in front: a listing that ends takes the Incoming tab to the front.
    if (viewShown && viewcalls::getCurrentTab(views) == 2)
        controller.startIncomingTimer(true);
}

void IncomingDocuments::list(const kvinterfaces::KavroUser& holder, unsigned workGeneration)
{
    jassert(ControllerJob::current() != nullptr);
    auto stopScope = ControllerJob::stopRequestsWithJob();
    using EntryList = std::vector<std::unique_ptr<IncomingDocumentEntry>>;
    auto entries = std::make_shared<EntryList>();
    int expected = 0;
    bool listed = false;
    juce::String activity, failureCause;
    try
    {
        auto store = services.factory->getIncomingDocumentStore();
        if (!store->documentExists(u"*.*"))
        {
            const juce::String said = showncause::portalAnswer([&store] { store->listDocuments(); });
            if (said.isNotEmpty())
            {
                const auto line = statusstamp::now() + " - " + said;
                post(workGeneration, std::nullopt,
                     [this, line, said]
                     {
                         viewcalls::setSignatureInfo(views, line);
                         viewcalls::setActivity(views, said);
                         listAgainLater();
                     });
                return;
            }
            const auto info =
                statusstamp::now() + TRANS(" - No server connection - incoming documents listing not available");
            post(workGeneration, std::nullopt,
                 [this, info]
                 {
                     viewcalls::setSignatureInfo(views, info);
                     viewcalls::setActivity(views,
                                            TRANS("No server connection, postponed listing of new/incoming documents"));
                     listAgainLater();
                 });
            return;
        }
        const auto names = store->listDocuments();
        expected = int(names.size());
        if (expected == 0)
        {
            const auto info = statusstamp::now() + TRANS(" - connection OK. There are no new/incoming Documents");
            post(workGeneration, std::nullopt,
                 [this, info]
                 {
                     viewcalls::setSignatureInfo(views, info);
                     viewcalls::setActivity(views, TRANS("There are no items to display"));
                     // Rows a Refresh kept in sight are gone from the portal.
                     if (viewShown && !rows.isEmpty())
                     {
                         rows.clear();
                         viewcalls::showIncomingDocs(views, false);
                         viewcalls::setSignatureButtons(views, startbuttons::createAndLoad(1));
                     }
                 });
            return;
        }
        listed = true;
        std::set<std::u16string> seen;
        for (const auto& properties : names)
        {
            if (ControllerJob::currentMustStop())
                return;
            const auto name = properties.getName();
            // A name listed twice is one document: the others are still shown.
            if (!seen.insert(widetext::toWide(widetext::toJuce(name).toUpperCase())).second)
            {
                --expected;
                continue;
            }
            std::string notice;
            if (!store->getDeliveryNotice(notice, name) || ControllerJob::currentMustStop())
                continue;
            const auto copy = services.parser->parseDocumentCopy(notice, holder.getUserId());
            // Another copy's notice is not shown under this name; the listing then counts as unreliable.
            if (!portaloutcome::registeredName(*copy).equalsIgnoreCase(widetext::toJuce(name)))
                continue;
            auto entry = std::make_unique<IncomingDocumentEntry>();
            entry->docUid = name;
            entry->senderName = copy->getSenderNameOnDocument();
            entry->senderReference = copy->getSenderReference();
            entry->title = copy->getTitle();
            entry->registeredDate = copy->getRegisteredDate();
            for (const auto& addressee : copy->getAddressees())
                if (addressee != nullptr)
                    entry->addresseeNames.push_back(addressee->getDisplayText());
            for (const auto& signatory : copy->getSignatories())
                if (signatory != nullptr)
                    entry->signatoryNames.push_back(signatory->getName());
            entries->push_back(std::move(entry));
        }
        if (int(entries->size()) != expected)
            throw std::runtime_error(TRANS("ERROR: unreliable server connection").toStdString());
        activity = TRANS("Listing completed at ") + statusstamp::timeOfDay();
    }
    catch (const std::exception& failure)
    {
        // The mark goes through translation: French sets a space before it.
        activity = TRANS("Partial listing, expected ") + juce::String(expected) + TRANS("!") + " " +
                   statusstamp::atTimeOfDay();
        failureCause = showncause::of(failure);
    }
    const auto info = statusstamp::now() + statuslines::incomingCount(expected);
    post(workGeneration, std::nullopt,
         [this, entries, listed, info, activity, failureCause]
         {
             // A document took the window meanwhile (a copy fetched at the start): the list is not put over it.
             if (!viewShown)
                 return;
             if (listed)
             {
                 viewcalls::setSignatureInfo(views, info);
                 viewcalls::setTabStates(views, -1, -1, 2, -1);
                 rows.clear();
                 for (auto& entry : *entries)
                 {
                     // An outcome names the document as this list shows it.
                     views.signatureStatus.nameDocument(widetext::toJuce(entry->docUid),
                                                        widetext::toJuce(entry->senderReference),
                                                        widetext::toJuce(entry->title));
                     rows.add(entry.release());
                 }
             }
             viewcalls::setActivity(views, activity);
             // The title is the program's; the portal's words, however long, go in the bounded message.
             if (failureCause.isNotEmpty() && failureadvice::kindOf(failureCause) != failureadvice::Kind::cancelled)
                 viewcalls::alertLater(
                     views, TRANS("Communication Error"),
                     failureadvice::withCauseBelow(
                         TRANS("Data Communication Errors resulting into a partial or empty listing,\nPlease retry "
                               "later."),
                         failureCause),
                     juce::MessageBoxIconType::WarningIcon);
             if (rows.isEmpty())
             {
                 // No row left to choose from: no choice offered over an empty list.
                 viewcalls::showIncomingDocs(views, false);
                 viewcalls::setSignatureButtons(views, startbuttons::createAndLoad(1));
                 return;
             }
             viewcalls::showIncomingDocs(views, true);
             viewcalls::setSignatureButtons(
                 views, { { "av_Accept", "av_Refuse", "av_Ignore" },
                          { 1, 1, 1 },
                          { TRANS("Select one of the documents listed below and accept it"),
                            TRANS("Select one of the documents listed below and definitely refuse it"),
                            TRANS("Let's ignore documents listed below for this moment and load or create a Kavro "
                                  "Document") } });
         });
}
