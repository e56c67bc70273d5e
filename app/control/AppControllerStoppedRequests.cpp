#include "app/control/AppController.h"

#include "app/control/ControllerJob.h"
#include "app/control/SignatureRows.h"
#include "app/control/StatusLines.h"
#include "app/control/StatusStamp.h"
#include "app/control/ViewCalls.h"
#include "app/control/WideText.h"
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
/** The holder's document with the portal's rows merged, and the real check's verdicts on that very text. */
struct StoppedSignatureMerge
{
    std::shared_ptr<kvinterfaces::DocumentCopy> copy;
    /** None when the gate refused the portal's rows: none of them could reach the file. */
    std::optional<kvservice::DocumentVerdicts> verdicts;
};

/**
    Merges the portal's trailer into the text the holder signed from as a refresh would, through the gate: the
    trailer alone holds no content, so its rows can only be checked in the document. Null copy: no trailer.
*/
StoppedSignatureMerge mergeStoppedSignature(AppController& controller, const kvinterfaces::KavroUser& holder,
                                            const std::string& signedText, const juce::String& uid)
{
    StoppedSignatureMerge result;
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
} // namespace

void AppController::askWhatBecameOf(portaloutcome::Request request, const juce::String& uid)
{
    if (uid.isEmpty())
        return;
    StoppedRequest stopped { request, uid, {}, {} };
    if (request == portaloutcome::Request::signature)
    {
        // The text signed from, read anew: the invitation may have come with the token after the copy was made.
        stopped.signedText = captureJobInput().documentText;
        try
        {
            if (const auto copy = documentParser->parseDocumentCopy(*stopped.signedText, cardHolder.getUserId()))
                stopped.cell = portaloutcome::cellToSign(*copy, cardHolder.getAddress());
        }
        catch (const std::exception&)
        {
            // No cell: nothing the portal holds can be told as the signature made.
        }
    }
    {
        std::lock_guard<std::mutex> guard(stoppedMutex);
        stoppedRequests.push_back(std::move(stopped));
    }
    viewcalls::keepSignatureOutcome(*this, statusstamp::now() + statuslines::askingWhatBecameOf(request, uid), uid);
    queueSettling();
}

juce::String AppController::registeredNameOfShown() const
{
    const auto copy = getCurrentCopy();
    if (copy == nullptr || copy->getSubmissionId().empty())
        return {};
    const auto name = widetext::toJuce(copy->getSubmissionId() + u"." + copy->getRegisteredCopyNumber());
    // Only a registered copy has the portal's name, of 22 characters.
    return name.length() == 22 ? name : juce::String();
}

void AppController::queueSettling()
{
    bool stopped = false;
    {
        std::lock_guard<std::mutex> guard(stoppedMutex);
        stopped = !stoppedRequests.empty();
    }
    if (stopped)
        queueJob("settleStopped", &AppController::settleStoppedRequests);
    if (!acceptances.outstanding(cardHolder.getUserId()).empty())
        queueJob("fetchAccepted", &AppController::fetchAcceptedCopies);
}

void AppController::settleStoppedRequests(const JobInput& input)
{
    using portaloutcome::Outcome;
    using portaloutcome::Request;
    const auto stopScope = ControllerJob::stopRequestsWithJob();
    std::vector<StoppedRequest> asked;
    {
        std::lock_guard<std::mutex> guard(stoppedMutex);
        asked = stoppedRequests;
    }
    // The listing is taken anew first, so that the outcome is told below what it shows.
    if (std::any_of(asked.begin(), asked.end(),
                    [](const StoppedRequest& stopped) { return stopped.request != Request::signature; }))
        listIncomingDocuments(input);
    for (const auto& stopped : asked)
    {
        auto outcome = Outcome::unknown;
        try
        {
            if (stopped.request == Request::signature)
            {
                const auto merge = mergeStoppedSignature(
                    *this, input.holder, stopped.signedText == nullptr ? std::string() : *stopped.signedText,
                    stopped.uid);
                outcome = portaloutcome::ofSignature(merge.copy.get(),
                                                     merge.verdicts.has_value() ? &*merge.verdicts : nullptr,
                                                     input.holder.getAddress(), stopped.cell);
            }
            else
                outcome = portaloutcome::ofAnswer(*serviceFactory->getIncomingDocumentStore(), *availableStore,
                                                  stopped.uid, stopped.request == Request::accept);
        }
        catch (const std::exception&)
        {
            outcome = Outcome::unknown;
        }
        if (ControllerJob::currentMustStop())
            return;
        // The signature the portal made reaches the file as a refresh brings it: through the portal gate.
        if (outcome == Outcome::carriedOut && stopped.request == Request::signature)
            refreshSignatures(input, monitoring);
        const auto line = statusstamp::now() + portaloutcome::statusLine(stopped.request, outcome, stopped.uid);
        postFromJob(input, std::nullopt,
                    [this, stopped, outcome, line]
                    {
                        operations.run(
                            [this, stopped, outcome, line]
                            {
                                // Unknown stays asked: the next refresh asks again.
                                if (outcome != Outcome::unknown)
                                {
                                    std::lock_guard<std::mutex> guard(stoppedMutex);
                                    const auto found = std::find_if(stoppedRequests.begin(), stoppedRequests.end(),
                                                                    [&stopped](const auto& entry) {
                                                                        return entry.request == stopped.request &&
                                                                               entry.uid == stopped.uid;
                                                                    });
                                    if (found != stoppedRequests.end())
                                        stoppedRequests.erase(found);
                                }
                                const auto wideUid = widetext::toWide(stopped.uid);
                                const bool listed =
                                    std::any_of(incomingDocuments.begin(), incomingDocuments.end(),
                                                [&wideUid](const auto* entry) { return entry->docUid == wideUid; });
                                // An answer the portal carried out takes the document off the shown list.
                                if (outcome == Outcome::carriedOut && stopped.request != Request::signature && listed)
                                    resetIncomingList(stopped.uid);
                                viewcalls::keepSignatureOutcome(*this, line, stopped.uid);
                            },
                            false);
                    });
        if (outcome == Outcome::carriedOut && stopped.request == Request::accept)
            fetchAcceptedCopies(input);
    }
}

void AppController::fetchAcceptedCopies(const JobInput& input)
{
    const auto stopScope = ControllerJob::stopRequestsWithJob();
    const auto holderId = input.holder.getUserId();
    for (const auto& uid : acceptances.outstanding(holderId))
    {
        if (ControllerJob::currentMustStop())
            return;
        const auto name = widetext::toWide(uid);
        juce::String refusal;
        try
        {
            if (!availableStore->documentExists(name))
            {
                // Not (yet) accepted at the portal; once neither store holds it, nothing is left to fetch.
                auto incoming = serviceFactory->getIncomingDocumentStore();
                if (!incoming->documentExists(name) && incoming->documentExists(u"*.*") &&
                    !availableStore->documentExists(name))
                    acceptances.settled(holderId, uid);
                continue;
            }
            auto fetched = std::make_shared<FetchedCopy>(fetchAdmittedCopy(input.holder, uid, &refusal));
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
            // The document stays in the ledger: the next refresh fetches it, and Retry offers it now.
            postFromJob(input, input.documentGeneration,
                        [this, uid, refusal]
                        {
                            operations.run(
                                [this, uid, refusal]
                                {
                                    if (!unsaved)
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
    if (!acceptances.holds(cardHolder.getUserId(), uid))
        return;
    const auto file = writeFetchedCopy(uid, fetched);
    if (file == juce::File())
        return;
    // It is shown as an accept shows it, unless the holder went on to another document meanwhile.
    if (documentGeneration.load() == generation && !unsaved)
    {
        showFetchedFile(fetched, file);
        loadFetchedDocument();
    }
    // The Envelope's line names the file, as after any fetch; the Signatures line tells it too, until its next tick.
    const auto line = statusstamp::now() + portaloutcome::fetchedLine(uid, file.getFullPathName());
    viewcalls::setEnvelopeInfo(*this, line);
    viewcalls::keepSignatureOutcome(*this, line, uid);
}
