#include "app/control/AppController.h"

#include "app/control/ShownCause.h"
#include "app/control/SignatureRows.h"
#include "app/control/WideText.h"
#include "services/signer/SignatureChecker.h"

#include <exception>
#include <utility>

PortalCopyGate::SignatureCheck
AppController::portalSignatureCheck(const kvinterfaces::KavroUser& holder,
                                    std::shared_ptr<signaturerows::CheckedText> kept) const
{
    return [checker = signatureChecker, holder,
            kept = std::move(kept)](const PortalCopyGate::SignaturesInQuestion& question) -> std::string
    {
        const juce::String notChecked = TRANS("the signatures could not be checked: ");
        if (checker == nullptr)
            return notChecked.toStdString();
        // One check of the whole document gives every signature's verdict.
        kvservice::DocumentVerdicts verdicts;
        try
        {
            verdicts = checker->check(question.documentText, holder);
        }
        catch (const std::exception& failure)
        {
            return (notChecked + showncause::of(failure)).toStdString();
        }
        if (kept != nullptr)
            kept->keep(question.documentText, verdicts);
        for (const auto position : question.positions)
        {
            if (position >= verdicts.signatures.size())
                return TRANS("the signatures could not be told apart").toStdString();
            const auto& verdict = verdicts.signatures[position];
            // An invitation shows nobody as signed; anything else must be the signer's own.
            if (verdict.kind != kvservice::SignerVerdict::Kind::valid &&
                verdict.kind != kvservice::SignerVerdict::Kind::invitation)
                return signaturerows::verdictLine(verdict).toStdString();
        }
        // The seal names the sender: one the copy brings must be the sender's own as well.
        if (question.seal &&
            (!verdicts.seal.has_value() || verdicts.seal->kind != kvservice::SignerVerdict::Kind::valid))
            return verdicts.seal.has_value() ? signaturerows::verdictLine(*verdicts.seal).toStdString()
                                             : TRANS("the signatures could not be told apart").toStdString();
        return {};
    };
}

PortalCopyGate AppController::portalCopyGate(const kvinterfaces::KavroUser& holder,
                                             std::shared_ptr<signaturerows::CheckedText> kept) const
{
    return PortalCopyGate(holder.getUserId(), portalSignatureCheck(holder, std::move(kept)));
}

juce::String AppController::portalCopyRefusal(const PortalCopyGate::Verdict& verdict)
{
    juce::String why;
    switch (verdict.refusal)
    {
    case PortalCopyGate::Refusal::none:
        return {};
    case PortalCopyGate::Refusal::unreadable:
        why = TRANS("it is not a readable document");
        break;
    case PortalCopyGate::Refusal::replacesHolderToken:
        why = TRANS("it would replace or remove your own token");
        break;
    case PortalCopyGate::Refusal::signatureFails:
        // The check's own line names the signature and why it failed; it must stay whole on a one-line status.
        if (!verdict.detail.empty())
            return TRANS("The portal's copy of the document was refused: ") +
                   widetext::fromUtf8(verdict.detail).upToFirstOccurrenceOf("\n", false, false);
        why = TRANS("a signature it carries failed the check");
        break;
    }
    if (!verdict.detail.empty())
        why +=
            " (" + widetext::fromUtf8(verdict.detail).upToFirstOccurrenceOf("\n", false, false).substring(0, 200) + ")";
    return TRANS("The portal's copy of the document was refused: ") + why;
}
