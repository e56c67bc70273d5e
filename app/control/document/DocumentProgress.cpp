// The progress of the shown registered document: the portal's copy compared, merged through the gate, checked.
#include "app/control/document/DocumentProgress.h"

#include "app/control/common/BackgroundWork.h"
#include "app/control/common/ControllerJob.h"
#include "app/control/common/ControllerServices.h"
#include "app/control/common/PortalCopyWords.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ShownViews.h"
#include "app/control/common/SignatureRows.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/OpenDocument.h"
#include "app/control/document/ShownSignatureCheck.h"
#include "app/control/gate/PortalCopyMerge.h"
#include "app/followup/PortalOutcome.h"
#include "app/text/StatusStamp.h"
#include "app/text/WideText.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentComparison.h"
#include "services/parser/DocumentCopy.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

DocumentProgress::DocumentProgress(ControllerServices& theServices, OpenDocument& shown, BackgroundWork& backgroundWork,
                                   ShownViews& shownViews, ShownSignatureCheck& check, ControllerJobs& controllerJobs)
    : services(theServices), document(shown), views(shownViews), jobs(controllerJobs), work(backgroundWork),
      signatureCheck(check)
{
}

void DocumentProgress::refresh(const JobInput& input, bool monitor)
{
    jassert(ControllerJob::current() != nullptr);
    auto& parser = *services.parser;
    auto& store = *services.availableStore;
    auto generation = input.documentGeneration;
    std::shared_ptr<const std::string> text = input.documentText;
    if (work.documentGeneration() != generation || text == nullptr)
        return; // the document was left since the job was queued
    // The copy made from this very text stands for it: a tick that does not merge reads none of the document.
    auto copy = document.copyOf(generation);
    if (copy == nullptr)
    {
        if (text->size() < 10)
            return;
        copy = parser.parseDocumentCopy(*text, input.holder.getUserId());
    }
    const auto name = portaloutcome::registeredName(*copy).toStdString();
    if (name.size() != 22)
        return;
    std::string notice;
    if (!store.getDeliveryNotice(notice, widetext::toWide(widetext::fromUtf8(name))) || notice.size() < 10)
        return;
    // A stop is answered between the long steps: comparing, merging and parsing whole documents.
    if (ControllerJob::currentMustStop())
        return;
    // A tick that merges checks the merged text once: the gate's verdicts on it are the rows' too.
    const auto gateCheck = std::make_shared<signaturerows::CheckedText>();
    const auto gate = services.copyGate(input.holder, gateCheck);
    const auto tell = [this, &input, generation](const juce::String& why)
    {
        const auto line = statusstamp::now() + " - " + why;
        jobs.postFromJob(input, generation,
                         [this, line]
                         {
                             // Told once while the line shows it: the portal serves the same copy at every
                             // tick, and the time stamp says when it was first found.
                             const auto words = [](const juce::String& shown)
                             { return shown.fromFirstOccurrenceOf(" - ", false, false); };
                             if (words(viewcalls::journalInfo(views)) != words(showncause::lineOf(line)))
                                 viewcalls::setJournalInfo(views, line);
                         });
    };
    auto outcome = portalcopymerge::mergedWhenNewer(gate, parser, *text, copy, notice,
                                                    [] { return ControllerJob::currentMustStop(); });
    using Kind = portalcopymerge::Outcome::Kind;
    std::optional<kvservice::DocumentVerdicts> checked;
    const bool merged = outcome.kind == Kind::merged;
    switch (outcome.kind)
    {
    case Kind::stopped:
        return;
    case Kind::refused:
        return tell(portalcopywords::refusal(outcome.refusal));
    case Kind::unordered:
        return tell(portalcopywords::unordered(outcome.comparison == kvinterfaces::DocumentComparison::Undecidable));
    case Kind::merged:
    {
        auto mergedText = std::make_shared<const std::string>(std::move(outcome.text));
        try
        {
            copy = parser.parseDocumentCopy(*mergedText, input.holder.getUserId());
        }
        catch (const std::exception& failure)
        {
            // What the gate let in must read as a document; otherwise nothing of it is taken.
            PortalCopyGate::Verdict unreadable;
            unreadable.refusal = PortalCopyGate::Refusal::unreadable;
            unreadable.detail = failure.what();
            return tell(portalcopywords::refusal(unreadable));
        }
        checked = gateCheck->take(*mergedText);
        text = std::move(mergedText);
        break;
    }
    case Kind::unchanged:
        break;
    }
    if (ControllerJob::currentMustStop())
        return;
    // The result belongs to the document it was computed for; a document opened meanwhile keeps its own.
    if (!document.replaceIfCurrent(generation, merged ? text : nullptr, copy))
        return;
    // From here the merged text is in memory only: its file is owed it, written by the post below or, when a
    // stop drops the post (the quit's among them), by that stop once this job has ended.
    if (merged)
        work.oweWrite(generation);
    if (checked.has_value())
        signatureCheck.keep(generation, *checked);

    const int state = show(input, generation, copy, *text, merged, monitor);
    if (state >= 5)
    {
        try
        {
            store.archiveDocument(widetext::toWide(widetext::fromUtf8(name)));
        }
        catch (const std::exception&)
        {
            // The archive order is a courtesy to the portal; the next pass stops monitoring anyway.
        }
    }
}

int DocumentProgress::show(const JobInput& input, unsigned generation,
                           const std::shared_ptr<kvinterfaces::DocumentCopy>& copy, const std::string& text,
                           bool merged, bool monitor)
{
    const auto name = portaloutcome::registeredName(*copy).toStdString();
    const auto documentId = widetext::wideToUtf8(copy->getPartitionId()) + "." + name;
    auto signedRows = ShownSignatureCheck::signedRows(*copy, input.holder.getAddress(), documentId);
    auto entries = std::make_shared<std::vector<std::unique_ptr<SignatureListEntry>>>(std::move(signedRows.entries));
    const auto holderInvited = signedRows.holderInvited;
    std::vector<SignatureListEntry*> rows;
    for (auto& entry : *entries)
        rows.push_back(entry.get());
    const auto found = signatureCheck.check(rows, *copy, generation, text, input.holder, false);
    const int count = int(entries->size());
    const auto caption = juce::String(count) + (count == 1 ? TRANS(" signature") : TRANS(" signatures"));
    const auto info = statusstamp::atTimeOfDay() + " - " + caption;
    const int state = int(copy->getDocumentState());
    jobs.postFromJob(input, generation,
                     [this, merged, copy, monitor, entries, holderInvited, caption, info, state, found]
                     {
                         // The merge is written to the document's file.
                         if (merged)
                             work.payOwedWrite([this] { document.write(); });
                         viewcalls::showProgress(views, copy, monitor, found.envelope.signers);
                         if (views.incomingRows != nullptr)
                             views.incomingRows->clear();
                         viewcalls::showIncomingDocs(views, false);
                         viewcalls::setActivity(views, TRANS("There are no items to display"));
                         auto& shownRows = views.signatureList;
                         shownRows.clear();
                         for (auto& entry : *entries)
                             shownRows.add(entry.release());
                         if (holderInvited.has_value())
                             document.setInvited(*holderInvited);
                         viewcalls::showSignatures(views, true);
                         viewcalls::setSignatureInfo(views, info);
                         viewcalls::setThirdTabCaption(views, caption);
                         viewcalls::setDocState(views, state, -1);
                         signatureCheck.show(found);
                     });
    return state;
}
