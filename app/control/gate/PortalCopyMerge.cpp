// A portal copy through the gate into a document: the comparison, the merge and the gate's two judgements.
#include "app/control/gate/PortalCopyMerge.h"

#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentCopy.h"

#include <exception>
#include <utility>

namespace portalcopymerge
{
namespace
{
Outcome unreadableCopy(const std::exception& failure)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::refused;
    outcome.refusal.refusal = PortalCopyGate::Refusal::unreadable;
    outcome.refusal.detail = failure.what();
    return outcome;
}

Outcome refusedBy(PortalCopyGate::Verdict verdict)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::refused;
    outcome.refusal = std::move(verdict);
    return outcome;
}

bool stopAsked(const MustStop& mustStop)
{
    return mustStop && mustStop();
}

Outcome stoppedOutcome()
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::stopped;
    return outcome;
}
} // namespace

Outcome merged(const PortalCopyGate& gate, kvinterfaces::IDocumentParser& parser, const std::string& documentText,
               const std::string& portalText)
{
    auto admitted = gate.admit(portalText, documentText);
    if (!admitted.admitted())
        return refusedBy(std::move(admitted));
    Outcome outcome;
    try
    {
        // A merge that cannot be made (another registration, a part without its version tag) is the copy's fault.
        parser.mergeDocumentCopies(documentText, admitted.copyText, outcome.text);
    }
    catch (const std::exception& failure)
    {
        return unreadableCopy(failure);
    }
    auto kept = gate.admitMerged(documentText, outcome.text);
    if (!kept.admitted())
        return refusedBy(std::move(kept));
    outcome.kind = outcome.text == documentText ? Outcome::Kind::unchanged : Outcome::Kind::merged;
    if (outcome.kind == Outcome::Kind::unchanged)
        outcome.text.clear();
    return outcome;
}

Outcome mergedWhenNewer(const PortalCopyGate& gate, kvinterfaces::IDocumentParser& parser,
                        const std::string& documentText,
                        const std::shared_ptr<kvinterfaces::DocumentCopy>& documentCopy, const std::string& portalText,
                        const MustStop& mustStop)
{
    auto comparable = gate.withoutLocalParts(portalText);
    if (!comparable.admitted())
        return refusedBy(std::move(comparable));
    if (stopAsked(mustStop))
        return stoppedOutcome();
    Outcome compared;
    try
    {
        // The comparison reads the two copies' registry and journal marks; a copy the parser cannot read is
        // refused here, before anything of it is merged.
        compared.comparison =
            parser.compareDocumentCopies(documentCopy, parser.parseDocumentCopy(comparable.copyText, std::u16string()));
    }
    catch (const std::exception& failure)
    {
        return unreadableCopy(failure);
    }
    if (stopAsked(mustStop))
        return stoppedOutcome();
    using Comparison = kvinterfaces::DocumentComparison;
    switch (compared.comparison)
    {
    case Comparison::SecondNewer:
    case Comparison::Diverged:
        break;
    case Comparison::Undecidable:
    case Comparison::DifferentDocuments:
        compared.kind = Outcome::Kind::unordered;
        return compared;
    default:
        return compared;
    }
    auto outcome = merged(gate, parser, documentText, comparable.copyText);
    outcome.comparison = compared.comparison;
    return outcome;
}
} // namespace portalcopymerge
