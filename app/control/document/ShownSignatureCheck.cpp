// The check of the shown document's signatures and seal: off the message thread, its verdicts shown when it ends.
#include "app/control/document/ShownSignatureCheck.h"

#include "app/control/common/BackgroundWork.h"
#include "app/control/common/ControllerServices.h"
#include "app/control/common/ShownViews.h"
#include "app/control/document/OpenDocument.h"

#include "app/control/common/ControllerJob.h"
#include "app/control/common/NoticeWords.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/SignatureRows.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/gate/SealedBy.h"
#include "app/text/WideText.h"
#include "services/comms/RequestStopScope.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"
#include "services/signer/SignatureChecker.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <memory>

namespace
{
/** Unchecked rows are looked at as often as a monitored document is refreshed. */
const int shownCheckRecheckMilliseconds = 4100;

/**
    The sender is the seal's: once the seal checked valid, the sender's row names its signer as the directory
    does (the holder's own seal, checked with the card, as the document does), the document's name of the sender
    below where it differs. A notice that names someone else, or a registered copy without a seal, is warned of.
*/
/** What the document itself says otherwise than its seal, whatever the check found: the sender first. */
juce::String shownCheckSenderWarning(const sealedby::SenderNames& names)
{
    if (names.sender == sealedby::Sender::notSealsSigner)
        return TRANS("The registered notice names a sender who is not the seal's signer: ") +
               widetext::toJuce(names.noticeName);
    if (names.sender == sealedby::Sender::noSeal)
        return TRANS("This registered copy bears no sender's seal");
    return noticewords::noticeWarning(names.noticeDiffers);
}

void shownCheckSenderOfTheSeal(ShownSignatureCheck::Envelope& envelope, const kvservice::DocumentVerdicts& verdicts,
                               const sealedby::SenderNames& names)
{
    // The seal's own warning comes first: it says the more.
    if (envelope.warning.isEmpty())
        envelope.warning = shownCheckSenderWarning(names);
    if (!verdicts.seal.has_value() || verdicts.seal->kind != kvservice::SignerVerdict::Kind::valid)
        return;
    envelope.sealValid = true;
    envelope.senderBanner = widetext::toJuce(verdicts.seal->bannerText);
    envelope.senderName =
        widetext::toJuce(verdicts.seal->publishedName.empty() ? names.sealName : verdicts.seal->publishedName);
    const auto documentName = widetext::toJuce(names.noticeName.empty() ? names.sealName : names.noticeName);
    if (documentName != envelope.senderName)
        envelope.senderSecondLine = TRANS("named in the document: ") + documentName;
}

/** Why a check that failed as a whole leaves its rows unchecked. */
juce::String shownCheckFailure(const juce::String& cause)
{
    return TRANS("the signatures could not be checked: ") + cause;
}
} // namespace

/** Queues the check again of the shown document's unchecked signatures, whatever the monitoring. */
class ShownSignatureCheck::RecheckTimer : public WorkTimer
{
public:
    explicit RecheckTimer(ShownSignatureCheck& owner) : check(owner) {}

protected:
    void tick() override { check.queueAgain(Asked::timer); }

private:
    ShownSignatureCheck& check;
};

ShownSignatureCheck::ShownSignatureCheck(ControllerServices& theServices, OpenDocument& shown,
                                         BackgroundWork& backgroundWork, ShownViews& shownViews,
                                         ControllerJobs& controllerJobs)
    : services(theServices), document(shown), views(shownViews), jobs(controllerJobs), work(backgroundWork)
{
}

void ShownSignatureCheck::queue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A check of a document no longer shown ends before it starts.
    jobs.queueRoomJob("checkSignatures" + juce::String(work.documentGeneration()),
                      [this](const JobInput& input) { run(input, Asked::display); });
}

void ShownSignatureCheck::queueAgain(Asked asked)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jobs.queueRoomJob(asked == Asked::holder ? "recheckAsked" : "recheck",
                      [this, asked](const JobInput& input) { run(input, asked); });
}

kvservice::DocumentVerdicts ShownSignatureCheck::verdictsOn(unsigned generation, const std::string& text,
                                                            const kvinterfaces::KavroUser& holder, bool holderAsked)
{
    auto& checker = *services.signatureChecker;
    if (const auto kept = keptVerdicts.current(generation, checker.directoryReadCount()))
    {
        // A check now would only repeat an unchecked verdict until the portal may be asked again.
        if (!kept->anyUnchecked() || !(holderAsked || checker.mayAskDirectoryNow()))
            return *kept;
    }
    auto fresh = checker.check(text, holder, holderAsked);
    keptVerdicts.keep(generation, fresh);
    return fresh;
}

void ShownSignatureCheck::keep(unsigned generation, const kvservice::DocumentVerdicts& verdicts)
{
    keptVerdicts.keep(generation, verdicts);
}

ShownSignatureCheck::Found ShownSignatureCheck::check(const std::vector<SignatureListEntry*>& rows,
                                                      const kvinterfaces::DocumentCopy& copy, unsigned generation,
                                                      const std::string& text, const kvinterfaces::KavroUser& holder,
                                                      bool holderAsked)
{
    std::optional<kvservice::DocumentVerdicts> verdicts;
    juce::String failure;
    try
    {
        verdicts = verdictsOn(generation, text, holder, holderAsked);
    }
    catch (const std::exception& caught)
    {
        failure = showncause::of(caught);
    }
    Found found;
    if (!verdicts.has_value())
    {
        signaturerows::markUnchecked(rows, shownCheckFailure(failure));
        found.envelope.warning = shownCheckSenderWarning(keptSender.of(generation, text));
        return found;
    }
    found.unchecked = verdicts->anyUnchecked();
    signaturerows::applyVerdicts(rows, copy, *verdicts);
    found.envelope.signers = signaturerows::checkedSigners(copy, &*verdicts);
    found.envelope.warning = signaturerows::sealWarning(*verdicts);
    shownCheckSenderOfTheSeal(found.envelope, *verdicts, keptSender.of(generation, text));
    return found;
}

void ShownSignatureCheck::run(const JobInput& input, Asked asked)
{
    jassert(ControllerJob::current() != nullptr);
    const auto& checker = services.signatureChecker;
    // Nothing is asked again while the portal may not be asked again: the rows already say so.
    if (asked != Asked::display && (checker == nullptr || !keptVerdicts.uncheckedFor(input.documentGeneration) ||
                                    (asked == Asked::timer && !checker->mayAskDirectoryNow())))
        return;
    if (work.documentGeneration() != input.documentGeneration || checker == nullptr || input.documentText == nullptr)
        return;
    auto stopScope = ControllerJob::stopRequestsWithJob();
    const auto copy = document.copy();
    if (copy == nullptr)
        return;
    // The rows are checked as copies here, then handed over whole: the list itself changes on the message thread.
    std::vector<std::unique_ptr<SignatureListEntry>> checked;
    std::vector<SignatureListEntry*> rows;
    for (const auto& signatory : copy->getSignatories())
    {
        if (signatory == nullptr || !kvservice::isSigned(*signatory))
            continue;
        checked.push_back(std::make_unique<SignatureListEntry>());
        checked.back()->signerName = signatory->getName();
        rows.push_back(checked.back().get());
    }
    const auto found =
        check(rows, *copy, input.documentGeneration, *input.documentText, input.holder, asked == Asked::holder);
    auto verdicts = std::make_shared<std::vector<std::unique_ptr<SignatureListEntry>>>(std::move(checked));
    jobs.postFromJob(input, input.documentGeneration,
                     [this, verdicts, found]
                     {
                         auto& shownRows = views.signatureList;
                         if (shownRows.size() != int(verdicts->size()))
                             return; // the list was rebuilt meanwhile, checked by whoever rebuilt it
                         for (int row = 0; row < shownRows.size(); ++row)
                         {
                             auto* shown = shownRows.getUnchecked(row);
                             const auto& result = *(*verdicts)[std::size_t(row)];
                             shown->check = result.check;
                             shown->nameDetail = result.nameDetail;
                             if (result.check == SignatureListEntry::Check::valid && !result.signerName.empty())
                                 shown->signerName = result.signerName;
                         }
                         viewcalls::showSignatures(views, true);
                         show(found);
                     });
}

void ShownSignatureCheck::show(const Found& found)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& envelope = found.envelope;
    // Until a check ends nobody is shown as having signed; it shows those it found valid.
    viewcalls::showJournalSigners(views, envelope.signers);
    // A document under preparation lists the addressees being chosen, not its signers.
    if (!document.isPreparing())
        viewcalls::showEnvelopeSigners(views, envelope.signers);
    if (envelope.sealValid)
        viewcalls::showSender(views, envelope.senderBanner, envelope.senderName, envelope.senderSecondLine);
    // The seal's doubt belongs to the check: the next check takes it back, but no other warning set since.
    const auto& sealWarning = envelope.warning;
    if (sealWarning.isNotEmpty())
        viewcalls::setWarning(views, sealWarning);
    else if (shownSealWarning.isNotEmpty() && viewcalls::getWarning(views) == shownSealWarning)
        viewcalls::setWarning(views, {});
    shownSealWarning = sealWarning;

    if (!found.unchecked)
    {
        work.remove(BackgroundWork::Timer::recheck);
        return;
    }
    if (!work.has(BackgroundWork::Timer::recheck))
        work.start(BackgroundWork::Timer::recheck, std::make_unique<RecheckTimer>(*this),
                   shownCheckRecheckMilliseconds);
}

ShownSignatureCheck::SignedRows ShownSignatureCheck::signedRows(const kvinterfaces::DocumentCopy& copy,
                                                                const std::u16string& holderBanner,
                                                                const std::string& documentId)
{
    SignedRows rows;
    for (const auto& signatory : copy.getSignatories())
    {
        if (signatory == nullptr)
            continue;
        const bool signedAlready = kvservice::isSigned(*signatory);
        if (signatory->getBannerText() == holderBanner)
            rows.holderInvited = !signedAlready;
        if (!signedAlready)
            continue;
        auto entry = std::make_unique<SignatureListEntry>();
        entry->signerName = signatory->getName();
        entry->signerBannerText = widetext::wideToUtf8(signatory->getBannerText());
        entry->nameDetail = u"/";
        entry->mandatedBy = u"/";
        entry->dateSigned = signatory->getDateSigned();
        entry->documentId = documentId;
        rows.entries.push_back(std::move(entry));
    }
    return rows;
}
