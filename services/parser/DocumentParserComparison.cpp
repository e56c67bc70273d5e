// Comparing two copies of a document.
#include "services/parser/DocumentParser.h"

#include <algorithm>

namespace kvservice
{
namespace
{
using kvinterfaces::DocumentComparison;
using kvinterfaces::DocumentCopy;
using kvinterfaces::DocumentUserState;

// An identifier that is missing on either side is not a difference; only ids that both copies
// carry must agree.
bool sameDocumentByIds(const DocumentCopy& first, const DocumentCopy& second)
{
    const std::u16string firstPresubmission = first.getPresubmissionId();
    const std::u16string secondPresubmission = second.getPresubmissionId();
    if (!firstPresubmission.empty() && !secondPresubmission.empty() && firstPresubmission != secondPresubmission)
        return false;

    const std::u16string firstSubmission = first.getSubmissionId();
    const std::u16string secondSubmission = second.getSubmissionId();
    // Submission ids are compared together with copy numbers, so "S1-1" and "S1-2" are different
    // documents; copy numbers go unchecked when either submission id is empty.
    if (!firstSubmission.empty() && !secondSubmission.empty() &&
        firstSubmission + u"-" + first.getRegisteredCopyNumber() !=
            secondSubmission + u"-" + second.getRegisteredCopyNumber())
        return false;
    return true;
}

/** The registry journals' order: Same, FirstNewer or SecondNewer; Undecidable for one version with two markers. */
DocumentComparison registryOrder(const DocumentCopy& first, const DocumentCopy& second)
{
    // A version of 0 or less means no registry tag; when only one side has a tag, that side is
    // newer, so 0 against 3 gives SecondNewer.
    const std::int32_t firstVersion = first.getRegistryVersion();
    const std::int32_t secondVersion = second.getRegistryVersion();
    if (firstVersion <= 0 && secondVersion <= 0)
        return DocumentComparison::Same;
    if (firstVersion == secondVersion)
    {
        return first.getRegistryMarker() == second.getRegistryMarker() ? DocumentComparison::Same
                                                                       : DocumentComparison::Undecidable;
    }
    return secondVersion > firstVersion ? DocumentComparison::SecondNewer : DocumentComparison::FirstNewer;
}

// True when any record in the log carries exactly this version and marker.
bool logHolds(const DocumentCopy::LogRecordList& log, std::int32_t version, const std::string& marker)
{
    return std::any_of(log.begin(), log.end(),
                       [&](const DocumentCopy::LogRecord& record)
                       { return record.first == version && record.second == marker; });
}
} // namespace

kvinterfaces::DocumentComparison
DocumentParser::compareDocumentCopies(const std::shared_ptr<const kvinterfaces::DocumentCopy>& first,
                                      const std::shared_ptr<const kvinterfaces::DocumentCopy>& second)
{
    // Nothing can be said about a copy that is not there.
    if (!first || !second)
        return DocumentComparison::Undecidable;

    if (!sameDocumentByIds(*first, *second))
        return DocumentComparison::DifferentDocuments;

    const DocumentUserState firstState = first->getDocumentState();
    const DocumentUserState secondState = second->getDocumentState();
    // Only differing states are judged here; equal states go straight to the stamp comparison.
    if (firstState != secondState)
    {
        if (firstState == DocumentUserState::UnderPreparation)
            return DocumentComparison::SecondNewer;
        if (secondState == DocumentUserState::UnderPreparation)
            return DocumentComparison::FirstNewer;
        // A sealed copy that differs from a copy that is not in preparation cannot be ordered by
        // state.
        if (firstState == DocumentUserState::Sealed || secondState == DocumentUserState::Sealed)
            return DocumentComparison::Diverged;
        // A rejection after registration is the registry's last word on that copy.
        if (firstState == DocumentUserState::Rejected && secondState == DocumentUserState::UnderDistribution)
            return DocumentComparison::FirstNewer;
        if (secondState == DocumentUserState::Rejected && firstState == DocumentUserState::UnderDistribution)
            return DocumentComparison::SecondNewer;
        if (firstState == DocumentUserState::Rejected || secondState == DocumentUserState::Rejected)
            return DocumentComparison::Undecidable;
    }

    // Reached with equal states or with pairs such as Final against Executed; the registry stamps
    // are compared before the local logs.
    const DocumentComparison registry = registryOrder(*first, *second);
    if (registry == DocumentComparison::Undecidable)
        return registry;

    // The local journals: a copy whose log holds the other's current stamp has moved on from it.
    const DocumentCopy::LogRecordList firstLog = first->getLogRecords();
    const DocumentCopy::LogRecordList secondLog = second->getLogRecords();
    if (firstLog.empty() && secondLog.empty())
        return registry;

    DocumentComparison local = DocumentComparison::Diverged;
    // A copy with a log is taken as ahead of a copy without one.
    if (secondLog.empty())
    {
        local = DocumentComparison::FirstNewer;
    }
    else if (firstLog.empty())
    {
        local = DocumentComparison::SecondNewer;
    }
    else
    {
        const std::int32_t firstVersion = first->getLocalVersion();
        const std::int32_t secondVersion = second->getLocalVersion();
        if (firstVersion == secondVersion && first->getLocalMarker() == second->getLocalMarker())
            return registry;
        // If the first has local version 5 and its log holds (3, M), while the second has version
        // 3 and marker M, the result is FirstNewer; without that record the copies have diverged.
        if (firstVersion >= secondVersion)
        {
            local = logHolds(firstLog, secondVersion, second->getLocalMarker()) ? DocumentComparison::FirstNewer
                                                                                : DocumentComparison::Diverged;
        }
        else
        {
            local = logHolds(secondLog, firstVersion, first->getLocalMarker()) ? DocumentComparison::SecondNewer
                                                                               : DocumentComparison::Diverged;
        }
    }

    if (registry == DocumentComparison::Same)
    {
        // A copy without local records (the portal's) lacks nothing of the other's registry parts.
        const bool onlyFirstHasLog = local == DocumentComparison::FirstNewer && secondLog.empty();
        const bool onlySecondHasLog = local == DocumentComparison::SecondNewer && firstLog.empty();
        return onlyFirstHasLog || onlySecondHasLog ? DocumentComparison::Same : local;
    }
    // With differing registry stamps the local order must agree, so SecondNewer on both sides
    // stays SecondNewer; any disagreement gives Diverged.
    return local == registry ? registry : DocumentComparison::Diverged;
}

kvinterfaces::DocumentComparison DocumentParser::compareDocumentCopies(const std::string& firstText,
                                                                       const std::string& secondText)
{
    // Both texts are parsed with an empty user id, and parse errors propagate instead of giving
    // Undecidable.
    std::shared_ptr<const kvinterfaces::DocumentCopy> first = parseDocumentCopy(firstText, std::u16string());
    std::shared_ptr<const kvinterfaces::DocumentCopy> second = parseDocumentCopy(secondText, std::u16string());
    return compareDocumentCopies(first, second);
}
} // namespace kvservice
