// The controller's side of the portal copy's gate: the real signature check it supplies, and the words of a refusal.
#include "app/control/AppController.h"

#include "app/control/SignatureRows.h"
#include "app/followup/PortalOutcome.h"
#include "app/text/WideText.h"
#include "services/signer/SignatureChecker.h"

#include <stdexcept>
#include <utility>

PortalCopyGate::SignatureCheck AppController::portalSignatureCheck(const kvinterfaces::KavroUser& holder,
                                                                   std::shared_ptr<signaturerows::CheckedText> kept,
                                                                   bool holderAsked) const
{
    return [checker = signatureChecker, holder, kept = std::move(kept), holderAsked](const std::string& documentText)
    {
        if (checker == nullptr)
            throw std::runtime_error("no signature checker");
        auto verdicts = checker->check(documentText, holder, holderAsked);
        // One check of the whole document gives every row's verdict: the rows take them when they show that text.
        if (kept != nullptr)
            kept->keep(documentText, verdicts);
        return verdicts;
    };
}

PortalCopyGate AppController::portalCopyGate(const kvinterfaces::KavroUser& holder,
                                             std::shared_ptr<signaturerows::CheckedText> kept, bool holderAsked) const
{
    return PortalCopyGate(holder.getUserId(), portalSignatureCheck(holder, std::move(kept), holderAsked));
}

juce::String AppController::registeredNameOfShown() const
{
    const auto copy = document.copy();
    if (copy == nullptr || copy->getSubmissionId().empty())
        return {};
    const auto name = portaloutcome::registeredName(*copy);
    // Only a registered copy has the portal's name, of 22 characters.
    return name.length() == 22 ? name : juce::String();
}
