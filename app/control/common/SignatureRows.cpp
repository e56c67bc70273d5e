/*
 * Turns the verdicts of a document check into the rows, lines and signer lists the Signatures
 * list, the Journal and the Envelope show. CheckedText keeps one check's verdicts with a
 * size-and-hash fingerprint of the checked text, and hands them over once to rows built from a
 * text with the same fingerprint. applyVerdicts and checkedSigners both pair the copy's
 * signatories with verdicts by index, so both give up when the two counts differ. Only signed
 * signatories have rows, so the n-th row stands for the n-th signed signatory. Every reason shown
 * goes through reasonText.
 */
#include "app/control/common/SignatureRows.h"

#include "app/text/WideText.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"

#include <functional>
#include <string_view>

namespace signaturerows
{
// TRANS answers the text unchanged when it has no translation, so a reason without one shows as it
// came.
juce::String reasonText(const std::u16string& reason)
{
    return TRANS(widetext::toJuce(reason));
}

namespace
{
void applyVerdict(SignatureListEntry& row, const kvinterfaces::Signatory& signatory,
                  const kvservice::SignerVerdict& verdict)
{
    switch (verdict.kind)
    {
    case kvservice::SignerVerdict::Kind::valid:
    {
        row.check = SignatureListEntry::Check::valid;
        // An empty published name keeps the name the row already had.
        if (!verdict.publishedName.empty())
            row.signerName = verdict.publishedName;
        juce::String detail = widetext::toJuce(verdict.bannerText);
        // Compared with the row's name after any replacement, so the document's own name is added
        // only when it differs from the one shown.
        if (signatory.getName() != row.signerName)
            detail += " - " + TRANS("named in the document: ") + widetext::toJuce(signatory.getName());
        row.nameDetail = widetext::toWide(detail);
        return;
    }
    case kvservice::SignerVerdict::Kind::unchecked:
        row.check = SignatureListEntry::Check::unchecked;
        row.nameDetail = widetext::toWide(reasonText(verdict.reason));
        return;
    case kvservice::SignerVerdict::Kind::invalid:
    case kvservice::SignerVerdict::Kind::invitation:
        break;
    }
    // A listed signature the check takes for an unfilled invitation is no signature either.
    row.check = SignatureListEntry::Check::invalid;
    // An empty reason falls back to the fixed invitation text, which is translated like any other
    // reason.
    row.nameDetail = widetext::toWide(reasonText(
        verdict.reason.empty() ? u"an invitation to sign cannot contain DateSigned, Value, Consent, or SignedBy Items"
                               : verdict.reason));
}

// Two texts pass as the same only when both their sizes and their hashes agree.
std::pair<std::size_t, std::size_t> fingerprintOf(const std::string& text)
{
    return { text.size(), std::hash<std::string_view>()(text) };
}
} // namespace

void CheckedText::keep(const std::string& text, kvservice::DocumentVerdicts found)
{
    checked = fingerprintOf(text);
    verdicts = std::move(found);
}

std::optional<kvservice::DocumentVerdicts> CheckedText::take(const std::string& document)
{
    // Nothing kept, or a different fingerprint, answers none and leaves the kept verdicts in
    // place.
    if (!checked.has_value() || *checked != fingerprintOf(document))
        return std::nullopt;
    // Reset before the move, so a second take of the same text answers none until keep runs again.
    checked.reset();
    return std::move(verdicts);
}

void applyVerdicts(const std::vector<SignatureListEntry*>& rows, const kvinterfaces::DocumentCopy& copy,
                   const kvservice::DocumentVerdicts& verdicts)
{
    const auto& signatories = copy.getSignatories();
    // Verdicts are matched to signatories by index, so a mismatch in counts leaves no way to pair
    // them, and every row is marked unchecked instead.
    if (signatories.size() != verdicts.signatures.size())
    {
        markUnchecked(rows, TRANS("the signatures could not be told apart"));
        return;
    }
    std::size_t row = 0;
    // index walks every signatory, row only the signed ones: signatories [signed, unsigned,
    // signed] with verdicts [a, b, c] give row 0 verdict a and row 1 verdict c.
    for (std::size_t index = 0; index < signatories.size() && row < rows.size(); ++index)
    {
        const auto& signatory = signatories[index];
        if (signatory == nullptr || !kvservice::isSigned(*signatory))
            continue;
        // A null row still uses up its signatory and verdict, which keeps the later rows aligned.
        if (rows[row] != nullptr)
            applyVerdict(*rows[row], *signatory, verdicts.signatures[index]);
        ++row;
    }
}

kvinterfaces::DocumentCopy::SignatoryList checkedSigners(const kvinterfaces::DocumentCopy& copy,
                                                         const kvservice::DocumentVerdicts* verdicts)
{
    kvinterfaces::DocumentCopy::SignatoryList signers;
    const auto& signatories = copy.getSignatories();
    // No verdicts, or counts that differ, give an empty list rather than a guess.
    if (verdicts == nullptr || signatories.size() != verdicts->signatures.size())
        return signers;
    for (std::size_t index = 0; index < signatories.size(); ++index)
    {
        const auto& signatory = signatories[index];
        if (signatory != nullptr && kvservice::isSigned(*signatory) &&
            verdicts->signatures[index].kind == kvservice::SignerVerdict::Kind::valid)
            signers.push_back(signatory);
    }
    return signers;
}

juce::String verdictLine(const kvservice::SignerVerdict& verdict)
{
    juce::String label;
    switch (verdict.kind)
    {
    case kvservice::SignerVerdict::Kind::valid:
        // Valid answers the empty string, so callers can test for emptiness.
        return {};
    case kvservice::SignerVerdict::Kind::unchecked:
        label = TRANS("Unchecked:");
        break;
    case kvservice::SignerVerdict::Kind::invalid:
    case kvservice::SignerVerdict::Kind::invitation:
        label = TRANS("Not valid:");
        break;
    }
    // For example "Not valid: <banner> - <reason>", with the label and reason translated.
    return label + " " + widetext::toJuce(verdict.bannerText) + " - " + reasonText(verdict.reason);
}

void markUnchecked(const std::vector<SignatureListEntry*>& rows, const juce::String& why)
{
    for (auto* row : rows)
    {
        if (row == nullptr)
            continue;
        row->check = SignatureListEntry::Check::unchecked;
        row->nameDetail = widetext::toWide(why);
    }
}

juce::String sealWarning(const kvservice::DocumentVerdicts& verdicts)
{
    // No seal verdict means no warning.
    if (!verdicts.seal.has_value())
        return {};
    switch (verdicts.seal->kind)
    {
    case kvservice::SignerVerdict::Kind::invalid:
    case kvservice::SignerVerdict::Kind::invitation:
        return TRANS("The sender's seal is not valid: ") + reasonText(verdicts.seal->reason);
    case kvservice::SignerVerdict::Kind::unchecked:
        return TRANS("The sender's seal could not be checked: ") + reasonText(verdicts.seal->reason);
    case kvservice::SignerVerdict::Kind::valid:
        break;
    }
    return {};
}
} // namespace signaturerows
