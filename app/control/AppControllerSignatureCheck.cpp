// The check of the shown document's signatures and seal: off the message thread, its verdicts shown when it ends.
#include "app/control/AppController.h"

#include "app/control/ControllerJob.h"
#include "app/control/ControllerTimers.h"
#include "app/control/NoticeWords.h"
#include "app/control/SealedBy.h"
#include "app/control/ShownCause.h"
#include "app/control/SignatureRows.h"
#include "app/control/ViewCalls.h"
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
const int recheckMilliseconds = 4100;

/**
    The sender is the seal's: once the seal checked valid, the sender's row names its signer as the directory
    does (the holder's own seal, checked with the card, as the document does), the document's name of the sender
    below where it differs. A notice that names someone else, or a registered copy without a seal, is warned of.
*/
/** What the document itself says otherwise than its seal, whatever the check found: the sender first. */
juce::String documentSenderWarning(const sealedby::SenderNames& names)
{
    if (names.sender == sealedby::Sender::notSealsSigner)
        return TRANS("The registered notice names a sender who is not the seal's signer: ") +
               widetext::toJuce(names.noticeName);
    if (names.sender == sealedby::Sender::noSeal)
        return TRANS("This registered copy bears no sender's seal");
    return noticewords::noticeWarning(names.noticeDiffers);
}

void senderOfTheSeal(AppController::EnvelopeVerdict& envelope, const kvservice::DocumentVerdicts& verdicts,
                     const sealedby::SenderNames& names)
{
    // The seal's own warning comes first: it says the more.
    if (envelope.warning.isEmpty())
        envelope.warning = documentSenderWarning(names);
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
juce::String checkFailure(const juce::String& cause)
{
    return TRANS("the signatures could not be checked: ") + cause;
}
} // namespace

void AppController::queueSignatureCheck()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // One check for each document shown; a check of a document no longer shown ends before it starts.
    queueJob("checkSignatures" + juce::String(work.documentGeneration()), &AppController::checkShownSignatures);
}

kvservice::DocumentVerdicts AppController::verdictsOn(unsigned generation, const std::string& text,
                                                      const kvinterfaces::KavroUser& holder, bool holderAsked)
{
    if (const auto kept = keptVerdicts.current(generation, signatureChecker->directoryReadCount()))
    {
        // A check now would only repeat an unchecked verdict until the portal may be asked again.
        if (!kept->anyUnchecked() || !(holderAsked || signatureChecker->mayAskDirectoryNow()))
            return *kept;
    }
    auto fresh = signatureChecker->check(text, holder, holderAsked);
    keptVerdicts.keep(generation, fresh);
    return fresh;
}

AppController::EnvelopeVerdict AppController::applyToRows(const std::vector<SignatureListEntry*>& rows,
                                                          const kvinterfaces::DocumentCopy& copy, unsigned generation,
                                                          const std::string& text,
                                                          const std::optional<kvservice::DocumentVerdicts>& verdicts,
                                                          const juce::String& failure)
{
    EnvelopeVerdict envelope;
    if (!verdicts.has_value())
    {
        signaturerows::markUnchecked(rows, checkFailure(failure));
        envelope.warning = documentSenderWarning(keptSender.of(generation, text));
        return envelope;
    }
    signaturerows::applyVerdicts(rows, copy, *verdicts);
    envelope.signers = signaturerows::checkedSigners(copy, &*verdicts);
    envelope.warning = signaturerows::sealWarning(*verdicts);
    senderOfTheSeal(envelope, *verdicts, keptSender.of(generation, text));
    return envelope;
}

void AppController::checkShownSignatures(const JobInput& input)
{
    checkShownRows(input, false);
}

void AppController::recheckSignatures(const JobInput& input)
{
    // Nothing is asked while the portal may not be asked again: the rows already say so.
    if (signatureChecker != nullptr && keptVerdicts.uncheckedFor(input.documentGeneration) &&
        signatureChecker->mayAskDirectoryNow())
        checkShownRows(input, false);
}

void AppController::recheckAskedByHolder(const JobInput& input)
{
    if (keptVerdicts.uncheckedFor(input.documentGeneration))
        checkShownRows(input, true);
}

void AppController::checkShownRows(const JobInput& input, bool holderAsked)
{
    jassert(ControllerJob::current() != nullptr);
    if (work.documentGeneration() != input.documentGeneration || signatureChecker == nullptr ||
        input.documentText == nullptr)
        return;
    auto* job = ControllerJob::current();
    kvcomm::RequestStopScope stopScope([job] { return job != nullptr && job->shouldExit(); });
    const auto copy = getCurrentCopy();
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
    std::optional<kvservice::DocumentVerdicts> outcome;
    juce::String failure;
    try
    {
        outcome = verdictsOn(input.documentGeneration, *input.documentText, input.holder, holderAsked);
    }
    catch (const std::exception& caught)
    {
        failure = showncause::of(caught);
    }
    const auto envelope = applyToRows(rows, *copy, input.documentGeneration, *input.documentText, outcome, failure);
    const bool unchecked = !outcome.has_value() || outcome->anyUnchecked();
    auto verdicts = std::make_shared<std::vector<std::unique_ptr<SignatureListEntry>>>(std::move(checked));
    postFromJob(input, input.documentGeneration,
                [this, verdicts, envelope, unchecked]
                {
                    if (signatureList.size() != int(verdicts->size()))
                        return; // the list was rebuilt meanwhile, checked by whoever rebuilt it
                    for (int row = 0; row < signatureList.size(); ++row)
                    {
                        auto* shown = signatureList.getUnchecked(row);
                        const auto& found = *(*verdicts)[std::size_t(row)];
                        shown->check = found.check;
                        shown->nameDetail = found.nameDetail;
                        if (found.check == SignatureListEntry::Check::valid && !found.signerName.empty())
                            shown->signerName = found.signerName;
                    }
                    viewcalls::showSignatures(*this, true);
                    showCheckOutcome(envelope, unchecked);
                });
}

void AppController::showCheckOutcome(const EnvelopeVerdict& envelope, bool unchecked)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Until a check ends nobody is shown as having signed; it shows those it found valid.
    viewcalls::showJournalSigners(*this, envelope.signers);
    // A document under preparation lists the addressees being chosen, not its signers.
    if (!preparing)
        viewcalls::showEnvelopeSigners(*this, envelope.signers);
    if (envelope.sealValid)
        viewcalls::showSender(*this, envelope.senderBanner, envelope.senderName, envelope.senderSecondLine);
    // The seal's doubt belongs to the check: the next check takes it back, but no other warning set since.
    const auto& sealWarning = envelope.warning;
    if (sealWarning.isNotEmpty())
        viewcalls::setWarning(*this, sealWarning);
    else if (shownSealWarning.isNotEmpty() && viewcalls::getWarning(*this) == shownSealWarning)
        viewcalls::setWarning(*this, {});
    shownSealWarning = sealWarning;

    if (!unchecked)
    {
        work.remove(BackgroundWork::Timer::recheck);
        return;
    }
    if (!work.has(BackgroundWork::Timer::recheck))
        work.start(BackgroundWork::Timer::recheck, std::make_unique<SignatureRechecker>(*this), recheckMilliseconds);
}
