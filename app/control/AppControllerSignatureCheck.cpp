// The check of the shown document's signatures and seal: off the message thread, its verdicts shown when it ends.
#include "app/control/AppController.h"

#include "app/control/ControllerJob.h"
#include "app/control/SealedBy.h"
#include "app/control/ShownCause.h"
#include "app/control/SignatureRows.h"
#include "app/control/ViewCalls.h"
#include "app/control/WideText.h"
#include "services/comms/RequestStopScope.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"
#include "services/signer/SignatureChecker.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <memory>

namespace
{
/**
    The sender is the seal's: once the seal checked valid, the sender's row names its signer as the directory
    does (the holder's own seal, checked with the card, as the document does), the document's name of the sender
    below where it differs. A notice that names someone else, or a registered copy without a seal, is warned of.
*/
void senderOfTheSeal(AppController::EnvelopeVerdict& envelope, const kvservice::DocumentVerdicts& verdicts,
                     const std::string& text)
{
    const auto names = sealedby::senderOf(text);
    juce::String warning;
    if (names.sender == sealedby::Sender::notSealsSigner)
        warning = TRANS("The registered notice names a sender who is not the seal's signer: ") +
                  widetext::toJuce(names.noticeName);
    else if (names.sender == sealedby::Sender::noSeal)
        warning = TRANS("This registered copy bears no sender's seal");
    // The seal's own warning comes first: it says the more.
    if (envelope.warning.isEmpty())
        envelope.warning = warning;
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
juce::String checkFailure(const std::exception& failure)
{
    return TRANS("the signatures could not be checked: ") + showncause::of(failure);
}
} // namespace

void AppController::queueSignatureCheck()
{
    // One check for each document shown; a check of a document no longer shown ends before it starts.
    queueJob("checkSignatures" + juce::String(documentGeneration.load()), &AppController::checkShownSignatures);
}

AppController::EnvelopeVerdict AppController::checkSignatureRows(const std::vector<SignatureListEntry*>& rows,
                                                                 const kvinterfaces::DocumentCopy& copy,
                                                                 const std::string& text,
                                                                 const kvinterfaces::KavroUser& holder,
                                                                 const kvservice::DocumentVerdicts* known)
{
    EnvelopeVerdict envelope;
    try
    {
        kvservice::DocumentVerdicts fresh;
        if (known == nullptr)
        {
            fresh = signatureChecker->check(text, holder);
            known = &fresh;
        }
        signaturerows::applyVerdicts(rows, copy, *known);
        envelope.warning = signaturerows::sealWarning(*known);
        senderOfTheSeal(envelope, *known, text);
    }
    catch (const std::exception& failure)
    {
        signaturerows::markUnchecked(rows, checkFailure(failure));
    }
    return envelope;
}

void AppController::EnvelopeVerdict::show(AppController& controller) const
{
    if (sealValid)
        viewcalls::showSender(controller, senderBanner, senderName, senderSecondLine);
    if (warning.isNotEmpty())
        viewcalls::setWarning(controller, warning);
}

void AppController::checkShownSignatures(const JobInput& input)
{
    if (documentGeneration.load() != input.documentGeneration || signatureChecker == nullptr)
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
    const auto envelope = checkSignatureRows(rows, *copy, input.documentText, input.holder);
    auto verdicts = std::make_shared<std::vector<std::unique_ptr<SignatureListEntry>>>(std::move(checked));
    postFromJob(input, input.documentGeneration,
                [this, verdicts, envelope]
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
                    envelope.show(*this);
                });
}
