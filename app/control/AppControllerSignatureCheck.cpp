// The check of the shown document's signatures and seal: off the message thread, its verdicts shown when it ends.
#include "app/control/AppController.h"

#include "app/control/ControllerJob.h"
#include "app/control/DispatchRules.h"
#include "app/control/ShownCause.h"
#include "app/control/SignatureRows.h"
#include "app/control/ViewCalls.h"
#include "services/comms/RequestStopScope.h"
#include "services/parser/DocumentCopy.h"
#include "services/signer/SignatureChecker.h"
#include "views/signatures/SignatureListEntry.h"

#include <exception>
#include <memory>

namespace
{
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

juce::String AppController::checkSignatureRows(const std::vector<SignatureListEntry*>& rows,
                                               const kvinterfaces::DocumentCopy& copy, const std::string& text,
                                               const kvinterfaces::KavroUser& holder,
                                               const kvservice::DocumentVerdicts* known)
{
    try
    {
        kvservice::DocumentVerdicts fresh;
        if (known == nullptr)
        {
            fresh = signatureChecker->check(text, holder);
            known = &fresh;
        }
        signaturerows::applyVerdicts(rows, copy, *known);
        return signaturerows::sealWarning(*known);
    }
    catch (const std::exception& failure)
    {
        signaturerows::markUnchecked(rows, checkFailure(failure));
        return {};
    }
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
        if (signatory == nullptr || dispatchrules::isNullDate(signatory->getDateSigned()))
            continue;
        checked.push_back(std::make_unique<SignatureListEntry>());
        checked.back()->signerName = signatory->getName();
        rows.push_back(checked.back().get());
    }
    const auto warning = checkSignatureRows(rows, *copy, input.documentText, input.holder);
    auto verdicts = std::make_shared<std::vector<std::unique_ptr<SignatureListEntry>>>(std::move(checked));
    postFromJob(input, input.documentGeneration,
                [this, verdicts, warning]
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
                    if (warning.isNotEmpty())
                        viewcalls::setWarning(*this, warning);
                });
}
