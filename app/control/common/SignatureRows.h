#pragma once

#include "services/parser/DocumentCopy.h"
#include "services/signer/SignatureChecker.h"
#include "views/signatures/SignatureListEntry.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

/**
    What the signature list and the Envelope's warning line show of the
    check of a document's signatures and seal. The rows are the signed
    signatories of the copy, in its order.
*/
namespace signaturerows
{
/**
    What a check of a whole document found, kept with the size and a fingerprint of the text it checked, so that
    rows made from that same text take its verdicts instead of checking it again. Both texts are the job's own
    (the merge it made): the fingerprint only tells that merge from another text the check may have been of.
*/
class CheckedText
{
public:
    void keep(const std::string& text, kvservice::DocumentVerdicts found);
    /** The verdicts, handed over once, when they are of a text equal to document; else none. */
    std::optional<kvservice::DocumentVerdicts> take(const std::string& document);

private:
    std::optional<std::pair<std::size_t, std::size_t>> checked;
    kvservice::DocumentVerdicts verdicts;
};

/**
    A row checked valid reads "Signed:" under the name the directory gives
    the signer, its second line the banner and, when the document names the
    signer otherwise, that name; a failed one reads "Not valid:" with the
    reason, one not checked "Unchecked:" with why.
*/
void applyVerdicts(const std::vector<SignatureListEntry*>& rows, const kvinterfaces::DocumentCopy& copy,
                   const kvservice::DocumentVerdicts& verdicts);

/**
    A signature that failed its check or could not be checked, in one line: its label as a row shows it,
    the signer's banner and why. Empty for a valid one.
*/
juce::String verdictLine(const kvservice::SignerVerdict& verdict);

/**
    Whom the Journal and the Envelope show as having signed: the signed signatories (SignedState) whose
    signature checked valid, in the copy's order. Nobody while there are no verdicts, or when they are not of
    the copy's rows: an unchecked or failed signature is no signer.
*/
kvinterfaces::DocumentCopy::SignatoryList checkedSigners(const kvinterfaces::DocumentCopy& copy,
                                                         const kvservice::DocumentVerdicts* verdicts);

/** Every row "Unchecked:", the second line saying why. */
void markUnchecked(const std::vector<SignatureListEntry*>& rows, const juce::String& why);

/** The Envelope's warning about the sender's seal; empty when the seal is valid or there is none. */
juce::String sealWarning(const kvservice::DocumentVerdicts& verdicts);
/** A check's reason in the holder's words: the system's reasons are translated; a failure's own text is shown as
    it came. */
juce::String reasonText(const std::u16string& reason);
} // namespace signaturerows
