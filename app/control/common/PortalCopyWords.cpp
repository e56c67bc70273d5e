// What the holder is told of a portal copy that was not taken.
#include "app/control/common/PortalCopyWords.h"

#include "app/control/common/NoticeWords.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/SignatureRows.h"
#include "app/followup/OutcomeWords.h"
#include "app/text/WideText.h"

namespace
{
/** The covered part a copy would change, in the holder's words. */
juce::String portalCopySealedPartName(const std::string& tag)
{
    if (tag == "Snd%SenderSeal")
        return TRANS("the seal itself");
    if (tag == "Snd%ServiceOrder")
        return TRANS("the service order (reference, subject, addressees)");
    // Any tag but the two above, an empty one included, is named as the content.
    return TRANS("the content");
}

} // namespace

namespace portalcopywords
{
juce::String refusal(const PortalCopyGate::Verdict& verdict)
{
    using Refusal = PortalCopyGate::Refusal;
    // Converted once up front; only the cases that name a party use it.
    const auto party = widetext::toJuce(verdict.party);
    juce::String why;
    // Each case that breaks sets only the reason; the shared lead-in is added after the switch.
    switch (verdict.refusal)
    {
    case Refusal::none:
        return {};
    case Refusal::unreadable:
        why = TRANS("it is not a readable document");
        break;
    case Refusal::unreadableRow:
        why = TRANS("a signature row it carries cannot be read");
        break;
    case Refusal::replacesHolderToken:
        why = TRANS("it would replace or remove your own token");
        break;
    case Refusal::replacesToken:
        why = outcomewords::withName(TRANS("it would replace or remove the token of %s"), party);
        break;
    case Refusal::takesSignature:
        why = outcomewords::withName(TRANS("it would take away or change the signature of %s"), party);
        break;
    case Refusal::repeatsSignature:
        why = outcomewords::withName(TRANS("it would add the signature of %s a second time"), party);
        break;
    case Refusal::changesSealed:
        // Here sealedPart is read as a seal tag; noticeDiffers below reads the same field as a
        // notice field name instead.
        why = TRANS("it would change what the sender's seal covers: %s")
                  .replace("%s", portalCopySealedPartName(verdict.sealedPart));
        break;
    case Refusal::foreignSender:
        why = TRANS("its notice names a sender who is not the seal's signer");
        break;
    case Refusal::noticeDiffers:
        why = TRANS("its notice differs from the sealed service order: %s")
                  .replace("%s", noticewords::fieldName(verdict.sealedPart));
        break;
    case Refusal::newCell:
        why = outcomewords::withName(
            TRANS("it would add a signature of %s in a cell the sealed document does not hold"), party);
        break;
    case Refusal::otherRowInCell:
        why = TRANS("it would add a second signature row in the cell of %s").replace("%s", party);
        break;
    case Refusal::signatureFails:
        // The check's own line names the signature and why it failed; it must stay whole on a one-line status.
        if (verdict.failed.has_value())
            why = signaturerows::verdictLine(*verdict.failed);
        else
            why = TRANS("a signature it carries failed the check");
        // Only the text before the first line break is kept, so the status stays on one line; this
        // case adds its own lead-in and returns.
        return TRANS("The portal's copy of the document was refused: ") + why.upToFirstOccurrenceOf("\n", false, false);
    case Refusal::notChecked:
        // The detail arrives as raw bytes, so it is decoded, cleaned of control characters and cut
        // to its first non-blank line of at most 200 characters.
        why = verdict.detail.empty() ? TRANS("the signatures could not be told apart")
                                     : TRANS("the signatures could not be checked: ") +
                                           showncause::lineOf(showncause::fromBytes(verdict.detail));
        break;
    }
    // Every case that breaks out of the switch reads as one sentence: the lead-in, then the
    // reason.
    return TRANS("The portal's copy of the document was refused: ") + why;
}

juce::String unordered(bool undecidable)
{
    // undecidable: neither holds all of the other. Otherwise the two are told as different
    // documents. Either way nothing of the copy is taken.
    return undecidable ? TRANS("The portal's copy of the document and this file cannot be ordered: neither holds all "
                               "of the other, so nothing of it was taken")
                       : TRANS("The portal's copy is of another document than this file: nothing of it was taken");
}
} // namespace portalcopywords
