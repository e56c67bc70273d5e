#include "app/control/AppController.h"

#include "app/control/WideText.h"

PortalCopyGate AppController::portalCopyGate(const kvinterfaces::KavroUser& holder) const
{
    return PortalCopyGate(holder.getUserId(), portalSignatureCheck);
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
        why = TRANS("a signature it carries failed the check");
        break;
    }
    if (!verdict.detail.empty())
        why +=
            " (" + widetext::fromUtf8(verdict.detail).upToFirstOccurrenceOf("\n", false, false).substring(0, 200) + ")";
    return TRANS("The portal's copy of the document was refused: ") + why;
}
