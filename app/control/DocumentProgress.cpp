// The progress of the shown registered document: the portal's copy compared, merged through the gate, checked.
#include "app/control/DocumentProgress.h"

#include "app/control/ControllerJob.h"
#include "app/control/ShownSignatureCheck.h"
#include "app/control/SignatureRows.h"
#include "app/control/ViewCalls.h"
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

DocumentProgress::DocumentProgress(AppController& owner, BackgroundWork& backgroundWork, ShownSignatureCheck& check)
    : controller(owner), work(backgroundWork), signatureCheck(check)
{
}

void DocumentProgress::refresh(const AppController::JobInput& input, bool monitor)
{
    jassert(ControllerJob::current() != nullptr);
    auto& parser = *controller.documentParser;
    auto& store = *controller.availableStore;
    auto generation = input.documentGeneration;
    std::shared_ptr<const std::string> text = input.documentText;
    if (work.documentGeneration() != generation || text == nullptr)
        return; // the document was left since the job was queued
    // The copy made from this very text stands for it: a tick that does not merge reads none of the document.
    auto copy = controller.document.copyOf(generation);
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
    const auto gate = controller.portalCopyGate(input.holder, gateCheck);
    std::optional<kvservice::DocumentVerdicts> checked;
    const auto refuse = [this, &input, generation](const PortalCopyGate::Verdict& verdict)
    {
        const auto line = statusstamp::now() + " - " + AppController::portalCopyRefusal(verdict);
        controller.postFromJob(input, generation, [this, line] { viewcalls::setJournalInfo(controller, line); });
    };
    // What the copy may bring is judged only when it is to be merged: the file is not read at every tick.
    auto comparable = gate.withoutLocalParts(notice);
    if (!comparable.admitted())
        return refuse(comparable);
    notice = std::move(comparable.copyText);
    // The comparison reads the two copies' registry and journal marks, which the copy of the text holds.
    const auto comparison = parser.compareDocumentCopies(copy, parser.parseDocumentCopy(notice, std::u16string()));
    if (ControllerJob::currentMustStop())
        return;
    bool merged = false;
    switch (comparison)
    {
    case kvinterfaces::DocumentComparison(1):
    case kvinterfaces::DocumentComparison(2):
        break;
    case kvinterfaces::DocumentComparison(3):
    case kvinterfaces::DocumentComparison(5):
    {
        const auto admitted = gate.admit(notice, *text);
        if (!admitted.admitted())
            return refuse(admitted);
        std::string mergedText;
        parser.mergeDocumentCopies(*text, admitted.copyText, mergedText);
        if (const auto kept = gate.admitMerged(*text, mergedText); !kept.admitted())
            return refuse(kept);
        // A merge that changes nothing writes nothing, and its text keeps its verdicts.
        merged = mergedText != *text;
        if (merged)
        {
            checked = gateCheck->take(mergedText);
            text = std::make_shared<const std::string>(std::move(mergedText));
        }
        break;
    }
    default:
        return;
    }
    if (ControllerJob::currentMustStop())
        return;
    if (merged)
        copy = parser.parseDocumentCopy(*text, input.holder.getUserId());
    if (ControllerJob::currentMustStop())
        return;
    // The result belongs to the document it was computed for; a document opened meanwhile keeps its own.
    if (!controller.document.replaceIfCurrent(generation, merged ? text : nullptr, copy))
        return;
    // From here the merged text is in memory only: its file is owed it, written by the post below or, when a
    // stop drops the post (the quit's among them), by that stop once this job has ended.
    if (merged)
        work.oweWrite(generation);
    if (checked.has_value())
        signatureCheck.keep(generation, *checked);

    const auto documentId = widetext::wideToUtf8(copy->getPartitionId()) + "." + name;
    auto signedRows = ShownSignatureCheck::signedRows(*copy, input.holder.getAddress(), documentId);
    auto entries = std::make_shared<std::vector<std::unique_ptr<SignatureListEntry>>>(std::move(signedRows.entries));
    const auto holderInvited = signedRows.holderInvited;
    std::vector<SignatureListEntry*> rows;
    for (auto& entry : *entries)
        rows.push_back(entry.get());
    const auto found = signatureCheck.check(rows, *copy, generation, *text, input.holder, false);
    const int count = int(entries->size());
    const auto caption = juce::String(count) + (count == 1 ? TRANS(" signature") : TRANS(" signatures"));
    const auto info = statusstamp::atTimeOfDay() + " - " + caption;
    const int state = int(copy->getDocumentState());
    controller.postFromJob(input, generation,
                           [this, merged, copy, monitor, entries, holderInvited, caption, info, state, found]
                           {
                               // The merge is written to the document's file.
                               if (merged)
                                   work.payOwedWrite([this] { controller.document.write(); });
                               viewcalls::showProgress(controller, copy, monitor, found.envelope.signers);
                               controller.getIncoming().entries()->clear();
                               viewcalls::showIncomingDocs(controller, false);
                               viewcalls::setActivity(controller, TRANS("There are no items to display"));
                               auto& shownRows = *controller.getSignatureList();
                               shownRows.clear();
                               for (auto& entry : *entries)
                                   shownRows.add(entry.release());
                               if (holderInvited.has_value())
                                   controller.document.setInvited(*holderInvited);
                               viewcalls::showSignatures(controller, true);
                               viewcalls::setSignatureInfo(controller, info);
                               viewcalls::setThirdTabCaption(controller, caption);
                               viewcalls::setDocState(controller, state, -1);
                               signatureCheck.show(found);
                           });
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
