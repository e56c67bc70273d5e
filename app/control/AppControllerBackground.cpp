#include "app/control/AppController.h"

#include "app/control/ControllerJob.h"
#include "app/control/ControllerTimers.h"
#include "app/control/DispatchRules.h"
#include "app/control/ViewCalls.h"
#include "app/control/WideText.h"
#include "model/base/BinaryFile.h"
#include "model/base/TextHelpers.h"
#include "model/base/keException.h"
#include "services/comms/RequestStopScope.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentComparison.h"
#include "services/parser/DocumentCopy.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <functional>
#include <set>
#include <stdexcept>

namespace
{
const int transmissionMilliseconds = 1000;
const int incomingMilliseconds = 1000;
const int progressMilliseconds = 4100;

juce::String timeStamp()
{
    return "@" + widetext::fromUtf8(kvutils::GeoDateTime().setNow().formatShort());
}

juce::String causeOf(const std::exception& failure)
{
    juce::String cause(failure.what());
    return cause.isEmpty() ? juce::String("Unknown exception") : cause;
}

/** Portal requests of the running job end as soon as the job is asked to stop. */
kvcomm::RequestStopScope stopWithJob()
{
    auto* job = ControllerJob::current();
    return kvcomm::RequestStopScope([job] { return job != nullptr && job->shouldExit(); });
}

/**
    What the portal said when its store summary was not understood, asked again by listing the store; empty
    when there is no connection or no answer at all, the only case that is "no server connection".
*/
juce::String portalAnswer(const std::function<void()>& listStore)
{
    try
    {
        listStore();
    }
    catch (const kvdoc::keCommunicationError& failure)
    {
        const int code = failure.getCode();
        if (code == 502 || code == 504 || code == 505)
            return {};
        return causeOf(failure);
    }
    catch (const std::exception& failure)
    {
        return causeOf(failure);
    }
    return TRANS("the portal's store summary is not understood");
}

std::string registeredName(const kvinterfaces::DocumentCopy& copy)
{
    return widetext::wideToUtf8(copy.getSubmissionId() + u"." + copy.getRegisteredCopyNumber());
}
} // namespace

void CheckCard::timerCallback()
{
    controller.checkCardPresence();
}

void DocSender::timerCallback()
{
    ControllerJob::queueOnce(controller.getWorkerPool(), "transmit", controller, &AppController::transmitDocument);
}

void IncomingChecker::timerCallback()
{
    ControllerJob::queueOnce(controller.getWorkerPool(), "listIncoming", controller,
                             &AppController::listIncomingDocuments);
}

void UpdateChecker::timerCallback()
{
    ControllerJob::queueOnce(controller.getWorkerPool(), "progress", controller, &AppController::updateProgress);
}

void AppController::startProgressTimer()
{
    progressTimer = std::make_unique<UpdateChecker>(*this);
    progressTimer->startTimer(progressMilliseconds);
}

void AppController::deleteProgressTimer()
{
    if (progressTimer != nullptr)
        progressTimer->stopTimer();
    progressTimer.reset();
}

void AppController::startTransmissionTimer()
{
    transmissionTimer = std::make_unique<DocSender>(*this);
    transmissionTimer->startTimer(transmissionMilliseconds);
}

void AppController::startIncomingTimer()
{
    incomingTimer = std::make_unique<IncomingChecker>(*this);
    incomingTimer->startTimer(incomingMilliseconds);
}

void AppController::stopProgressFromJob()
{
    // The message thread may replace the timer meanwhile, so it is stopped there; a tick that slips in finds
    // the same stop conditions.
    onMessageThread(
        [this]
        {
            if (progressTimer != nullptr)
                progressTimer->stopTimer();
        });
    monitoring = false;
    viewcalls::setRefreshToggle(*this, false);
}

void AppController::onMessageThread(std::function<void()> step)
{
    auto alive = aliveToken;
    juce::MessageManager::callAsync(
        [alive, step = std::move(step)]
        {
            if (*alive)
                step();
        });
}

void AppController::transmitDocument()
{
    if (transmissionTimer != nullptr)
        transmissionTimer->stopTimer();
    auto stopScope = stopWithJob();
    unsigned generation = 0;
    juce::String path;
    std::string sealed;
    {
        // The sealed document, its file and its generation are taken together, on the message thread's terms.
        JobMessageLock lock;
        if (!lock.gained())
            return;
        generation = documentGeneration.load();
        path = viewcalls::getDocumentFile(*this);
        sealed = getDocumentText();
    }
    try
    {
        const auto registered = explorerService->transmitDocument(sealed);
        keepRegistration(path, registered);
        if (documentGeneration.load() != generation)
            return; // another document is shown; the sealed one's file has its registration
        setDocumentText(registered);
        viewcalls::alertLater(*this, TRANS("Status"), TRANS("Document Transmitted OK and Registered"),
                              juce::MessageBoxIconType::InfoIcon);
        const auto copy = documentParser->parseDocumentCopy(registered, cardHolder.getUserId());
        setCurrentCopy(copy);
        viewcalls::setDocState(*this, 3, -1);
        viewcalls::setWarning(*this, {});
        viewcalls::setRegisteredDate(*this, widetext::fromUtf8(copy->getRegisteredDate().formatShort()));
        viewcalls::setDocUid(*this, widetext::fromUtf8(registeredName(*copy)));
        viewcalls::setEnvelopeInfo(*this, path + "(REGISTERED)");
        viewcalls::setEnvelopeButtons(*this, { { "av_re-Send" }, { 0 }, {} });
        viewcalls::setDocButtons(*this, { { "av_Sign/Contract" }, { 0 }, {} });
        monitoring = true;
        onMessageThread([this] { startProgressTimer(); });
        viewcalls::setJournalInfo(*this, TRANS("... contacting server to monitor document progress ..."));
        viewcalls::setRefreshToggle(*this, true);
        viewcalls::setTabStates(*this, 1, 1, 1, 2);
    }
    catch (const std::exception& failure)
    {
        viewcalls::alertLater(
            *this, TRANS("Communication Error"),
            widetext::fromUtf8(kvutils::format(TRANS("Document [%s]\nTransmission FAILURE\nDue to: [%s]").toRawUTF8(),
                                               path.toRawUTF8(), causeOf(failure).toRawUTF8())),
            juce::MessageBoxIconType::WarningIcon);
        viewcalls::setEnvelopeInfo(*this, path + "(TRANSMIT FAILURE)");
        viewcalls::setTabStates(*this, 2, 1, -1, -1);
        viewcalls::setDocState(*this, 4, -1);
        viewcalls::setEnvelopeButtons(
            *this, { { "av_re-Send", "av_Abort" },
                     { 1, 1 },
                     { TRANS("Try resending this document"),
                       TRANS("Abort and do something else (retry later on by reloading this .kvx file)") } });
    }
}

void AppController::listIncomingDocuments()
{
    if (incomingTimer != nullptr)
        incomingTimer->stopTimer();
    auto stopScope = stopWithJob();
    int expected = 0;
    try
    {
        auto store = serviceFactory->getIncomingDocumentStore();
        if (!store->documentExists(u"*.*"))
        {
            const juce::String said = portalAnswer([&store] { store->listDocuments(); });
            if (said.isNotEmpty())
            {
                viewcalls::setSignatureInfo(*this, timeStamp() + " - " + said);
                viewcalls::setActivity(*this, said);
                return;
            }
            viewcalls::setSignatureInfo(
                *this, timeStamp() + TRANS(" - No server connection - incoming documents listing not available"));
            viewcalls::setActivity(*this, TRANS("No server connection, postponed listing of new/incoming documents"));
            return;
        }
        const auto listed = store->listDocuments();
        expected = int(listed.size());
        if (expected == 0)
        {
            viewcalls::setSignatureInfo(*this,
                                        timeStamp() + TRANS(" - connection OK. There are no new/incoming Documents"));
            viewcalls::setActivity(*this, TRANS("There are no items to display"));
            return;
        }
        viewcalls::setSignatureInfo(
            *this, timeStamp() + TRANS(" - you have %d new/incoming documents").replace("%d", juce::String(expected)));
        viewcalls::setTabStates(*this, -1, -1, 2, -1);
        {
            JobMessageLock lock;
            if (!lock.gained())
                return;
            incomingDocuments.clear();
        }
        std::set<std::u16string> seen;
        for (const auto& properties : listed)
        {
            const auto name = properties.getName();
            // A name listed twice is one document: the others are still shown.
            if (!seen.insert(widetext::toWide(widetext::toJuce(name).toUpperCase())).second)
            {
                --expected;
                continue;
            }
            std::string notice;
            if (!store->getDeliveryNotice(notice, name))
                continue;
            const auto copy = documentParser->parseDocumentCopy(notice, cardHolder.getUserId());
            // Another copy's notice is not shown under this name; the listing then counts as unreliable.
            if (!widetext::toJuce(copy->getSubmissionId() + u"." + copy->getRegisteredCopyNumber())
                     .equalsIgnoreCase(widetext::toJuce(name)))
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
            JobMessageLock lock;
            if (!lock.gained())
                return;
            incomingDocuments.add(entry.release());
        }
        if (incomingDocuments.size() != expected)
            throw std::runtime_error(TRANS("ERROR: unreliable server connection").toStdString());
        viewcalls::setActivity(*this,
                               TRANS("Listing completed at ") + juce::Time::getCurrentTime().formatted("%H:%M:%S"));
    }
    catch (const std::exception& failure)
    {
        viewcalls::setActivity(*this, TRANS("Partial listing, expected ") + juce::String(expected) +
                                          juce::Time::getCurrentTime().formatted("! @%H:%M:%S"));
        viewcalls::alertLater(
            *this, causeOf(failure),
            TRANS("Data Communication Errors resulting into a partial or empty listing,\nPlease retry later."),
            juce::MessageBoxIconType::WarningIcon);
    }
    if (!incomingDocuments.isEmpty())
    {
        viewcalls::showIncomingDocs(*this, true);
        viewcalls::setSignatureButtons(
            *this,
            { { "av_Accept", "av_Refuse", "av_Ignore" },
              { 1, 1, 1 },
              { TRANS("Select one of the documents listed below and accept it"),
                TRANS("Select one of the documents listed below and definitely refuse it"),
                TRANS("Let's ignore documents listed below for this moment and load or create a Kavro Document") } });
    }
}

void AppController::updateProgress()
{
    auto stopScope = stopWithJob();
    const auto copy = getCurrentCopy();
    if (copy != nullptr && int(copy->getDocumentState()) != 3)
    {
        stopProgressFromJob();
        // Rejected (4) is as final as completed or executed.
        if (int(copy->getDocumentState()) >= 4)
            viewcalls::setJournalInfo(*this, widetext::fromUtf8(kvutils::GeoDateTime().setNow().formatShort()) +
                                                 TRANS(" - Document progress complete - Final state"));
        return;
    }
    if (availableStore->documentExists(u"*.*"))
    {
        refreshSignatures(monitoring);
        return;
    }
    stopProgressFromJob();
    const juce::String said = portalAnswer([this] { availableStore->listDocuments(); });
    if (said.isNotEmpty())
    {
        viewcalls::setJournalInfo(*this, timeStamp() + " - " + said);
        return;
    }
    viewcalls::setJournalInfo(*this, timeStamp() +
                                         TRANS(" - NO server connection - document progress and journal not updated"));
    viewcalls::setSignatureInfo(*this,
                                timeStamp() + TRANS(" - NO server connection - signatures' listing not updated"));
}

void AppController::refreshSignatures(bool monitor)
{
    const auto generation = documentGeneration.load();
    auto text = getDocumentText();
    auto copy = getCurrentCopy();
    if (copy == nullptr)
    {
        if (text.size() < 10)
            return;
        copy = documentParser->parseDocumentCopy(text, cardHolder.getUserId());
    }
    const auto name = registeredName(*copy);
    if (name.size() != 22)
        return;
    std::string notice;
    if (!availableStore->getDeliveryNotice(notice, widetext::toWide(widetext::fromUtf8(name))) || notice.size() < 10)
        return;
    const auto comparison = documentParser->compareDocumentCopies(text, notice);
    bool merged = false;
    switch (comparison)
    {
    case kvinterfaces::DocumentComparison(1):
    case kvinterfaces::DocumentComparison(2):
        break;
    case kvinterfaces::DocumentComparison(3):
    case kvinterfaces::DocumentComparison(5):
    {
        std::string mergedText;
        documentParser->mergeDocumentCopies(text, notice, mergedText);
        // A merge that changes nothing writes nothing.
        merged = mergedText != text;
        text = mergedText;
        break;
    }
    default:
        return;
    }
    copy = documentParser->parseDocumentCopy(text, cardHolder.getUserId());
    {
        // The result belongs to the document it was computed for; a document opened meanwhile keeps its own.
        std::lock_guard<std::mutex> guard(documentMutex);
        if (documentGeneration.load() != generation)
            return;
        if (merged)
            documentText = text;
        currentCopy = copy;
    }
    if (merged)
        writeDocumentFile();
    viewcalls::showProgress(*this, copy, monitor);

    const auto documentId = widetext::wideToUtf8(copy->getPartitionId()) + "." + name;
    {
        JobMessageLock lock;
        if (!lock.gained())
            return;
        incomingDocuments.clear();
        viewcalls::showIncomingDocs(*this, false);
        viewcalls::setActivity(*this, TRANS("There are no items to display"));
        signatureList.clear();
        const auto holderBanner = cardHolder.getAddress();
        for (const auto& signatory : copy->getSignatories())
        {
            if (signatory == nullptr)
                continue;
            const bool unsigned_ = dispatchrules::isNullDate(signatory->getDateSigned());
            if (signatory->getBannerText() == holderBanner)
                invited = unsigned_;
            if (unsigned_)
                continue;
            auto entry = std::make_unique<SignatureListEntry>();
            entry->signerName = signatory->getName();
            entry->signerBannerText = widetext::wideToUtf8(signatory->getBannerText());
            entry->nameDetail = u"/";
            entry->mandatedBy = u"/";
            entry->dateSigned = signatory->getDateSigned();
            entry->documentId = documentId;
            signatureList.add(entry.release());
        }
        viewcalls::showSignatures(*this, true);
        const int count = signatureList.size();
        const auto caption = juce::String(count) + (count == 1 ? TRANS(" signature") : TRANS(" signatures"));
        viewcalls::setSignatureInfo(*this, "@" + juce::Time::getCurrentTime().formatted("%H:%M:%S - ") + caption);
        viewcalls::setThirdTabCaption(*this, caption);
        viewcalls::setDocState(*this, int(copy->getDocumentState()), -1);
    }
    if (int(copy->getDocumentState()) >= 5)
    {
        try
        {
            availableStore->archiveDocument(widetext::toWide(widetext::fromUtf8(name)));
        }
        catch (const std::exception&)
        {
            // The archive order is a courtesy to the portal; the next pass stops monitoring anyway.
        }
    }
}
